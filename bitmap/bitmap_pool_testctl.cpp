// Test control of the bitmap pool and its queues (built into the test-control library only).
#include "bitmap/bitmap_pool.h"
#include "bitmap/bitmap_test.h"
#include "render/render.h"

void ZNI_TestResetBitmaps() {
    ZNI_TestResetBitmapQueues();
    ZNI_TestResetBitmapPool();
    zn_render.bgr_pixel_order = 1;
}
