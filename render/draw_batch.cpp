// Quad batcher: quads gather in a locked system-memory buffer and reach the renderer as one
// indexed draw of up to 64 quads; DrawTriangles has buffers of its own.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "input/input.h"
#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "render/render_imp.h"

namespace {

// 64 quads make 256 vertices and 384 indices per draw, so every index fits in 16 bits.
constexpr int kQuadsPerBuffer = 64;
// The DrawTriangles buffers each hold this many vertices and indices.
constexpr int kTriangleCapacity = 32768;
// The virtual-key code of F10, used as the index into key_states.
constexpr int kKeyF10 = 121;

RendererImplementation* Renderer() {
    return zn_shared.renderer;
}

// Locks the current quad buffer as the write target; null when it does not exist.
void LockCurrent() {
    // A null batch_write is what every entry here treats as "batcher unavailable".
    znVertexBuffer* vb = zn_render.batch_quad_buffers[zn_render.batch_current];
    zn_render.batch_write = vb && Renderer() ? Renderer()->LockVertexBuffer(vb) : nullptr;
}

}  // namespace

bool ZNI_OnRendererThread() {
    if (ZN_IsMainThread()) return true;
    if (zn_shared.developer_mode) ZNI_DrawPopup(ZN_POPUP_WARNING, "Call to Flush from non-renderer thread.");
    return false;
}

// Any earlier buffers are freed first, then blend, filter and texture are set on both the renderer
// and the cached copies. The quad buffer ring, the shared quad index buffer and the triangle
// buffers follow; if any creation fails, all of them are freed.
bool ZNI_CreateBatchBuffers() {
    RendererImplementation* r = Renderer();
    if (!r) return false;
    ZNI_FreeBatchBuffers();
    zn_render.batch_blend_mode = 0;
    r->SetBlendMode(0);
    zn_render.batch_texture_filter = 1;
    r->SetTextureFilter(1);
    zn_render.batch_texture = nullptr;
    r->SetTexture(0, nullptr);
    zn_render.batch_current = 0;
    zn_render.clip_empty = 0;

    bool ok = true;
    for (int i = 0; i < ZN_BATCH_QUAD_BUFFERS; ++i) {
        zn_render.batch_quad_buffers[i] = r->CreateVertexBuffer(kQuadsPerBuffer * 4);
        // Creation goes on after a failure, so every slot holds a buffer or null before the free.
        ok = ok && zn_render.batch_quad_buffers[i];
    }
    zn_render.batch_quad_indices = r->CreateIndexBuffer(kQuadsPerBuffer * 6);
    zn_render.batch_triangle_indices = r->CreateIndexBuffer(kTriangleCapacity);
    zn_render.batch_triangle_vertices = r->CreateVertexBuffer(kTriangleCapacity);
    ok = ok && zn_render.batch_quad_indices && zn_render.batch_triangle_indices &&
         zn_render.batch_triangle_vertices;
    if (!ok) {
        ZNI_FreeBatchBuffers();
        ZNI_DrawLog(ZN_LOG_ERROR,
                    "Unable to create the batch buffers: nothing is drawn until the renderer restarts.");
        return false;
    }

    // Quad q uses vertices 4q to 4q+3 as the triangles (0,1,2) and (1,3,2). For q = 1 that gives
    // 4,5,6,5,7,6.
    uint16_t* index = r->LockIndexBuffer(zn_render.batch_quad_indices);
    for (int q = 0; q < kQuadsPerBuffer; ++q) {
        const uint16_t base = static_cast<uint16_t>(4 * q);
        const uint16_t pattern[6] = {base,
                                     static_cast<uint16_t>(base + 1),
                                     static_cast<uint16_t>(base + 2),
                                     static_cast<uint16_t>(base + 1),
                                     static_cast<uint16_t>(base + 3),
                                     static_cast<uint16_t>(base + 2)};
        std::memcpy(index + 6 * q, pattern, sizeof(pattern));
    }
    r->UnlockIndexBuffer(zn_render.batch_quad_indices);
    // Leaves the first ring buffer locked, so quads can be written straight away.
    LockCurrent();
    return true;
}

void ZNI_FreeBatchBuffers() {
    RendererImplementation* r = Renderer();
    for (auto& vb : zn_render.batch_quad_buffers) {
        if (vb && r) r->FreeVertexBuffer(vb);
        vb = nullptr;
    }
    if (zn_render.batch_quad_indices && r) r->FreeIndexBuffer(zn_render.batch_quad_indices);
    if (zn_render.batch_triangle_indices && r) r->FreeIndexBuffer(zn_render.batch_triangle_indices);
    if (zn_render.batch_triangle_vertices && r) r->FreeVertexBuffer(zn_render.batch_triangle_vertices);
    zn_render.batch_quad_indices = nullptr;
    zn_render.batch_triangle_indices = nullptr;
    zn_render.batch_triangle_vertices = nullptr;
    // Nothing may be written through the freed buffers, and the next start sets every state.
    zn_render.batch_write = nullptr;
    zn_render.batch_pending = 0;
    zn_render.batch_texture = nullptr;
    zn_render.batch_blend_mode = 16;
    zn_render.batch_texture_filter = 16;
}

// Unlocks the current buffer, draws its pending quads, moves to the next buffer in the ring and
// locks it. An empty clip drops the pending quads without drawing or counting them.
void Flush() {
    if (!ZNI_OnRendererThread()) return;
    if (!zn_render.batch_write || zn_render.batch_pending == 0) return;
    RendererImplementation* r = Renderer();
    znVertexBuffer* vb = zn_render.batch_quad_buffers[zn_render.batch_current];
    const int pending = zn_render.batch_pending;
    r->UnlockVertexBuffer(vb);
    if (!zn_render.clip_empty) {
        zn_render.batch_count += 1;
        zn_render.triangle_count += 2 * pending;
        // The texture is set again just before the draw, so each batch draws with the texture its
        // quads were written for.
        r->SetTexture(0, zn_render.batch_texture);
        r->DrawIndexedBuffers(vb, pending * 4, zn_render.batch_quad_indices, pending * 2);
    }
    zn_render.batch_current = (zn_render.batch_current + 1) % ZN_BATCH_QUAD_BUFFERS;
    zn_render.batch_pending = 0;
    LockCurrent();
}

// Pending quads are flushed before the texture changes, so they keep the texture they were written
// with.
void ZNI_BindBatchTexture(void* texture) {
    // Without a locked buffer the batcher is unavailable and leaves the renderer alone.
    if (texture == zn_render.batch_texture || !zn_render.batch_write) return;
    Flush();
    zn_render.batch_texture = texture;
    if (Renderer()) Renderer()->SetTexture(0, texture);
}

// A null bitmap draws untextured. The 64th pending quad flushes at once.
void ZNI_BatchQuad(znBitmap* bitmap, const znVertex quad[4]) {
    ZNI_BindBatchTexture(bitmap ? bitmap->hw.texture : nullptr);
    if (!zn_render.batch_write) return;
    std::memcpy(zn_render.batch_write + zn_render.batch_pending * 4, quad, 4 * sizeof(znVertex));
    zn_render.batch_pending += 1;
    if (zn_render.batch_pending >= kQuadsPerBuffer) Flush();
}

// The pointer is taken after the bind, because a texture change may flush and move to another
// buffer. The caller writes four vertices there and then calls ZNI_CommitGlyphQuad; a slot that is
// never committed is overwritten by the next quad.
znVertex* ZNI_GlyphQuadSlot(void* texture) {
    if (!ZNI_OnRendererThread() || !zn_render.batch_write) return nullptr;
    ZNI_BindBatchTexture(texture);
    return zn_render.batch_write ? zn_render.batch_write + zn_render.batch_pending * 4 : nullptr;
}

void ZNI_CommitGlyphQuad() {
    if (!zn_render.batch_write) return;
    zn_render.batch_pending += 1;
    if (zn_render.batch_pending >= kQuadsPerBuffer) Flush();
}

// A texture left bound from the last frame is flushed and unbound here, so no frame starts with
// it.
void ZNI_BeginFrameDrawing() {
    zn_render.batch_blend_mode = 16;
    zn_render.batch_texture_filter = 16;
    if (zn_render.batch_texture) {
        Flush();
        zn_render.batch_texture = nullptr;
        if (Renderer()) Renderer()->SetTexture(0, nullptr);
    }
    ZNI_ResetDrawState();
    znInterface* e = zn_shared.engine;
    ZNI_CallEngine(e, &znInterface::SetTextureFilter, 1);
}

// The F10 statistics are drawn through the engine table, so overrides of the drawing entries apply
// to them as well.
void ZNI_EndFrameDrawing() {
    Flush();
    ZNI_ResetDrawState();
    znInterface* e = zn_shared.engine;
    // Held means any non-zero state: the program may already have read the hit bit.
    if (!zn_shared.developer_mode || !e || zn_input.key_states[kKeyF10] == 0) return;
    char text[64];
    std::snprintf(text, sizeof(text), "%d batches, %d triangles", zn_render.batch_count,
                  zn_render.triangle_count);
    e->SetColor(0, 0, 0);
    e->FillRectangle(45, 5, 400, 30);
    e->SetColor(1, 1, 1);
    e->SetTextWrapWidth(0);
    znFont* font = ZNI_AskEngine(e, &znInterface::GetFont, static_cast<znFont*>(nullptr), "core/console.mft");
    if (font) e->DrawText(font, 50, 10, "%s", text);
    // Draws the overlay's own quads before the frame ends.
    Flush();
}

void ZN_DrawTriangles(znBitmap* bitmap, const znVertex* vertices, int vertex_count, const uint16_t* indices,
                      int index_count) {
    // The flush draws earlier quads first, so triangles appear in call order.
    if (!ZNI_OnRendererThread() || !zn_render.batch_write) return;
    Flush();
    // A bitmap still uploading draws nothing rather than flashing untextured.
    if (bitmap && !ZNI_IsBitmapReady(bitmap)) return;
    ZNI_BindBatchTexture(bitmap ? bitmap->hw.texture : nullptr);
    if (vertex_count > kTriangleCapacity) {
        ZNI_DrawPopup(ZN_POPUP_WARNING,
                      "Too many vertices (%d) for DrawTriangles call. Maximum is %d. Not drawing anything "
                      "for this call.",
                      vertex_count, kTriangleCapacity);
        return;
    }
    if (index_count > kTriangleCapacity) {
        ZNI_DrawPopup(ZN_POPUP_WARNING,
                      "Too many indices (%d) for DrawTriangles call. Maximum is %d. Not drawing anything for "
                      "this call.",
                      index_count, kTriangleCapacity);
        return;
    }
    // Checked again because the texture bind may have flushed, and the relock can leave no buffer.
    if (!zn_render.batch_write || zn_render.clip_empty) return;
    if (vertex_count <= 0 || index_count < 3 || !vertices || !indices) return;

    RendererImplementation* r = Renderer();
    // Only triangles whose three corners exist are drawn; the rest would read stale vertices.
    uint16_t* out = r->LockIndexBuffer(zn_render.batch_triangle_indices);
    int kept = 0;
    int dropped = 0;
    // Trailing indices short of a whole triangle are ignored. Example: index_count 7 uses indices
    // 0 to 5.
    for (int t = 0; t + 3 <= index_count; t += 3) {
        // Example: with vertex_count 4, a triangle naming vertex 4 is dropped.
        if (indices[t] >= vertex_count || indices[t + 1] >= vertex_count || indices[t + 2] >= vertex_count) {
            ++dropped;
            continue;
        }
        std::memcpy(out + kept * 3, indices + t, 3 * sizeof(uint16_t));
        ++kept;
    }
    r->UnlockIndexBuffer(zn_render.batch_triangle_indices);
    if (dropped > 0)
        ZNI_DrawPopup(
            ZN_POPUP_WARNING,
            "DrawTriangles: %d triangles refer to vertices beyond the vertex count %d and were not drawn.",
            dropped, vertex_count);
    if (kept == 0) return;

    znVertex* v = r->LockVertexBuffer(zn_render.batch_triangle_vertices);
    std::memcpy(v, vertices, static_cast<size_t>(vertex_count) * sizeof(znVertex));
    r->UnlockVertexBuffer(zn_render.batch_triangle_vertices);
    // The current quad buffer is locked but empty after the flush; it is unlocked around the draw
    // and locked again by LockCurrent.
    r->UnlockVertexBuffer(zn_render.batch_quad_buffers[zn_render.batch_current]);
    // The last argument counts triangles, as pending * 2 does in Flush.
    r->DrawIndexedBuffers(zn_render.batch_triangle_vertices, vertex_count, zn_render.batch_triangle_indices,
                          kept);
    LockCurrent();
    zn_render.triangle_count += kept;
    zn_render.batch_count += 1;
}
