// Transform, projection, scissor, render-target and vertex-callback stacks, the default
// projection and ClearScreen. Each change flushes the batch where it would otherwise apply
// to quads already batched.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "core/core.h"
#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "render/render_imp.h"
#include "render/render_start.h"

namespace {

// Stands in for the transform top while the stack is empty, and is what a push with a null matrix
// stores.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

RendererImplementation* Renderer() {
    return zn_shared.renderer;
}
// True only when a renderer object exists and has been started; device-side clip changes wait for
// this.
bool RendererReady() {
    return zn_shared.renderer && zn_render.renderer_ready;
}

// The current target changes on the main thread only; a worker's release compares with it.
znBitmap* LoadRenderTarget() {
    return std::atomic_ref<znBitmap*>(zn_render.render_target).load(std::memory_order_relaxed);
}
void StoreRenderTarget(znBitmap* b) {
    std::atomic_ref<znBitmap*>(zn_render.render_target).store(b, std::memory_order_relaxed);
}

// Top of the accumulated transform stack, or identity when the depth is -1.
const float* TransformTop() {
    return zn_render.transform_depth >= 0 ? zn_render.transform_stack[zn_render.transform_depth] : kIdentity;
}

void SendWorldTransform() {
    if (Renderer()) Renderer()->SetWorldTransform(TransformTop());
}

// Clamps a 64-bit corner or size back into int32 range. For example, x = INT32_MAX with w = 10
// gives 2147483657, which becomes INT32_MAX.
int32_t ClampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The shared screen record when one is set, else the local zn_screen.
const znScreenInfo& Screen() {
    return zn_shared.screen ? *zn_shared.screen : zn_screen;
}

}  // namespace

// ------------------------------------------------------------------ world transform

void ZN_PushTransform(const float m[16]) {
    // The thread check comes first in every push and pop: a worker's call changes nothing and
    // raises only the thread popup.
    if (!ZNI_OnRendererThread() || zn_render.transform_depth >= ZN_DRAW_STACK_SIZE - 1) return;
    // Flushing before the change keeps already batched quads under the old transform. A full stack
    // is refused silently, with no popup.
    Flush();
    // Each entry holds the product of its parent and m, so the top is always the full transform.
    // Pushing from an empty stack (depth -1) copies m as it is. A null m stores identity rather
    // than the parent.
    const int top = zn_render.transform_depth + 1;
    float* entry = zn_render.transform_stack[top];
    if (!m)
        std::memcpy(entry, kIdentity, sizeof(kIdentity));
    else if (top == 0)
        std::memcpy(entry, m, 16 * sizeof(float));
    else
        MatrixMultiply(entry, zn_render.transform_stack[top - 1], m);
    zn_render.transform_depth = top;
    SendWorldTransform();
}

void ZN_PopTransform(void) {
    if (!ZNI_OnRendererThread()) return;
    // A pop from depth 0 reaches -1, where TransformTop yields identity; only a further pop warns.
    if (zn_render.transform_depth < 0) {
        ZNI_DrawPopup(ZN_POPUP_WARNING, "Calling ZN_PopTransform() too many times! Check your code!");
        return;
    }
    zn_render.transform_depth -= 1;
    // Without a renderer only the depth changes; there is nothing to flush or send.
    if (Renderer()) {
        Flush();
        SendWorldTransform();
    }
}

// No thread check: this just copies the current top, or identity when the stack is empty.
void ZN_GetTransform(float out[16]) {
    std::memcpy(out, TransformTop(), 16 * sizeof(float));
}

// ------------------------------------------------------------------ projection

const float* ZNI_GetDefaultProjection() {
    // The result lives in one static buffer that each call overwrites. Callers that keep it must
    // copy it, as the projection push does.
    static float projection[16];
    float p[16];
    MatrixPerspective(p, zn_render.perspective_distance, zn_render.perspective_near,
                      zn_render.perspective_far);
    float offset[2] = {0, 0};
    // The renderer's pixel-centre offset; the Direct3D 8 renderer answers 0.5, 0.5.
    if (Renderer()) Renderer()->GetPixelCenterOffset(offset);
    float width = static_cast<float>(zn_video_mode.width);
    float height = static_cast<float>(zn_video_mode.height);
    const znArray<znBitmap*>& targets = zn_render.render_target_stack;
    // The bottom entry is the null screen entry appended by ZNI_ResetRenderTargetStack, so a null
    // top means the screen size.
    const znBitmap* top = targets.count > 0 ? targets.data[targets.count - 1] : nullptr;
    // A released target has no texture size any more: it counts as the screen.
    if (top && top->hw.texture_width > 0 && top->hw.texture_height > 0) {
        width = static_cast<float>(top->hw.texture_width);
        height = static_cast<float>(top->hw.texture_height);
    }
    // Zero, negative or NaN sizes become 1 by 1; the negated comparisons also catch NaN.
    if (!(width > 0.0f) || !(height > 0.0f)) width = height = 1.0f;
    float o[16];
    MatrixOrthographic(o, width, height, offset[0], offset[1]);
    // The result is perspective times orthographic, the same order RendImpD3D8::SetOrthoProjection
    // uses.
    MatrixMultiply(projection, p, o);
    return projection;
}

void ZN_PushProjectionTransform(const float m[16]) {
    // A full stack is refused silently. A null m stores the default projection as computed now, so
    // later target changes do not update that entry.
    if (!ZNI_OnRendererThread() || zn_render.projection_top >= ZN_DRAW_STACK_SIZE - 1) return;
    Flush();
    const int top = ++zn_render.projection_top;
    std::memcpy(zn_render.projection_stack[top], m ? m : ZNI_GetDefaultProjection(), 16 * sizeof(float));
    if (Renderer()) Renderer()->SetProjectionTransform(zn_render.projection_stack[top]);
}

void ZN_PopProjectionTransform(void) {
    if (!ZNI_OnRendererThread()) return;
    if (zn_render.projection_top < 0) {
        ZNI_DrawPopup(ZN_POPUP_WARNING,
                      "Calling ZN_PopProjectionTransform() too many times! Check your code!");
        return;
    }
    zn_render.projection_top -= 1;
    if (Renderer()) {
        Flush();
        // Once the stack is empty again, the default projection is recomputed for the current
        // target size.
        Renderer()->SetProjectionTransform(zn_render.projection_top >= 0
                                               ? zn_render.projection_stack[zn_render.projection_top]
                                               : ZNI_GetDefaultProjection());
    }
}

// No thread check: this copies the top entry, or a freshly computed default when the stack is
// empty.
void ZN_GetProjectionTransform(float out[16]) {
    std::memcpy(out,
                zn_render.projection_top >= 0 ? zn_render.projection_stack[zn_render.projection_top]
                                              : ZNI_GetDefaultProjection(),
                16 * sizeof(float));
}

// ------------------------------------------------------------------ scissor

bool ZN_SetScissorRectangle(int x, int y, int w, int h) {
    // Non-positive sizes are refused before anything else, including the thread check, and leave
    // clip_empty as it was.
    if (w <= 0 || h <= 0) return false;
    if (!ZNI_OnRendererThread()) return false;
    Flush();
    int32_t limit_w = 0;
    int32_t limit_h = 0;
    // On a bitmap target the rectangle is taken as given and limited by the bitmap's size. On the
    // screen it first passes through autoscale and overlay zoom.
    if (zn_render.render_target) {
        limit_w = zn_render.render_target->width;
        limit_h = zn_render.render_target->height;
    } else {
        if (zn_render.autoscale) {
            // Maps program units to screen pixels. For example, x = 100 with scale 2 and offset 40
            // gives 240.
            x = ZNI_FloatToInt(static_cast<float>(x) * zn_render.scale_x + zn_render.offset_x);
            y = ZNI_FloatToInt(static_cast<float>(y) * zn_render.scale_y + zn_render.offset_y);
            w = ZNI_FloatToInt(static_cast<float>(w) * zn_render.scale_x);
            h = ZNI_FloatToInt(static_cast<float>(h) * zn_render.scale_y);
        }
        const znScreenInfo& screen = Screen();
        const float zoom = zn_render.overlay_zoom;
        // A rectangle that exactly covers the screen after autoscale is left unzoomed.
        const bool full = x == 0 && y == 0 && w == screen.width && h == screen.height;
        if (!FloatEquals(zoom, 1.0f) && !full) {
            x = ZNI_FloatToInt(static_cast<float>(x) * zoom + static_cast<float>(zn_render.zoom_offset_x));
            y = ZNI_FloatToInt(static_cast<float>(y) * zoom + static_cast<float>(zn_render.zoom_offset_y));
            w = ZNI_FloatToInt(static_cast<float>(w) * zoom);
            h = ZNI_FloatToInt(static_cast<float>(h) * zoom);
        }
        limit_w = screen.width;
        limit_h = screen.height;
        // With the picture rotated, the width and height limits trade places.
        if (ZNI_PictureRotated()) std::swap(limit_w, limit_h);
    }
    // The clipping is done in 64 bits, so adding a negative origin and the comparisons cannot
    // overflow.
    int64_t cx = x, cy = y, cw = w, ch = h;
    // A negative origin shortens the size by the overhang: x = -30 with w = 100 gives x = 0 and w
    // = 70.
    if (cx < 0) {
        cw += cx;
        cx = 0;
    }
    if (cy < 0) {
        ch += cy;
        cy = 0;
    }
    // Width and height are capped at the full target size, independent of the origin.
    cw = std::min<int64_t>(cw, limit_w);
    ch = std::min<int64_t>(ch, limit_h);
    // Nothing of the rectangle is on the target: draw nothing until the clip changes again.
    if (cw <= 0 || ch <= 0 || cx >= limit_w || cy >= limit_h) {
        zn_render.clip_empty = 1;
        return false;
    }
    // Without a started renderer the call answers false and clip_empty keeps its earlier value.
    if (!RendererReady()) return false;
    // The renderer clips to this rectangle even when it answers false (any partial one), so
    // an earlier empty clip ends here whatever the answer.
    zn_render.clip_empty = 0;
    if (!Renderer()->SetClipRect(static_cast<int32_t>(cx), static_cast<int32_t>(cy), static_cast<int32_t>(cw),
                                 static_cast<int32_t>(ch)))
        return false;
    SendWorldTransform();
    return true;
}

// Draws resume even without a started renderer, because the empty flag is cleared first. The
// device clip is reset only once the renderer is ready.
void ZN_ResetScissorRectangle(void) {
    if (!ZNI_OnRendererThread()) return;
    Flush();
    zn_render.clip_empty = 0;
    if (!RendererReady()) return;
    Renderer()->ResetClipRect();
    SendWorldTransform();
}

// Each entry stores corners x0, y0, x1, y1, intersected with its parent. With parent
// (0,0,100,100), pushing x = 50, y = 50, w = 100, h = 100 stores (50,50,100,100), which is then
// applied as 50, 50, 50, 50.
void ZN_PushScissorRectangle(int x, int y, int w, int h) {
    if (!ZNI_OnRendererThread()) return;
    if (zn_render.scissor_top >= ZN_DRAW_STACK_SIZE - 1) {
        ZNI_DrawPopup(ZN_POPUP_ERROR,
                      "ZN_PushScissorRectangle: scissor rectangle stack overflow (%d): make sure each push "
                      "operation matches pop in each frame.",
                      ZN_DRAW_STACK_SIZE);
        return;
    }
    // The far corner is summed in 64 bits so x + w cannot overflow.
    int64_t r[4] = {x, y, static_cast<int64_t>(x) + w, static_cast<int64_t>(y) + h};
    if (zn_render.scissor_top >= 0) {
        const int32_t* p = zn_render.scissor_stack[zn_render.scissor_top];
        r[0] = std::max<int64_t>(r[0], p[0]);
        r[1] = std::max<int64_t>(r[1], p[1]);
        r[2] = std::min<int64_t>(r[2], p[2]);
        r[3] = std::min<int64_t>(r[3], p[3]);
    }
    // An empty intersection is still pushed, keeping pushes and pops paired. Its non-positive size
    // makes ZN_SetScissorRectangle return at once.
    int32_t* e = zn_render.scissor_stack[++zn_render.scissor_top];
    for (int i = 0; i < 4; ++i) e[i] = ClampToInt(r[i]);
    ZN_SetScissorRectangle(e[0], e[1], ClampToInt(static_cast<int64_t>(e[2]) - e[0]),
                           ClampToInt(static_cast<int64_t>(e[3]) - e[1]));
}

void ZN_PopScissorRectangle(void) {
    if (!ZNI_OnRendererThread()) return;
    // A pop on an empty stack pins the top at -1 before reporting.
    if (zn_render.scissor_top <= -1) {
        zn_render.scissor_top = -1;
        ZNI_DrawPopup(ZN_POPUP_ERROR,
                      "ZN_PopScissorRectangle: too many pop operations called! Make sure only one pop is "
                      "called per each push each frame.");
        return;
    }
    zn_render.scissor_top -= 1;
    // Popping the last entry resets to the unclipped state instead of setting a rectangle.
    if (zn_render.scissor_top == -1) {
        ZN_ResetScissorRectangle();
        return;
    }
    const int32_t* e = zn_render.scissor_stack[zn_render.scissor_top];
    ZN_SetScissorRectangle(e[0], e[1], ClampToInt(static_cast<int64_t>(e[2]) - e[0]),
                           ClampToInt(static_cast<int64_t>(e[3]) - e[1]));
}

void ZN_ClearScreen(float r, float g, float b) {
    if (!ZNI_OnRendererThread()) return;
    Flush();
    // A clear is skipped while the scissor leaves nothing visible.
    if (Renderer() && !zn_render.clip_empty) Renderer()->Clear(r, g, b);
}

// ------------------------------------------------------------------ render target

void ZNI_ResetRenderTargetStack() {
    // The stack always keeps a null bottom entry for the screen. ZN_GetRenderTarget and
    // ZN_PopRenderTarget treat a count below 2 as nothing pushed.
    zn_render.render_target_stack.Reset();
    zn_render.render_target_stack.Append(nullptr);
    StoreRenderTarget(nullptr);
}

bool ZNI_IsCurrentRenderTarget(const znBitmap* b) {
    // The atomic load lets any thread ask this.
    return LoadRenderTarget() == b;
}

bool ZNI_SetRenderTarget(znBitmap* b) {
    // Asking for the current target succeeds at once, before the thread check. A worker naming the
    // current target therefore gets true.
    if (b == LoadRenderTarget()) return true;
    if (!ZNI_OnRendererThread()) return false;
    bool ok = false;
    // The device switch and flush happen only with a started renderer. Otherwise ok stays false,
    // while the engine-side switch below still happens.
    if (RendererReady()) {
        Flush();
        ok = Renderer()->SetRenderTarget(b);
    }
    // A target switch ends an empty clip, as it resets the device's viewport.
    zn_render.clip_empty = 0;
    znInterface* e = zn_shared.engine;
    // Going from the screen to a bitmap saves the zoom, forces it to 1 and pushes an identity
    // transform through the engine. Going back restores the zoom and pops. A bitmap-to-bitmap
    // switch does neither.
    if (!zn_render.render_target && b) {
        zn_render.saved_overlay_zoom = zn_render.overlay_zoom;
        zn_render.overlay_zoom = 1.0f;
        ZNI_UpdateOverlayZoomOffsets();
        // Remember whether the push took place, so the way back pops only our own entry.
        const int before = zn_render.transform_depth;
        ZNI_CallEngine(e, &znInterface::PushTransform, nullptr);
        // The push is refused on a full transform stack; comparing depths records whether it took
        // place.
        zn_render.target_pushed_transform = zn_render.transform_depth > before;
    } else if (zn_render.render_target && !b) {
        zn_render.overlay_zoom = zn_render.saved_overlay_zoom;
        ZNI_UpdateOverlayZoomOffsets();
        if (zn_render.target_pushed_transform) ZNI_CallEngine(e, &znInterface::PopTransform);
        zn_render.target_pushed_transform = 0;
    }
    StoreRenderTarget(b);
    float m[16];
    // The current transform is read back and sent, so the device's world matrix matches whatever
    // the switch pushed or popped.
    ZNI_CallEngineOr(e, &znInterface::GetTransform, ZN_GetTransform, m);
    if (Renderer()) Renderer()->SetWorldTransform(m);
    return ok;
}

void ZN_PushRenderTarget(znBitmap* b) {
    if (!ZNI_OnRendererThread()) return;
    ZNI_SetRenderTarget(b);
    // The bitmap is appended even when the switch fails, so a later pop stays matched.
    zn_render.render_target_stack.Append(b);
}

void ZN_PopRenderTarget(void) {
    if (!ZNI_OnRendererThread()) return;
    znArray<znBitmap*>& stack = zn_render.render_target_stack;
    if (stack.count < 2) {
        ZNI_DrawPopup(ZN_POPUP_WARNING,
                      "PopRenderTarget: Render Target Stack is empty! You're calling PopRenderTarget() too "
                      "many times. Make sure you're calling same amount of PushRenderTarget and "
                      "PopRenderTarget calls during a render frame.");
        return;
    }
    Flush();
    // This switches to the entry below before removing the top: [null, A, B] switches to A and
    // leaves [null, A]. An entry nulled by ZNI_ForgetRenderTarget switches to the screen.
    ZNI_SetRenderTarget(stack.data[stack.count - 2]);
    stack.RemoveAt(stack.count - 1);
}

znBitmap* ZN_GetRenderTarget(void) {
    const znArray<znBitmap*>& stack = zn_render.render_target_stack;
    // Null while only the screen entry is left.
    return stack.count < 2 ? nullptr : stack.data[stack.count - 1];
}

void ZNI_RenderTargetLostToScreen() {
    // The device draws to the screen again; the switch back restores zoom and transform.
    if (!zn_render.render_target) return;
    // Clearing the ready flag makes ZNI_SetRenderTarget skip the flush and the device call. It
    // still restores the zoom and pops the transform, and the flag is put back afterwards.
    const bool ready = zn_render.renderer_ready;
    zn_render.renderer_ready = 0;  // the device already draws to the screen
    ZNI_SetRenderTarget(nullptr);
    zn_render.renderer_ready = ready;
}

void ZNI_ForgetRenderTarget(znBitmap* b) {
    if (!b) return;
    // The stack belongs to the main thread; elsewhere only the switch below is tried (and refused).
    if (ZN_IsMainThread()) {
        znArray<znBitmap*>& stack = zn_render.render_target_stack;
        // Matching entries are nulled rather than removed, so the stack depth and push/pop pairing
        // are unchanged.
        for (int32_t i = 0; i < stack.count; ++i)
            if (stack.data[i] == b) stack.data[i] = nullptr;
    }
    if (ZNI_IsCurrentRenderTarget(b)) ZNI_SetRenderTarget(nullptr);
}

// ------------------------------------------------------------------ vertex callbacks

void ZN_PushVertexCallback(znVertexCallback f, void* data) {
    if (!ZNI_OnRendererThread()) return;
    // A full callback stack refuses the push silently.
    if (zn_render.vertex_callback_top >= ZN_VERTEX_CALLBACK_STACK_SIZE - 1) return;
    const int top = ++zn_render.vertex_callback_top;
    zn_render.vertex_callbacks[top] = f;
    zn_render.vertex_callback_data[top] = data;
    // A null callback acts as a barrier, so only callbacks pushed after it run. Pushing f, null, g
    // sets first to 2, and only g runs.
    if (!f) zn_render.vertex_callback_first = top + 1;
}

void ZN_PopVertexCallback(void) {
    if (!ZNI_OnRendererThread() || zn_render.vertex_callback_top < 0) return;
    // When the pop removes the barrier, the search goes down for the next null and falls back to
    // 0. In the f, null, g case, popping g keeps first at 2 and nothing runs; popping the null
    // then finds none, and first becomes 0.
    const int top = --zn_render.vertex_callback_top;
    if (top < zn_render.vertex_callback_first - 1) {
        int first = 0;
        for (int i = top; i >= 0; --i) {
            if (!zn_render.vertex_callbacks[i]) {
                first = i + 1;
                break;
            }
        }
        zn_render.vertex_callback_first = first;
    }
}

bool ZN_RemoveVertexCallback(znVertexCallback f, void* data) {
    const int top = zn_render.vertex_callback_top;
    // The search covers only entries above the barrier and removes the first match, shifting later
    // entries down to keep their order. There is no thread check, and first is not adjusted.
    for (int i = zn_render.vertex_callback_first; i <= top; ++i) {
        if (zn_render.vertex_callbacks[i] != f || zn_render.vertex_callback_data[i] != data) continue;
        for (int j = i; j < top; ++j) {
            zn_render.vertex_callbacks[j] = zn_render.vertex_callbacks[j + 1];
            zn_render.vertex_callback_data[j] = zn_render.vertex_callback_data[j + 1];
        }
        zn_render.vertex_callback_top = top - 1;
        return true;
    }
    return false;
}

void ZNI_RunVertexCallbacks(znVertex* vertices, int count) {
    // Runs in push order from the barrier to the top, skipping null entries.
    for (int i = zn_render.vertex_callback_first; i <= zn_render.vertex_callback_top; ++i)
        if (zn_render.vertex_callbacks[i])
            zn_render.vertex_callbacks[i](vertices, count, zn_render.vertex_callback_data[i]);
}

void ZN_ApplyVertexCallbacks(znVertex* vertex) {
    // A null vertex is ignored; otherwise the single vertex goes through the same chain as quads.
    if (vertex) ZNI_RunVertexCallbacks(vertex, 1);
}
