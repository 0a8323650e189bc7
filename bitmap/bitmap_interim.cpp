// Interim bodies of the bitmap calls other modules make, until the image loader and the pool's
// memory accounting exist: pixels are plain heap blocks, and the developer overlays' memory
// tools do nothing.
#include <cstdlib>

#include "bitmap/bitmap.h"

void ZNI_AllocateImagePixels(znBitmap* bitmap, int32_t width, int32_t height) {
    if (!bitmap || width <= 0 || height <= 0) return;
    bitmap->pixels =
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
    bitmap->pixel_width = bitmap->pixels ? width : 0;
    bitmap->pixel_height = bitmap->pixels ? height : 0;
}

void ZNI_FreeImagePixels(znBitmap* bitmap) {
    if (!bitmap) return;
    std::free(bitmap->pixels);
    bitmap->pixels = nullptr;
}

void ZNI_UpdateMemoryHistory() {}
void ZNI_DrawMemoryPage() {}
void ZNI_RecacheReferencedBitmaps() {}
