// Drawing front end: the quad batcher, the drawing entries, render states, the five stacks,
// the shader table, autoscale and the engine's overlays. Main thread only, except GetShader.
#pragma once

#include <cstdint>

#include "zanth.h"

// ---- Quad batcher (draw_batch.cpp)
bool ZNI_CreateBatchBuffers();  // false: nothing is drawn until the next renderer start
void ZNI_FreeBatchBuffers();
// The caller has checked ZNI_OnRendererThread (every drawing entry does, first).
void ZNI_BatchQuad(znBitmap* bitmap, const znVertex quad[4]);
void Flush();
void ZNI_BeginFrameDrawing();
void ZNI_EndFrameDrawing();
void ZN_DrawTriangles(znBitmap* bitmap, const znVertex* vertices, int vertex_count, const uint16_t* indices,
                      int index_count);
// Binds texture to stage 0 for the following quads, flushing first when it changes.
void ZNI_BindBatchTexture(void* texture);
// The glyph emitter's access: room for one quad at the write pointer, or null while no
// buffer is locked (or off the main thread). ZNI_CommitGlyphQuad counts it and flushes at 64.
znVertex* ZNI_GlyphQuadSlot(void* texture);
void ZNI_CommitGlyphQuad();
// Refuses renderer work off the main thread (popup in developer mode); true on the main one.
bool ZNI_OnRendererThread();

// ---- Drawing entries (draw_front.cpp)
void ZN_SetBlendMode(int mode);
void ZN_SetTextureFilter(int filter);
void ZN_SetColorBGRA(float r, float g, float b);
void ZN_SetColorRGBA(float r, float g, float b);
void ZN_GetColor(float out[4]);
void ZN_SetAlpha(float alpha);
float ZN_GetAlpha(void);
void ZN_SetTextAlignment(int flags);
void ZN_SetTextWrapWidth(float width);
void ZN_SetTextTransform(float scale_x, float scale_y, float angle);
void ZN_DrawBitmap(znBitmap* bitmap, float x, float y);
void ZN_DrawBitmapRotated(znBitmap* bitmap, float x, float y, float angle, float scale);
void ZN_DrawBitmapLine(znBitmap* bitmap, const float p0[2], const float p1[2], float width0, float width1,
                       const float colour0[4], const float colour1[4]);
void ZN_DrawBitmapSection(znBitmap* bitmap, float x, float y, float sx0, float sy0, float sx1, float sy1);
float ZN_DrawText(znFont* font, float x, float y, const char* format, ...) ZN_PRINTF_FORMAT(4, 5);
void ZN_FillRectangle(float x, float y, float width, float height);
void ZN_DrawLine(float x0, float y0, float x1, float y1);
void ZN_DrawLineVertices(const znVertex v[2]);
void ZN_DrawQuad(znBitmap* bitmap, const znVertex v[4]);
void ZN_GetTextSize(znFont* font, float* width, float* height, const char* format, ...)
    ZN_PRINTF_FORMAT(4, 5);
float ZN_GetTextWidth(znFont* font, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
float ZN_GetTextHeight(znFont* font, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
void ZNI_ResetDrawState();
void DrawRectangleOutline(float x, float y, float width, float height);
bool ZNI_IsBitmapReady(const znBitmap* bitmap);
// Corners of a bitmap drawn centred at (x, y), rotated and scaled, into quad (with its UVs).
void ZNI_RotatedBitmapQuad(znVertex quad[4], const znBitmap* bitmap, float x, float y, float angle,
                           float scale);

// ---- Render states, depth and perspective (draw_state.cpp)
void ZN_SetPerspective(float near_value, float distance, float far_value);
void ZN_SetDepth(float z);
float ZN_GetDepth(void);
void ZN_ClearDepth(float z);
void ZN_SetRenderStateb(int state, bool value);
void ZN_SetRenderStatef(int state, float value);
void ZN_SetRenderStatei(int state, int value);

// ---- Stacks (draw_stack.cpp)
void ZN_PushTransform(const float matrix[16]);
void ZN_PopTransform(void);
void ZN_GetTransform(float out[16]);
void ZN_PushProjectionTransform(const float matrix[16]);
void ZN_PopProjectionTransform(void);
void ZN_GetProjectionTransform(float out[16]);
void ZN_PushVertexCallback(znVertexCallback callback, void* user_data);
void ZN_PopVertexCallback(void);
bool ZN_RemoveVertexCallback(znVertexCallback callback, void* user_data);
void ZN_ApplyVertexCallbacks(znVertex* vertices);
void ZN_ClearScreen(float r, float g, float b);
bool ZN_SetScissorRectangle(int x, int y, int width, int height);
void ZN_ResetScissorRectangle(void);
void ZN_PushScissorRectangle(int x, int y, int width, int height);
void ZN_PopScissorRectangle(void);
void ZN_PushRenderTarget(znBitmap* bitmap);
void ZN_PopRenderTarget(void);
znBitmap* ZN_GetRenderTarget(void);
const float* ZNI_GetDefaultProjection();
bool ZNI_SetRenderTarget(znBitmap* bitmap);
void ZNI_RunVertexCallbacks(znVertex* vertices, int count);
// Engine start step 3: the screen entry at the bottom of the render-target stack.
void ZNI_ResetRenderTargetStack();
// After a device reset the device draws to the screen again: the stack's own switch follows.
void ZNI_RenderTargetLostToScreen();
// A bitmap being released is no render target any more: on the main thread every entry of it
// in the render-target stack becomes the screen, and when it is the current target the screen
// takes over, so no pop makes it (or a record reusing it) the target again.
void ZNI_ForgetRenderTarget(znBitmap* bitmap);
// Whether bitmap is the current render target; any thread may ask (the main thread switches
// targets every frame, and a worker's release asks).
bool ZNI_IsCurrentRenderTarget(const znBitmap* bitmap);

// ---- Shader table (draw_shader.cpp)
znShader* ZN_GetShader(const char* name);
void ZN_SetShader(znShader* shader);
void ZN_SetShaderTexture(int stage, void* texture);
void ZN_SetShaderParameter(znShader* shader, int index, const float* value);
void ZN_DrawBitmapRotatedShaded(znBitmap* bitmap, float x, float y, float angle, float scale);
void ZNI_InitShader(znShader* shader, const char* name);

// ---- Autoscale, orientation and screen transform (draw_autoscale.cpp)
// The picture is rotated only on a fixed-resolution screen whose orientation differs.
bool ZNI_PictureRotated();
void ZNI_SetupAutoscale();  // starts from zn_render.autoscale_requested every time
void ZNI_UpdateAutoscale();
void ZNI_UpdateOverlayZoomOffsets();
// The one writer of the overlay zoom: refuses a zoom outside 0.001 to 1000 (NaN included),
// so the pointer mapping stays in range; the previous zoom is kept.
bool ZNI_SetOverlayZoom(float zoom);
void ZNI_UpdateOrientationAngle();
void ZNI_ScreenTransform(float out[16]);
void ZNI_SetScreenTransform();  // pushes ZNI_ScreenTransform through the engine table

// ---- Letterbox and overlays (draw_overlay.cpp)
void ZNI_DrawLetterbox();
void ZNI_DrawOverlays(float dt);
void ZNI_FreeShaderPool();  // frees every shader record and its name (at exit)

// ---- Memory page of the developer overlay (draw_memory.cpp)
// Every developer-mode frame: every 30th call refreshes the estimates (the extension
// "RefreshMemUsageEstimates") and appends them to the history unless the total is idle.
void ZNI_UpdateMemoryHistory();
// F2 held: the history as three graphs over a dark veil; nothing without a program.
void ZNI_DrawMemoryPage();
// Line colours of the graphs by size in bytes.
void ZNI_SetTotalMemoryColor(int64_t bytes);
void ZNI_SetGpuMemoryColor(bool npot, int64_t bytes);
