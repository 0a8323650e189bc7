// Shared set-up of the image loader tests: the file-system context of tests/fs (a temporary
// game folder as res://, user:// under a temporary XDG_DATA_HOME, developer mode with popups
// recorded, the log kept), the loader's test limit and counter at their defaults, and helpers
// that write PNG and JPEG files through libpng and libjpeg and TGA files from byte tables.
// Everything runs in the test process; each case resets what it touches in SetUp.
#pragma once

#include <gtest/gtest.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_loader_testctl.h"
#include "core/core_state.h"
#include "tests/fs/vfs_fixture.h"

namespace imgtest {

using Bytes = std::vector<uint8_t>;

// A bitmap record that frees its pixels.
struct TestBitmap : znBitmap {
    TestBitmap() : znBitmap{} {}
    ~TestBitmap() { std::free(pixels); }
    TestBitmap(const TestBitmap&) = delete;
    TestBitmap& operator=(const TestBitmap&) = delete;

    // Pixel (x, y) as its four bytes in memory order.
    Bytes At(int x, int y) const {
        const uint8_t* p = pixels + (static_cast<size_t>(y) * pixel_width + x) * 4;
        return Bytes(p, p + 4);
    }
    // Gives the record w x h pixels of the given bytes (4 a pixel).
    void Set(int w, int h, const Bytes& bytes) {
        std::free(pixels);
        pixels = static_cast<uint8_t*>(std::malloc(bytes.size()));
        std::memcpy(pixels, bytes.data(), bytes.size());
        width = pixel_width = w;
        height = pixel_height = h;
    }
};

// A PNG in memory: colour type, bit depth, rows of raw samples, optional palette and tRNS.
struct PngSpec {
    int width = 1;
    int height = 1;
    int colour_type = PNG_COLOR_TYPE_RGBA;
    int bit_depth = 8;
    bool interlaced = false;
    Bytes samples;  // packed rows as libpng expects them
    std::vector<png_color> palette;
    Bytes trans;       // palette alphas
    double gamma = 0;  // gAMA when above 0
};

inline void PngWriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline Bytes EncodePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng failed writing the test image";
        return {};
    }
    png_set_write_fn(png, &out, PngWriteToVector, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), (int)spec.palette.size());
    if (!spec.trans.empty()) png_set_tRNS(png, info, spec.trans.data(), (int)spec.trans.size(), nullptr);
    if (spec.gamma > 0) png_set_gAMA(png, info, spec.gamma);
    png_write_info(png, info);
    const size_t row_bytes = spec.samples.size() / spec.height;
    std::vector<png_bytep> rows;
    for (int y = 0; y < spec.height; ++y)
        rows.push_back(const_cast<png_bytep>(spec.samples.data() + y * row_bytes));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A baseline JPEG in memory from packed samples (3 components RGB, 1 grey, 4 CMYK).
inline Bytes EncodeJpeg(int w, int h, int components, const Bytes& samples, int quality = 100) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * w * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// An 18-byte TGA header followed by the given body.
inline Bytes Tga(int type, int width, int height, int bits, int descriptor, const Bytes& body,
                 int id_length = 0, int colour_map = 0) {
    Bytes out = {(uint8_t)id_length,
                 (uint8_t)colour_map,
                 (uint8_t)type,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 (uint8_t)(width & 0xFF),
                 (uint8_t)(width >> 8),
                 (uint8_t)(height & 0xFF),
                 (uint8_t)(height >> 8),
                 (uint8_t)bits,
                 (uint8_t)descriptor};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

class Images : public zntest::Vfs {
   protected:
    void SetUp() override {
        zntest::Vfs::SetUp();
        ImageLoaderTest_Reset();
        ZNI_CreateImageLoader();
        zn_core.bgr_pixel_order = 1;
    }
    void TearDown() override {
        ImageLoaderTest_Reset();
        zntest::Vfs::TearDown();
    }

    // Writes the bytes as res://<name> and loads them into b.
    bool Load(TestBitmap& b, const std::string& name, const Bytes& bytes) {
        WriteRes(name, Str(bytes));
        return zn_core.image_loader->LoadImage(&b, ("res://" + name).c_str());
    }
};

}  // namespace imgtest
