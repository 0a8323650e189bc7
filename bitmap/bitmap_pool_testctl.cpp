// Test control of the bitmap pool and its queues (built into the test-control library only).
#include <cstdlib>

#include "bitmap/bitmap_hooks.h"
#include "bitmap/bitmap_loader_testctl.h"
#include "bitmap/bitmap_test.h"
#include "render/render.h"

using namespace bitmap_hooks;

namespace {

// The release queue holds heap copies made by malloc, so each one is freed. The other two queues
// only hold pointers, which are simply dropped.
void ResetQueues() {
    ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    for (int32_t i = 0; i < release_queue.count; ++i) std::free(release_queue.data[i]);
    release_queue = znArray<znBitmapHardwareData*>{};
    upload_queue = znArray<znBitmap*>{};
    font_queue = znArray<znFont*>{};
    ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
}

void ResetPool() {
    // Only records up to zn_bitmap_pool_used are reset, and each one is zeroed, named or not.
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i) {
        znBitmap* b = &zn_bitmap_pool[i];
        if (b->name) {
            // Pixels first, then frames and atlas, then the record's own block once no frames
            // remain.
            ZNI_FreeBitmapPixels(b);
            ZNI_FreeBitmapFrames(b);
            if (!b->frames) ZNI_FreeImagePixels(b);
            std::free(b->name);
            std::free(b->file_name);
        }
        *b = znBitmap{};
    }
    zn_bitmap_pool_used = 0;
}

}  // namespace

void ZNI_TestResetBitmaps() {
    ResetQueues();
    ResetPool();
    // The emptied pool is reopened, and pixel order is set to BGR for the next test.
    ZNI_OpenBitmapPool();
    zn_render.bgr_pixel_order = 1;
    ImageLoaderTest_Reset();
}
