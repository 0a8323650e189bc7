// The engine state record znCoreState and its one instance zn_core. Every module reads and
// writes its own group of fields here; add fields to the group of the module that owns them.
// ZNI_ResetCoreState brings the record to the zeroed state of the engine defaults.
#pragma once

#include <cstdint>

#include "core/core_array.h"
#include "sys/win32/win32_types.h"
#include "zanth.h"

struct znScreenInfo;
struct znVertexBuffer;
struct znIndexBuffer;
class ImageLoaderImp;
class RendererImplementation;
class SoundImp;
class InputImp;

// The 13 core locks, by index into znCoreState::core_locks, in creation order.
enum znCoreLockId {
    ZN_LOCK_PRINT,
    ZN_LOCK_GET_MUTEX,
    ZN_LOCK_CREATE_DIR,
    ZN_LOCK_GET_PATH,
    ZN_LOCK_GET_BITMAP,
    ZN_LOCK_GET_SOUND,
    ZN_LOCK_GET_FONT,
    ZN_LOCK_GET_SHADER,
    ZN_LOCK_MAIN_LOOP,
    ZN_LOCK_RESOURCE_QUEUE,
    ZN_LOCK_SHARED_BITMAP,
    ZN_LOCK_CORE_IMP,
    ZN_LOCK_CORE_VARIABLE,
    ZN_CORE_LOCK_COUNT
};

constexpr int ZN_MAX_INPUT_IMPS = 8;

constexpr int32_t ZN_DEFAULT_CONSOLE_KEY = -89;  // the character byte 0xA7, sign-extended

struct znCoreState {
    // ---- Binding (the engine table pointer is the first field, the program the second)
    znInterface* engine = nullptr;
    znProgram* program = nullptr;  // current program: set at the end of pre-initialisation
    znScreenInfo* screen = nullptr;
    ImageLoaderImp* image_loader = nullptr;
    znProgram* bound_program = nullptr;  // the program from binding on (popups filter on it)

    // ---- Configuration
    uint8_t developer_mode = 0;   // set as soon as configuration reads developer_mode
    int log_threshold = 0;        // lowest level that is logged
    uint8_t console_enabled = 0;  // developer.xml "console"
    uint8_t logging_enabled = 0;  // developer.xml "logging": the console also writes a file
    // A character byte or a key code; the defaults set -89. Wider than a byte so key codes
    // above 127 (MENU is 300) still match their key-downs.
    int32_t console_key = 0;
    char* features = nullptr;          // program features, comma/blank/semicolon separated (owned)
    char* variant_features = nullptr;  // features of the chosen build variant (owned)
    uint8_t developer_windowed = 0;    // developer mode makes the program windowed (always 1)
    int32_t endianness = 0;            // 1234
    char* locale = nullptr;            // the configured locale text (owned)
    char renderer_library[64] = {};    // names only select and label the built-in implementations
    char sound_library[64] = {};
    char input_libraries[ZN_MAX_INPUT_IMPS][64] = {};
    int32_t allowed_orientations = 0;
    char* packages = nullptr;  // package lists of prog.xml and developer.xml (owned, or null)
    char* addon_packages = nullptr;
    char* sfx_package = nullptr;
    char* music_package = nullptr;
    char* developer_packages = nullptr;
    char* control_interfaces = nullptr;  // kept for the ProgramInfo extension call (owned)
    char* variant_id = nullptr;          // id of the chosen VARIANTS node (owned), null before it is chosen
    char pak_folder[260] = {};           // developer.xml pak_folder, ending with '/'
    uint8_t screen_size_override = 0;    // 0 on this platform

    // ---- Run flags
    uint8_t quit = 0;  // written by Quit from any thread: use std::atomic_ref
    uint8_t core_started = 0;
    uint8_t window_active = 0;
    uint8_t event_queueing = 0;  // events from the window are queued (after engine start)
    uint8_t raw_input_gate = 0;  // never opened: no raw input is read
    uint8_t show_fps = 0;
    uint8_t unlimited_memory = 0;
    uint8_t print_reference_changes = 0;
    uint8_t hide_cursor = 0;
    uint8_t stereo = 0;               // two eye passes a frame
    uint8_t program_initialised = 0;  // Init was called
    uint8_t music_started = 0;
    uint8_t ref_counting = 0;  // the program's ref_counted_resources, taken at engine start
    uint8_t global_font_available = 0;
    int32_t eye = 0;  // 0 mono, 1 and 2 in stereo

    // ---- Implementations
    RendererImplementation* renderer = nullptr;
    SoundImp* sound_imp = nullptr;
    InputImp* input_imps[ZN_MAX_INPUT_IMPS] = {};
    int32_t input_imp_count = 0;

    // ---- Locks: reached through their slots only; a null slot means "no locking"
    znMutex* core_locks[ZN_CORE_LOCK_COUNT] = {};
    znArray<znMutex*> mutex_registry;  // locks created through CreateMutex, under GET_MUTEX

    // ---- Program events, under RESOURCE_QUEUE
    znArray<znEvent> event_queue;

    // ---- Draw state
    int32_t transform_depth = 0;  // top of the transform stack; -1 empty

    // ---- Autoscale, overlay zoom and orientation
    uint8_t autoscale = 0;
    float scale_x = 0, scale_y = 0;                  // screen pixels per program unit
    float offset_x = 0, offset_y = 0;                // screen position of the program area
    float inverse_scale_x = 0, inverse_scale_y = 0;  // maps pointer positions back
    float overlay_zoom = 0;
    int32_t zoom_offset_x = 0, zoom_offset_y = 0;
    int32_t orientation = 0, previous_orientation = 0;
    float orientation_time = 0, orientation_duration = 0;  // seconds

    // ---- Files (under CORE_VARIABLE)
    znArray<znFileHandle*> open_files;
    int open_file_count = 0;
    char developer_folder[32] = {};
    char title_folder[32] = {};
    char user_base_folder[512] = {};  // per-user data folder: '/' separators, no trailing '/'
    char program_folder[512] = {};    // the executable's folder
    char user_root[260] = {};         // root folders; empty until set up, or when refused
    char resource_root[260] = {};
    char logs_root[260] = {};
    char cache_root[260] = {};
    znArray<char*> search_paths;  // owned texts, index 0 first; under the search-path lock

    // ---- HTTP
    int http_cancel = 0;  // the opener's cancel word: nothing sets it, so only quitting stops a download

    // ---- Input: one state word and one analog value per key code
    uint32_t key_states[ZN_KEY_TABLE_SIZE] = {};
    float analog_values[ZN_KEY_TABLE_SIZE] = {};

    // ---- Window
    HWND window = nullptr;
    HINSTANCE instance = nullptr;

    // ---- Video mode and renderer start (render/render_start.cpp)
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

    // ---- Bitmaps
    int32_t default_bitmap_cache_mode = 4;  // of GetBitmap: ZN_CACHE_LOADED
    int32_t default_bitmap_pack_mode = 2;   // of bitmaps loaded by name: ZN_PAD_TRANSPARENT

    // ---- Renderer state shared with the drawing front end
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

    // ---- Drawing front end (render/draw_*.cpp); main thread only
    float draw_colour[3] = {};                // last SetColor values, unclamped
    float draw_alpha = 0.0f;                  // clamped to 0..1 (NaN kept)
    uint32_t draw_colour_word = 0xFFFFFFFFu;  // in the renderer's vertex-colour byte order
    znVertex draw_quad[4] = {{0, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                             {0, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                             {0, 0, 0.5f, 0xFFFFFFFFu, 0, 0},
                             {0, 0, 0.5f, 0xFFFFFFFFu, 0, 0}};
    znVertex caller_quad[4] = {};  // working copy of DrawQuad
    int32_t text_alignment = 0;
    float text_wrap_width = 64000.0f;  // 64000: no wrapping
    float text_scale_x = 1.0f;
    float text_scale_y = 1.0f;
    float text_angle = 0.0f;
    float last_text_width = 0.0f;  // written by text measuring
    float last_text_height = 0.0f;
    char text_format_buffer[2048] = {};  // the formatted text of DrawText

    // ---- Quad batcher (render/draw_batch.cpp)
    int32_t batch_blend_mode = 16;  // 16: none known
    int32_t batch_texture_filter = 16;
    void* batch_texture = nullptr;  // bound to stage 0 for the pending quads
    znVertexBuffer* batch_quad_buffers[64] = {};
    int32_t batch_current = 0;
    znVertex* batch_write = nullptr;  // null while no buffer is locked
    int32_t batch_pending = 0;
    znIndexBuffer* batch_quad_indices = nullptr;
    znVertexBuffer* batch_triangle_vertices = nullptr;
    znIndexBuffer* batch_triangle_indices = nullptr;
    int32_t batch_count = 0;  // draws of the current render pass
    int32_t triangle_count = 0;
    uint8_t clip_empty = 0;  // the scissor left nothing visible: draws are dropped

    // ---- Stacks (render/draw_stack.cpp); transform_depth is the transform stack's top
    float transform_stack[32][16] = {};
    float projection_stack[32][16] = {};
    int32_t projection_top = -1;
    int32_t scissor_stack[32][4] = {};
    int32_t scissor_top = -1;
    znArray<znBitmap*> render_target_stack;
    znBitmap* render_target = nullptr;  // current target, null: the screen
    float saved_overlay_zoom = 1.0f;
    uint8_t target_pushed_transform = 0;  // the switch to a bitmap pushed a transform
    znVertexCallback vertex_callbacks[16] = {};
    void* vertex_callback_data[16] = {};
    int32_t vertex_callback_top = -1;
    int32_t vertex_callback_first = 0;

    // ---- Autoscale and overlays (render/draw_autoscale.cpp, render/draw_overlay.cpp)
    uint8_t autoscale_requested = 0;  // AUTOSCALE was asked for; autoscale says whether it is on
    float orientation_angle = 0.0f;   // degrees
    int32_t fps_frames = 0;           // frames of the current rate window
    float fps_seconds = 0.0f;
    float fps = 0.0f;

    ~znCoreState();  // frees the core locks and the registry's locks
};

extern znCoreState zn_core;

// Brings the record back to its start as the engine defaults do: every field takes its
// initial value above (0 or null unless one is given), every array is empty with auto-shrink
// off. Array storage, the core locks and the registry's locks are freed; owned texts are not
// (the configuration frees its own lists first).
void ZNI_ResetCoreState();
