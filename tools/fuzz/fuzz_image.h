// Shared body of the image fuzz targets: each input is decoded from memory through the loader's
// one decode entry with the pixel limit lowered, in the pixel order the input's length picks.
// A success must give a pixel block of exactly width x height x 4 bytes within the limits; the
// header reader runs over the same bytes.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_loader_formats.h"
#include "bitmap/bitmap_loader_testctl.h"
#include "core/core_state.h"
#include "tools/fuzz/fuzz_check.h"
#include "tools/fuzz/fuzz_data_files.h"

namespace fuzzimage {

constexpr int64_t kPixelLimit = 1 << 20;

inline int Run(const uint8_t* data, size_t size, znImageFormat format) {
    static bool ready = [] {
        fuzzfiles::Setup();
        ZNI_CreateImageLoader();
        ImageLoaderTest_SetPixelLimit(kPixelLimit);
        return true;
    }();
    (void)ready;
    zn_core.bgr_pixel_order = size & 1;

    znBitmap b{};
    if (ZNI_DecodeImage(&b, data, size, format, "fuzz")) {
        CHECK(b.pixels != nullptr);
        CHECK(b.width == b.pixel_width && b.height == b.pixel_height);
        CHECK(ZNI_IsImageSizeAllowed(b.width, b.height));
        const size_t bytes = static_cast<size_t>(b.width) * b.height * 4;
        CHECK(__sanitizer_get_allocated_size(b.pixels) == bytes);
        CHECK((int64_t)b.width * b.height <= kPixelLimit);
        unsigned sum = 0;
        for (size_t i = 0; i < bytes; i += 61) sum += b.pixels[i];  // every part is readable
        (void)sum;
    } else {
        CHECK(b.pixels == nullptr);
    }
    ZNI_FreeImagePixels(&b);

    int w = 0, h = 0;
    if (format == ZN_IMAGE_PNG) ZNI_ReadPNGSize(data, size, "fuzz", &w, &h);
    if (format == ZN_IMAGE_JPEG) ZNI_ReadJPEGSize(data, size, "fuzz", &w, &h);
    if (format == ZN_IMAGE_TGA) ZNI_ReadTGASize(data, size, "fuzz", &w, &h);
    return 0;
}

}  // namespace fuzzimage
