// Test control of the image loader. Tests and fuzz targets only; the engine never includes it.
#pragma once

#include <cstdint>

// The largest width x height any decoder or allocator accepts (2^28 by default).
void ImageLoaderTest_SetPixelLimit(int64_t pixels);

// Pixel blocks handed out by the allocator since the last reset.
int ImageLoaderTest_AllocatedBlocks();

// The limit back to its default and the counter to 0.
void ImageLoaderTest_Reset();
