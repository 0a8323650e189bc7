// Shader table: a pool of 32 named shader records under GET_SHADER, and the five entries of
// the second engine table.
#include <cstring>

#include "core/core.h"
#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "render/render_imp.h"
#include "render/render_internal.h"

namespace {
// Pool capacity. Once every slot up to this count is in use, ZN_GetShader shows a warning and
// returns null instead of caching.
constexpr int kShaderPool = 32;
znShader shader_pool[kShaderPool];
// High-water mark of handed-out slots. A slot below it whose name is null is reused before the
// mark grows.
int32_t shader_pool_used = 0;

// Frees the names at exit so the pool leaves nothing behind.
struct ShaderPoolCleanup {
    ~ShaderPoolCleanup() { ZNI_FreeShaderPool(); }
} shader_pool_cleanup;
}  // namespace

// Releases each slot's name copy, resets the record and drops the mark to 0, so the next
// ZN_GetShader starts again at slot 0. Pointers handed out earlier keep pointing at the now zeroed
// records.
void ZNI_FreeShaderPool() {
    for (znShader& s : shader_pool) {
        delete[] s.name;
        s = znShader{};
    }
    shader_pool_used = 0;
}

// Zeroes the record before storing an owned copy of name, which ZNI_FreeShaderPool frees with
// delete[]. The reference count starts at 1, and kind is 1 only for the exact name
// "!DOT3_DIRECTIONAL".
void ZNI_InitShader(znShader* s, const char* name) {
    std::memset(s, 0, sizeof(*s));
    const size_t n = std::strlen(name);
    s->name = new char[n + 1];
    std::memcpy(s->name, name, n + 1);
    s->ref_count = 1;
    s->kind = std::strcmp(name, "!DOT3_DIRECTIONAL") == 0 ? 1 : 0;
}

// Returns the record of an equal name if one is cached; otherwise it fills the first null-named
// slot or the slot at the mark. With 3 slots used and none free, slot is 3 and the mark becomes 4.
// A null name is looked up as "!NONE".
znShader* ZN_GetShader(const char* name) {
    if (!name) name = "!NONE";
    ZNI_ScopedLock get_shader(ZN_LOCK_GET_SHADER);
    int slot = shader_pool_used;
    for (int i = 0; i < shader_pool_used; ++i) {
        if (!shader_pool[i].name) {
            slot = i;
            break;
        }
        if (std::strcmp(shader_pool[i].name, name) == 0) {
            return &shader_pool[i];
        }
    }
    ZNI_DrawLog(ZN_LOG_INFO, "..caching shader '%s'\n", name);
    // With all 32 slots used, slot is 32. The lock is dropped before the popup, and nothing is
    // cached.
    if (slot >= kShaderPool) {
        get_shader.Unlock();
        ZNI_DrawPopup(ZN_POPUP_WARNING, " ! Zanth out of free shaders.\n");
        return nullptr;
    }
    if (slot == shader_pool_used) shader_pool_used += 1;
    znShader* s = &shader_pool[slot];
    ZNI_InitShader(s, name);
    // The lock is released before the renderer builds its object. That object is made only on the
    // main thread with a renderer present.
    get_shader.Unlock();
    if (zn_shared.renderer && ZN_IsMainThread()) zn_shared.renderer->CreateShader(s);
    ZNI_DrawLog(ZN_LOG_INFO, "\n");
    return s;
}

void ZN_SetShader(znShader* s) {
    if (!ZNI_OnRendererThread()) return;
    // Quads batched before belong to the previous stages.
    Flush();
    zn_render.current_shader = s;
    if (zn_shared.renderer) zn_shared.renderer->SetShader(s);
}

void ZN_SetShaderParameter(znShader* s, int index, const float* value) {
    if (!ZNI_OnRendererThread()) return;
    if (zn_shared.renderer) zn_shared.renderer->SetShaderParameter(s, index, value);
}

void ZN_SetShaderTexture(int stage, void* texture) {
    if (!ZNI_OnRendererThread()) return;
    Flush();
    // A stage 0 texture is also recorded as the batch texture, so later batched quads know what is
    // bound.
    if (stage == 0) zn_render.batch_texture = texture;
    if (zn_shared.renderer) zn_shared.renderer->SetTexture(stage, texture);
}

void ZN_DrawBitmapRotatedShaded(znBitmap* b, float x, float y, float angle, float scale) {
    if (!b || !ZNI_OnRendererThread()) return;
    // The flush comes first so earlier quads are drawn before this one. The quad itself is dropped
    // while the clip is empty.
    Flush();
    if (zn_render.clip_empty || !zn_shared.renderer) return;
    ZNI_RotatedBitmapQuad(zn_render.draw_quad, b, x, y, angle, scale);
    // Vertex callbacks adjust the four corners before the renderer sees them.
    ZNI_RunVertexCallbacks(zn_render.draw_quad, 4);
    zn_shared.renderer->DrawShaderQuad(b, zn_render.draw_quad);
}
