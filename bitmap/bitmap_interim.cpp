// Interim bodies of the bitmap calls other modules make, until the sequence files exist.
#include "bitmap/bitmap.h"
#include "bitmap/bitmap_pool.h"

// Sequences wait for their reader and writer: none loads, and no frame is found.
bool ZNI_LoadBitmapSequence(znBitmap*, const char*) {
    return false;
}
void ZNI_ApplySequenceSettings(znBitmap*) {}
bool ZNI_LoadNumberedFrames(znBitmap*, const char*) {
    return false;
}
