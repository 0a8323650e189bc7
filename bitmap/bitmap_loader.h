// Image loader internals shared inside bitmap/: the portable loader, the one decode-from-memory
// entry (files, sequence chunks, downloads and fuzz targets all decode through it), the pixel
// block allocator with the image size limit, and the PNG writer the sequence writer reuses.
// Other modules use bitmap/bitmap.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bitmap/bitmap.h"

enum znImageFormat { ZN_IMAGE_UNKNOWN = 0, ZN_IMAGE_PNG, ZN_IMAGE_JPEG, ZN_IMAGE_TGA };

// PNG, JPEG and TGA through libpng, libjpeg and the engine's own TGA decoder.
class ImageLoaderImpPortable : public ImageLoaderImp {
   public:
    bool GetImageDimensions(znBitmap* bitmap, const char* path) override;
    bool LoadImage(znBitmap* bitmap, const char* path) override;
    void FreeImagePixels(znBitmap* bitmap) override;
    bool SaveImage(znBitmap* bitmap, const char* path, int quality) override;
};

// The engine's loader (zn_shared.image_loader), or the portable one before pre-initialisation.
ImageLoaderImp* ZNI_GetImageLoader();

// The format of a path by its extension, without regard to case: ".png", ".jpg", ".tga";
// anything else (also ".jpeg") is unknown.
znImageFormat ZNI_ImageFormatOfPath(const char* path);

// Decodes an image held in memory into the bitmap, whose pixels must be null (they are
// overwritten). `name` only labels log lines. An unknown format gives the "Unsupported image
// format" popup. On success pixels, width/height and pixel_width/pixel_height are set; on
// failure the bitmap has no pixels and "Unable to load image" is logged.
bool ZNI_DecodeImage(znBitmap* bitmap, const uint8_t* data, size_t size, znImageFormat format,
                     const char* name);

// Logs why an image does not load (a warning line) and keeps that text as the calling
// thread's ZNI_ImageLoadFailure. The decoders' reasons go through it.
void ZNI_ImageLoadFailed(const char* format, ...) ZN_PRINTF_FORMAT(1, 2);

// A zeroed pixel block of width x height x 4 bytes, or null when the size is outside the image
// size limit or memory runs out. Counted for the tests; freed with free() (FreeImagePixels).
uint8_t* ZNI_AllocatePixelBlock(int64_t width, int64_t height);

// Writes the bitmap's pixels (pixel size) as an 8-bit RGBA PNG onto an open stdio file.
bool ZNI_WritePNG(znBitmap* bitmap, FILE* file);
