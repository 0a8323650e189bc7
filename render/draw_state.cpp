// Render states, depth and perspective on top of the 2D pipeline.
#include "core/core.h"
#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "render/render_imp.h"

namespace {
// Only these state ids are accepted: 10 and 11 by ZN_SetRenderStateb, 12 by ZN_SetRenderStatei.
// Every other id only warns.
constexpr int kDepthTest = 10;
constexpr int kDepthWrite = 11;
constexpr int kCullMode = 12;
}  // namespace

void ZN_SetPerspective(float near_value, float distance, float far_value) {
    if (!ZNI_OnRendererThread()) return;
    Flush();
    // The near plane is raised to at least 0.1 (NaN too, as the comparison fails), and the far
    // plane to at least near. For example, (0.05, d, 0.08) becomes near 0.1, far 0.1. The distance
    // is taken unchecked.
    if (!(near_value > 0.1f)) near_value = 0.1f;
    if (!(far_value > near_value)) far_value = near_value;
    zn_render.perspective_near = near_value;
    zn_render.perspective_distance = distance;
    zn_render.perspective_far = far_value;
    if (zn_shared.renderer) zn_shared.renderer->SetProjectionParameters(near_value, distance, far_value);
}

// There is no thread check or flush: only the stored depth and the working quad's z change.
void ZN_SetDepth(float z) {
    zn_render.draw_depth = z;
    for (znVertex& v : zn_render.draw_quad) v.z = z;
}

float ZN_GetDepth(void) {
    return zn_render.draw_depth;
}

void ZN_ClearDepth(float z) {
    if (!ZNI_OnRendererThread()) return;
    Flush();
    if (zn_shared.renderer && !zn_render.clip_empty) zn_shared.renderer->ClearDepth(z);
}

void ZN_SetRenderStateb(int state, bool value) {
    if (!ZNI_OnRendererThread()) return;
    // The flush runs even for unsupported ids, so batched quads are drawn under the state they
    // were made with.
    Flush();
    RendererImplementation* r = zn_shared.renderer;
    if (state == kDepthTest) {
        if (r) r->SetDepthTest(value);
    } else if (state == kDepthWrite) {
        if (r) r->SetDepthWrite(value);
    } else {
        ZNI_DrawPopup(ZN_POPUP_WARNING, "SetRenderStateb (%d, %s) state not supported with this method.",
                      state, value ? "true" : "false");
    }
}

void ZN_SetRenderStatef(int state, float value) {
    // No float state is supported. Every call warns, without a thread check.
    ZNI_DrawPopup(ZN_POPUP_WARNING, "SetRenderStatef (%d, %g) state not supported with this method.", state,
                  static_cast<double>(value));
}

void ZN_SetRenderStatei(int state, int value) {
    if (!ZNI_OnRendererThread()) return;
    Flush();
    if (state == kCullMode) {
        if (zn_shared.renderer) zn_shared.renderer->SetCullMode(value);
    } else {
        ZNI_DrawPopup(ZN_POPUP_WARNING, "SetRenderStatei (%d, %d) state not supported with this method.",
                      state, value);
    }
}
