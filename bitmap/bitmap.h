// Bitmap module: the calls other modules make into the bitmap pool, its queues and the image
// loader. Until those pieces exist each call does the neutral thing (bitmap/bitmap_interim.cpp).
#pragma once

#include <cstdint>

#include "zanth.h"

// Upload queue: whether the bitmap waits in the upload queue (caller holds RESOURCE_QUEUE).
bool ZNI_IsBitmapQueuedForUpload(znBitmap* bitmap);

// Image loader: pixels of width x height (4 bytes a pixel) for the bitmap, setting
// pixel_width and pixel_height; and freeing them again.
void ZNI_AllocateImagePixels(znBitmap* bitmap, int32_t width, int32_t height);
void ZNI_FreeImagePixels(znBitmap* bitmap);

// Developer overlays (every developer-mode frame, F2 held, F5 pressed): the memory history with
// its estimates, the memory page, and dropping and reloading every referenced bitmap.
void ZNI_UpdateMemoryHistory();
void ZNI_DrawMemoryPage();
void ZNI_RecacheReferencedBitmaps();
