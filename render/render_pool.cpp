// The bitmap-pool walks the renderer's life needs: freeing every bitmap's texture at renderer
// shutdown, and telling the program that its render targets lost their contents.
#include "bitmap/bitmap.h"
#include "core/core.h"
#include "render/render_start.h"

void ZNI_FreeBitmapGpuData() {
    if (!zn_shared.renderer) return;
    // Through the queue module's release, so atlases, frames and borrowed blocks are covered.
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i) {
        znBitmap* b = &zn_bitmap_pool[i];
        if (!b->name) continue;
        ZNI_LockBitmap(b);
        ZNI_ReleaseBitmapHardwareData(b);
        ZNI_UnlockBitmap(b);
    }
}

void ZNI_SendRenderTargetsLost(znProgram* program) {
    if (!program || !program->Event) return;
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i) {
        znBitmap* b = &zn_bitmap_pool[i];
        if (!b->name || !(ZNI_LoadBitmapFlags(b) & ZN_BITMAP_RENDER_TARGET)) continue;
        znEvent event = {};
        event.type = ZN_EVENT_RENDER_TARGET_LOST;
        event.render_target.bitmap = b;
        program->Event(event);
    }
}
