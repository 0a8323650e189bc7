// Bitmap module: the calls other modules make into the bitmap pool, its queues, the image
// loader and the image operations. Pieces not built yet do the neutral thing
// (bitmap/bitmap_interim.cpp).
#pragma once

#include <cstdint>

#include "zanth.h"

// Upload queue: whether the bitmap waits in the upload queue (caller holds RESOURCE_QUEUE).
bool ZNI_IsBitmapQueuedForUpload(znBitmap* bitmap);

// ---- Image loader (bitmap/bitmap_loader.cpp)

// Turns image files into bitmap pixels and back. The engine holds one, zn_shared.image_loader.
// Pixels are 4 bytes a pixel, rows top to bottom, B, G, R, A when zn_render.bgr_pixel_order is
// set, else R, G, B, A. Failures answer false with one log line (or a developer popup).
class ImageLoaderImp {
   public:
    virtual ~ImageLoaderImp();
    // Header only: width and height set, pixels freed. Null bitmap or path: true, nothing done.
    virtual bool GetImageDimensions(znBitmap* bitmap, const char* path) = 0;
    // Decodes a ".png", ".jpg" or ".tga" file (extension in any case) read through the engine
    // file functions. Null bitmap or path: true, nothing done. The bitmap's pixels must be null.
    virtual bool LoadImage(znBitmap* bitmap, const char* path) = 0;
    // Zeroed pixels of width x height. Sizes outside the image size limit give a popup and
    // leave the bitmap without pixels; existing pixels are freed first (with a popup).
    virtual void AllocateImagePixels(znBitmap* bitmap, int width, int height);
    virtual void FreeImagePixels(znBitmap* bitmap) = 0;
    // Writes ".png", ".jpg" (quality 1..100, clamped) or ".tga" at the pixel size. A path with
    // "://" is resolved to its native path; any other path is used as it is.
    virtual bool SaveImage(znBitmap* bitmap, const char* path, int quality) = 0;
};

// Pre-initialisation: the portable loader becomes zn_shared.image_loader (lives for the process).
void ZNI_CreateImageLoader();

// The image size limit every decoder and allocator checks before it allocates: each side
// 1..65535 and width x height at most 2^28 pixels.
bool ZNI_IsImageSizeAllowed(int64_t width, int64_t height);

// Through the engine's loader: pixels of width x height (4 bytes a pixel) for the bitmap,
// setting width, height, pixel_width and pixel_height; and freeing them again.
void ZNI_AllocateImagePixels(znBitmap* bitmap, int32_t width, int32_t height);
void ZNI_FreeImagePixels(znBitmap* bitmap);

// ---- Image operations (bitmap/bitmap_ops.cpp), on the pixel size W x H; byte 3 is alpha

// The pixel at (x, y) clamped into the bitmap; with has-alpha, a clamped read has alpha 0.
uint32_t ZNI_ReadPixelClamped(const znBitmap* bitmap, int x, int y);
// Gives each fully transparent pixel the colour of an opaque neighbour (alpha stays 0); the
// number of pixels changed. 0 without pixels or without has-alpha.
int ZNI_BleedTransparentPixels(znBitmap* bitmap);
// Fixed-point bilinear sample at (u, v) in 0..1 of the bitmap.
uint32_t ZNI_SampleBilinear(const znBitmap* bitmap, double u, double v);
// Average over du x dv source pixels from (u, v); colour from the opaque samples only.
uint32_t ZNI_SampleArea(const znBitmap* bitmap, double u, double v, double du, double dv);
// The source scaled into the target's new pixels (target's old pixels freed). Sizes outside
// 1..65534 or the image size limit: false, silently, target untouched.
bool ZNI_CreateImageResized(znBitmap* source, znBitmap* target, int width, int height);

// Developer overlays (every developer-mode frame, F2 held, F5 pressed): the memory history with
// its estimates, the memory page, and dropping and reloading every referenced bitmap.
void ZNI_UpdateMemoryHistory();
void ZNI_DrawMemoryPage();
void ZNI_RecacheReferencedBitmaps();
