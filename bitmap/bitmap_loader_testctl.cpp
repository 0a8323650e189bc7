// Test control of the image loader (bitmap_loader_testctl.h); the state lives in
// bitmap_loader.cpp.
#include "bitmap/bitmap_loader_testctl.h"

#include "bitmap/bitmap_hooks.h"

using namespace bitmap_hooks;

void ImageLoaderTest_SetPixelLimit(int64_t pixels) {
    g_pixel_limit.store(pixels);
}

int ImageLoaderTest_AllocatedBlocks() {
    return g_allocated_blocks.load();
}

void ImageLoaderTest_Reset() {
    g_pixel_limit.store(kDefaultPixelLimit);
    g_allocated_blocks.store(0);
}
