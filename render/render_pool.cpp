// The bitmap pool array and the pool walks the renderer's life needs: freeing every
// bitmap's texture at renderer shutdown, and telling the program that its render targets
// lost their contents.
#include "core/core.h"
#include "render/render_imp.h"
#include "render/render_internal.h"
#include "render/render_start.h"

znBitmap zn_bitmap_pool[ZN_MAX_BITMAPS];
int32_t zn_bitmap_pool_used = 0;

void ZNI_FreeBitmapGpuData() {
    RendererImplementation* renderer = zn_shared.renderer;
    if (!renderer) return;
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i) {
        znBitmap* b = &zn_bitmap_pool[i];
        if (!b->name) continue;
        renderer->FreeBitmapTexture(&b->hw);
        // Frames sharing an earlier frame's texture own none of their own.
        for (int32_t f = 0; b->frames && f < b->frame_count; ++f)
            if (!b->frames[f].same_as) renderer->FreeBitmapTexture(&b->frames[f].hw);
    }
}

void ZNI_SendRenderTargetsLost(znProgram* program) {
    if (!program || !program->Event) return;
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i) {
        znBitmap* b = &zn_bitmap_pool[i];
        if (!b->name || !(b->flags & ZN_BITMAP_RENDER_TARGET)) continue;
        znEvent event = {};
        event.type = ZN_EVENT_RENDER_TARGET_LOST;
        event.render_target.bitmap = b;
        program->Event(event);
    }
}
