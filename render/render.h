// Render module, the one header other modules include: the renderer interface and its Direct3D 8
// implementation, renderer start and resolution choice, the drawing front end, and the render
// state records that znCoreState joins (reached here through zn_render).
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/draw.h"
#include "render/render_imp.h"
#include "render/render_pool.h"
#include "render/render_start.h"
#include "zanth.h"

struct znVertexBuffer;
struct znIndexBuffer;

constexpr int ZN_BATCH_QUAD_BUFFERS = 64;  // vertex buffers the quad batcher cycles through
constexpr int ZN_DRAW_STACK_SIZE = 32;     // entries of the transform, projection and scissor stacks
constexpr int ZN_VERTEX_CALLBACK_STACK_SIZE = 16;

// ---- Video mode and renderer start (render/render_start.cpp)
struct znVideoStartState {
    znParameters pending = {};            // the mode wanted for the next renderer start
    uint8_t renderer_ready = 0;           // set by a successful start, cleared by shutdown
    uint8_t reinit_pending = 0;           // consumed between frames
    int32_t renderer_start_failures = 0;  // consecutive failed starts, across calls
    uint8_t allow_all_resolutions = 0;    // extension ("Hacks", "AllowAllResolutions")
    char* resolutions = nullptr;          // configured resolution list; null: none configured
    uint8_t resolution_forced = 0;        // developer.xml force_resolution was given
    int32_t force_width = 0;
    int32_t force_height = 0;
    char* force_variant = nullptr;  // developer.xml force_variant, or null
    int32_t boot_width = 0;         // the pending mode at the end of pre-initialisation
    int32_t boot_height = 0;
    uint8_t boot_windowed = 0;
};

// ---- Renderer state shared with the drawing front end
struct znRendererState {
    uint8_t use_atlases = 0;          // the renderer turns atlas packing on
    int32_t last_blend_mode = 0;      // last sent to the device; -1 none
    int32_t last_texture_filter = 0;  // last sent to the device; -1 none
    // Bitmap pixels are B, G, R, A. 1 (the only renderer's answer) before the first renderer
    // start stores its answer, so images decoded earlier match those decoded later.
    uint8_t bgr_pixel_order = 1;
    uint8_t bgr_vertex_colors = 0;  // vertex colours are B, G, R, A
    float draw_depth = 0.5f;        // z of drawn vertices
    float perspective_near = 0.1f;
    float perspective_distance = 0.5f;
    float perspective_far = 1.0f;
    znShader* current_shader = nullptr;  // the shader last given to SetShader
};

// ---- Drawing front end (render/draw_*.cpp); main thread only
struct znDrawState {
    float draw_colour[3] = {};                // last SetColor values, unclamped
    float draw_alpha = 0.0f;                  // clamped to 0..1 (NaN kept)
    uint32_t draw_colour_word = 0xFFFFFFFFu;  // in the renderer's vertex-colour byte order
    znVertex draw_quad[4] = {{0, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                             {0, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                             {0, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                             {0, 0, 0.5f, 0xFFFFFFFFu, 0, 0}};
    znVertex caller_quad[4] = {};  // working copy of DrawQuad
};

// ---- Quad batcher (render/draw_batch.cpp)
struct znBatchState {
    int32_t batch_blend_mode = 16;  // 16: none known
    int32_t batch_texture_filter = 16;
    void* batch_texture = nullptr;  // bound to stage 0 for the pending quads
    znVertexBuffer* batch_quad_buffers[ZN_BATCH_QUAD_BUFFERS] = {};
    int32_t batch_current = 0;
    znVertex* batch_write = nullptr;  // null while no buffer is locked
    int32_t batch_pending = 0;
    znIndexBuffer* batch_quad_indices = nullptr;
    znVertexBuffer* batch_triangle_vertices = nullptr;
    znIndexBuffer* batch_triangle_indices = nullptr;
    int32_t batch_count = 0;  // draws of the current render pass
    int32_t triangle_count = 0;
    uint8_t clip_empty = 0;  // the scissor left nothing visible: draws are dropped
};

// ---- Stacks (render/draw_stack.cpp)
struct znStackState {
    int32_t transform_depth = 0;  // top of the transform stack; -1 empty
    float transform_stack[ZN_DRAW_STACK_SIZE][16] = {};
    float projection_stack[ZN_DRAW_STACK_SIZE][16] = {};
    int32_t projection_top = -1;
    int32_t scissor_stack[ZN_DRAW_STACK_SIZE][4] = {};
    int32_t scissor_top = -1;
    znArray<znBitmap*> render_target_stack;
    // Current target, null: the screen. Written on the main thread only, atomically, as other
    // threads read it (ZNI_IsCurrentRenderTarget).
    znBitmap* render_target = nullptr;
    float saved_overlay_zoom = 1.0f;
    uint8_t target_pushed_transform = 0;  // the switch to a bitmap pushed a transform
    znVertexCallback vertex_callbacks[ZN_VERTEX_CALLBACK_STACK_SIZE] = {};
    void* vertex_callback_data[ZN_VERTEX_CALLBACK_STACK_SIZE] = {};
    int32_t vertex_callback_top = -1;
    int32_t vertex_callback_first = 0;
};

// ---- Autoscale, overlay zoom and orientation (render/draw_autoscale.cpp; the orientation
// set-up and the frame's blend write the orientation fields)
struct znViewState {
    uint8_t autoscale = 0;
    float scale_x = 0, scale_y = 0;                  // screen pixels per program unit
    float offset_x = 0, offset_y = 0;                // screen position of the program area
    float inverse_scale_x = 0, inverse_scale_y = 0;  // maps pointer positions back
    float overlay_zoom = 0;
    int32_t zoom_offset_x = 0, zoom_offset_y = 0;
    int32_t orientation = 0, previous_orientation = 0;
    float orientation_time = 0, orientation_duration = 0;  // seconds
    uint8_t autoscale_requested = 0;  // AUTOSCALE was asked for; autoscale says whether it is on
    float orientation_angle = 0.0f;   // degrees
};

// ---- Overlays (render/draw_overlay.cpp)
struct znOverlayState {
    int32_t fps_frames = 0;  // frames of the current rate window
    float fps_seconds = 0.0f;
    float fps = 0.0f;
};

// The render groups, as one record.
struct znRenderState : znVideoStartState,
                       znRendererState,
                       znDrawState,
                       znBatchState,
                       znStackState,
                       znViewState,
                       znOverlayState {};

// The render groups of zn_core (defined with it in core/core_state.cpp).
extern znRenderState& zn_render;

// The render groups of a whole engine record, as renderers handed one reach them; null for null
// (core/core_state.cpp).
znRenderState* ZNI_RenderGroups(znCoreState* state);
