// Drawing entries of the engine table: colour, alpha, blend mode and filter, rectangles,
// lines, bitmaps, caller quads and the text entries. Every quad goes through the batcher.
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "font/font.h"
#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "render/render_imp.h"

namespace {

// Popups and log lines go through the table when one is filled, so a program's table sees them.
void Report(bool popup, int kind_or_level, const char* format, va_list args) {
    char text[4096];  // the core's own bound for log and popup texts
    // vsnprintf cuts a longer text to 4095 characters plus the terminator, and the result is
    // passed on as the argument of "%s", so percent signs inside it are not read as a format a
    // second time.
    std::vsnprintf(text, sizeof(text), format, args);
    if (popup)
        ZNI_CallEngineOr(zn_shared.engine, &znInterface::Popup, ZN_Popup, kind_or_level, "%s", text);
    else
        ZNI_CallEngineOr(zn_shared.engine, &znInterface::LogEx, ZN_LogEx, kind_or_level, "%s", text);
}

}  // namespace

// Only gathers the arguments into a va_list; Report consumes the list, so va_end must come after
// it returns.
void ZNI_DrawPopup(int kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(true, kind, format, args);
    va_end(args);
}

void ZNI_DrawLog(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(false, level, format, args);
    va_end(args);
}

namespace {

// May return null; ZN_SetBlendMode and ZN_SetTextureFilter test it before calling through it.
RendererImplementation* Renderer() {
    return zn_shared.renderer;
}

// Writes one packed word into all four vertices of the shared draw quad, so the next rectangle or
// bitmap carries the current colour without setting it per call.
void SetQuadColours(uint32_t word) {
    for (znVertex& v : zn_render.draw_quad) v.colour = word;
}

// Keeps the raw floats for ZN_GetColor and packs their bytes into the low 24 bits of the colour
// word: with bgr false, red's byte goes to bits 0 to 7 and blue's to bits 16 to 23; with bgr true
// the two swap.
void SetColorBytes(float r, float g, float b, bool bgr) {
    zn_render.draw_colour[0] = r;
    zn_render.draw_colour[1] = g;
    zn_render.draw_colour[2] = b;
    const uint32_t first = ZNI_ColorByte(bgr ? b : r);
    const uint32_t third = ZNI_ColorByte(bgr ? r : b);
    const uint32_t second = ZNI_ColorByte(g);
    // The top byte is masked out and kept, so changing the colour does not undo ZN_SetAlpha.
    zn_render.draw_colour_word =
        (zn_render.draw_colour_word & 0xFF000000u) | third << 16 | second << 8 | first;
    SetQuadColours(zn_render.draw_colour_word);
}

// Corner order is (x0,y0), (x1,y0), (x0,y1), (x1,y1); SetBitmapUVs and the rotated and line quads
// use the same order, so UV corner i matches position corner i.
void SetPositions(znVertex q[4], float x0, float y0, float x1, float y1) {
    q[0].x = x0;
    q[0].y = y0;
    q[1].x = x1;
    q[1].y = y0;
    q[2].x = x0;
    q[2].y = y1;
    q[3].x = x1;
    q[3].y = y1;
}

// Uses the bitmap's hw rectangle rather than 0 to 1, so a bitmap that covers only part of its
// texture maps to that part alone.
void SetBitmapUVs(znVertex q[4], const znBitmap* b) {
    q[0].u = b->hw.u_min;
    q[0].v = b->hw.v_min;
    q[1].u = b->hw.u_max;
    q[1].v = b->hw.v_min;
    q[2].u = b->hw.u_min;
    q[2].v = b->hw.v_max;
    q[3].u = b->hw.u_max;
    q[3].v = b->hw.v_max;
}

// Drawing's checks (main thread), then the format into out (2047 characters).
bool FormatText(znFont* font, char* out, size_t size, const char* format, va_list args) {
    // On refusal out is left untouched and the caller draws nothing; otherwise vsnprintf cuts the
    // text to size minus one characters.
    if (!font || font->height == 0 || !format) return false;
    std::vsnprintf(out, size, format, args);
    return true;
}

}  // namespace

// Null, a bitmap whose state is not ZN_BITMAP_DONE, and one whose hw side is not loaded all count
// as not ready, and every bitmap entry draws nothing for them.
bool ZNI_IsBitmapReady(const znBitmap* b) {
    return b && b->state == ZN_BITMAP_DONE && b->hw.loaded;
}

void ZN_SetBlendMode(int mode) {
    // Flushing before the switch makes quads already batched under the old mode draw with it; the
    // mode is recorded even when no renderer exists.
    if (mode == zn_render.batch_blend_mode || !ZNI_OnRendererThread()) return;
    Flush();
    zn_render.batch_blend_mode = mode;
    if (Renderer()) Renderer()->SetBlendMode(mode);
}

void ZN_SetTextureFilter(int filter) {
    // Same order as ZN_SetBlendMode: an unchanged filter costs no flush, and the flush happens
    // before the switch.
    if (filter == zn_render.batch_texture_filter || !ZNI_OnRendererThread()) return;
    Flush();
    zn_render.batch_texture_filter = filter;
    if (Renderer()) Renderer()->SetTextureFilter(filter);
}

void ZN_SetColorBGRA(float r, float g, float b) {
    // Blue's byte goes to the lowest byte of the word, red's to bits 16 to 23.
    SetColorBytes(r, g, b, true);
}
void ZN_SetColorRGBA(float r, float g, float b) {
    SetColorBytes(r, g, b, false);
}

void ZN_GetColor(float out[4]) {
    if (!out) return;
    out[0] = zn_render.draw_colour[0];
    out[1] = zn_render.draw_colour[1];
    out[2] = zn_render.draw_colour[2];
    // Alpha fills the fourth slot; the three colour values come back exactly as they were passed,
    // unclamped.
    out[3] = zn_render.draw_alpha;
}

void ZN_SetAlpha(float a) {
    // Clamped to 0 to 1, so 1.5 is stored as 1 and -0.2 as 0.
    if (a < 0.0f) a = 0.0f;
    if (a > 1.0f) a = 1.0f;
    zn_render.draw_alpha = a;
    const uint32_t byte = ZNI_ColorByte(a);
    zn_render.draw_colour_word = (zn_render.draw_colour_word & 0x00FFFFFFu) | byte << 24;
    // Only the alpha byte of each shared-quad vertex is replaced, and the caller quad is left
    // alone.
    for (znVertex& v : zn_render.draw_quad) v.colour = (v.colour & 0x00FFFFFFu) | byte << 24;
}

float ZN_GetAlpha(void) {
    return zn_render.draw_alpha;
}

void ZN_SetTextAlignment(int flags) {
    // A plain store, unlike the wrap width and the transform.
    zn_text.text_alignment = flags;
}

// Measuring on workers reads these: stored atomically.
void ZN_SetTextWrapWidth(float width) {
    // Any width under 0.1, including 0 and negatives, is stored as 64000.
    std::atomic_ref<float>(zn_text.text_wrap_width)
        .store(width < 0.1f ? 64000.0f : width, std::memory_order_relaxed);
}

void ZN_SetTextTransform(float scale_x, float scale_y, float angle) {
    // Three separate relaxed stores: a measuring thread sees each value whole, but may pair a new
    // scale with the old angle.
    std::atomic_ref<float>(zn_text.text_scale_x).store(scale_x, std::memory_order_relaxed);
    std::atomic_ref<float>(zn_text.text_scale_y).store(scale_y, std::memory_order_relaxed);
    std::atomic_ref<float>(zn_text.text_angle).store(angle, std::memory_order_relaxed);
}

// The quad entries refuse workers before touching the shared quads or running callbacks.
void ZN_FillRectangle(float x, float y, float w, float h) {
    // The negated test also skips a NaN alpha, which the clamps in ZN_SetAlpha let through.
    if (!ZNI_OnRendererThread() || !(zn_render.draw_alpha > 0.0f)) return;
    znVertex* q = zn_render.draw_quad;
    SetPositions(q, x, y, x + w, y + h);
    // All four corners get the same UV, so the whole rectangle samples one point.
    for (int i = 0; i < 4; ++i) q[i].u = q[i].v = 0.5f;
    // The callbacks run on the finished quad, after positions and UVs and before batching.
    ZNI_RunVertexCallbacks(q, 4);
    ZNI_BatchQuad(nullptr, q);
}

void ZN_DrawLineVertices(const znVertex v[2]) {
    if (!v || !ZNI_OnRendererThread()) return;
    // Lines skip the batcher: the flush draws pending quads first, so a line stays above quads
    // queued before it.
    Flush();
    ZNI_BindBatchTexture(nullptr);
    // Nothing is drawn while the clip rectangle is empty or writing is off, though the flush and
    // the unbind have already happened.
    if (zn_render.clip_empty || !zn_render.batch_write) return;
    Renderer()->DrawLine(&v[0], &v[1]);
}

void ZN_DrawLine(float x0, float y0, float x1, float y1) {
    // Each end takes the current draw depth and packed colour word, so alpha and colour apply as
    // they do for quads.
    const znVertex v[2] = {{x0, y0, zn_render.draw_depth, zn_render.draw_colour_word, 0, 0},
                           {x1, y1, zn_render.draw_depth, zn_render.draw_colour_word, 0, 0}};
    ZN_DrawLineVertices(v);
}

void ZN_DrawBitmap(znBitmap* b, float x, float y) {
    if (!ZNI_OnRendererThread() || !ZNI_IsBitmapReady(b) || !(zn_render.draw_alpha > 0.0f)) return;
    znVertex* q = zn_render.draw_quad;
    // The quad is the bitmap's own pixel size at (x, y), with no scaling.
    SetPositions(q, x, y, x + static_cast<float>(b->width), y + static_cast<float>(b->height));
    SetBitmapUVs(q, b);
    ZNI_RunVertexCallbacks(q, 4);
    ZNI_BatchQuad(b, q);
}

// Builds a quad centred on (x, y) whose half-extents are scale times half the bitmap size,
// rotating each corner offset by angle. An odd width moves the centre left by half a scaled pixel:
// width 3, scale 1 and angle 0 give hw 1.5 and centre x - 0.5, so the corners fall on x - 2 and x
// + 1. The bitmap is not checked here; ZN_DrawBitmapRotated checks it first.
void ZNI_RotatedBitmapQuad(znVertex q[4], const znBitmap* b, float x, float y, float angle, float scale) {
    const float half = scale * 0.5f;
    const float hw = static_cast<float>(b->width) * half;
    const float hh = static_cast<float>(b->height) * half;
    if (b->width & 1) x -= half;
    if (b->height & 1) y -= half;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // At angle 0 (c 1, s 0) corner 0 is (x - hw, y - hh), which keeps the SetPositions corner
    // order.
    q[0].x = x - c * hw + s * hh;
    q[0].y = y - s * hw - c * hh;
    q[1].x = x + c * hw + s * hh;
    q[1].y = y + s * hw - c * hh;
    q[2].x = x - c * hw - s * hh;
    q[2].y = y - s * hw + c * hh;
    q[3].x = x + c * hw - s * hh;
    q[3].y = y + s * hw + c * hh;
    SetBitmapUVs(q, b);
}

void ZN_DrawBitmapRotated(znBitmap* b, float x, float y, float angle, float scale) {
    if (!ZNI_OnRendererThread() || !ZNI_IsBitmapReady(b)) return;
    ZNI_RotatedBitmapQuad(zn_render.draw_quad, b, x, y, angle, scale);
    ZNI_RunVertexCallbacks(zn_render.draw_quad, 4);
    ZNI_BatchQuad(b, zn_render.draw_quad);
}

void ZN_DrawBitmapLine(znBitmap* b, const float p0[2], const float p1[2], float width0, float width1,
                       const float colour0[4], const float colour1[4]) {
    // Every pointer is checked before any shared state is touched.
    if (!ZNI_OnRendererThread() || !ZNI_IsBitmapReady(b) || !p0 || !p1 || !colour0 || !colour1) return;
    // A normal of p0 - p1: for p0 (0,0) and p1 (10,0) it starts as (0,-10), across the segment;
    // Normalize2D then runs on it before it is scaled by half of each width.
    float n[2] = {-(p0[1] - p1[1]), p0[0] - p1[0]};
    Normalize2D(n);
    const float e0[2] = {n[0] * width0 * 0.5f, n[1] * width0 * 0.5f};
    const float e1[2] = {n[0] * width1 * 0.5f, n[1] * width1 * 0.5f};
    znVertex* q = zn_render.draw_quad;
    // Corners 0 and 1 straddle p0 and corners 2 and 3 straddle p1, so the bitmap's v_min row lies
    // at p0 and its v_max row at p1.
    q[0].x = p0[0] - e0[0];
    q[0].y = p0[1] - e0[1];
    q[1].x = p0[0] + e0[0];
    q[1].y = p0[1] + e0[1];
    q[2].x = p1[0] - e1[0];
    q[2].y = p1[1] - e1[1];
    q[3].x = p1[0] + e1[0];
    q[3].y = p1[1] + e1[1];
    SetBitmapUVs(q, b);
    // ARGB is the B, G, R, A byte order the Direct3D 8 renderer reads.
    q[0].colour = q[1].colour = ColorToARGB(colour0);
    q[2].colour = q[3].colour = ColorToARGB(colour1);
    ZNI_RunVertexCallbacks(q, 4);
    ZNI_BatchQuad(b, q);
}

void ZN_DrawBitmapSection(znBitmap* b, float x, float y, float sx0, float sy0, float sx1, float sy1) {
    if (!ZNI_OnRendererThread() || !ZNI_IsBitmapReady(b)) return;
    znVertex* q = zn_render.draw_quad;
    // The source rectangle is in bitmap pixels, and the quad is drawn at that section's size,
    // unscaled.
    SetPositions(q, x, y, x + sx1 - sx0, y + sy1 - sy0);
    const float w = static_cast<float>(b->width);
    const float h = static_cast<float>(b->height);
    // Maps a pixel coordinate into the hw range: for width 64, u_min 0, u_max 0.5 and s 16, U
    // gives 0.125.
    const auto U = [&](float s) { return b->hw.u_min + (s / w) * (b->hw.u_max - b->hw.u_min); };
    const auto V = [&](float t) { return b->hw.v_min + (t / h) * (b->hw.v_max - b->hw.v_min); };
    q[0].u = U(sx0);
    q[0].v = V(sy0);
    q[1].u = U(sx1);
    q[1].v = V(sy0);
    q[2].u = U(sx0);
    q[2].v = V(sy1);
    q[3].u = U(sx1);
    q[3].v = V(sy1);
    ZNI_RunVertexCallbacks(q, 4);
    ZNI_BatchQuad(b, q);
}

void ZN_DrawQuad(znBitmap* b, const znVertex v[4]) {
    if (!v || !ZNI_OnRendererThread()) return;
    // Copying into caller_quad leaves the caller's array and the shared draw quad unchanged.
    znVertex* q = zn_render.caller_quad;
    std::memcpy(q, v, 4 * sizeof(znVertex));
    if (!zn_render.bgr_vertex_colors) {
        for (int i = 0; i < 4; ++i) {
            const uint32_t c = q[i].colour;
            // Swaps bytes 0 and 2 and keeps bytes 1 and 3: 0x11223344 becomes 0x11443322.
            q[i].colour = (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu);
        }
    }
    // Without a bitmap the caller's UVs are passed on as given.
    if (!b) {
        ZNI_RunVertexCallbacks(q, 4);
        ZNI_BatchQuad(nullptr, q);
        return;
    }
    if (!ZNI_IsBitmapReady(b)) return;
    for (int i = 0; i < 4; ++i) {
        // Here caller UVs are relative to the bitmap: u 0.5 with u_min 0.25 and u_max 0.75 becomes
        // 0.5, and u 0 becomes 0.25.
        q[i].u = b->hw.u_min + q[i].u * (b->hw.u_max - b->hw.u_min);
        q[i].v = b->hw.v_min + q[i].v * (b->hw.v_max - b->hw.v_min);
    }
    ZNI_RunVertexCallbacks(q, 4);
    ZNI_BatchQuad(b, q);
}

float ZN_DrawText(znFont* font, float x, float y, const char* format, ...) {
    if (!ZNI_OnRendererThread()) return 0.0f;  // the format buffer is the main thread's
    va_list args;
    va_start(args, format);
    const bool ok =
        FormatText(font, zn_text.text_format_buffer, sizeof(zn_text.text_format_buffer), format, args);
    va_end(args);
    // ZNI_DrawText gets only the font and the position, so the formatted text reaches it through
    // the shared buffer.
    return ok ? ZNI_DrawText(font, x, y) : 0.0f;
}

namespace {

// The measuring entries: the checks, the format into a buffer of the call, then measuring. The
// size is this call's own, whatever other threads measure meanwhile. Any thread.
bool MeasureFormatted(znFont* font, znTextSize* size, const char* format, va_list args) {
    // The same checks as FormatText; text longer than 2047 characters is measured cut to that
    // length.
    if (!font || !format || font->height == 0) return false;
    char text[2048];
    std::vsnprintf(text, sizeof(text), format, args);
    *size = ZNI_MeasureText(font, text);
    return true;
}

}  // namespace

void ZN_GetTextSize(znFont* font, float* width, float* height, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Zeroed, so the width and height callers report 0 when the call is refused.
    znTextSize size{};
    const bool ok = MeasureFormatted(font, &size, format, args);
    va_end(args);
    // On refusal the caller's width and height stay untouched; either pointer may be null.
    if (!ok) return;
    if (width) *width = size.width;
    if (height) *height = size.height;
}

float ZN_GetTextWidth(znFont* font, const char* format, ...) {
    va_list args;
    va_start(args, format);
    znTextSize size{};
    const bool ok = MeasureFormatted(font, &size, format, args);
    va_end(args);
    return ok ? size.width : 0.0f;
}

float ZN_GetTextHeight(znFont* font, const char* format, ...) {
    va_list args;
    va_start(args, format);
    znTextSize size{};
    const bool ok = MeasureFormatted(font, &size, format, args);
    va_end(args);
    return ok ? size.height : 0.0f;
}

void ZNI_ResetDrawState() {
    // Goes through the engine table so a program's own slots see the reset; nothing happens
    // without a table.
    znInterface* e = zn_shared.engine;
    if (!e) return;
    e->SetTextTransform(1, 1, 0);
    e->SetTextAlignment(0);
    e->SetAlpha(1);
    e->SetColor(1, 1, 1);
    e->SetBlendMode(0);
}

void DrawRectangleOutline(float x, float y, float w, float h) {
    // Four lines in the current colour and alpha; each corner is drawn by two of them.
    znInterface* e = zn_shared.engine;
    if (!e) return;
    e->DrawLine(x, y, x + w, y);
    e->DrawLine(x, y, x, y + h);
    e->DrawLine(x + w, y, x + w, y + h);
    e->DrawLine(x, y + h, x + w, y + h);
}
