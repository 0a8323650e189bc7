// Interim bodies of the bitmap calls other modules make, until the pool's memory accounting
// and the sequence files exist: the developer overlays' memory page and history do nothing.
#include "bitmap/bitmap.h"
#include "bitmap/bitmap_pool.h"

void ZNI_UpdateMemoryHistory() {}
void ZNI_DrawMemoryPage() {}

// Sequences wait for their reader and writer: none loads, and no frame is found.
bool ZNI_LoadBitmapSequence(znBitmap*, const char*) {
    return false;
}
void ZNI_ApplySequenceSettings(znBitmap*) {}
bool ZNI_LoadNumberedFrames(znBitmap*, const char*) {
    return false;
}
