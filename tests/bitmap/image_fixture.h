// Shared set-up of the image loader tests: the file-system context of tests/fs (a temporary
// game folder as res://, user:// under a temporary XDG_DATA_HOME, developer mode with popups
// recorded, the log kept), the loader's test limit and counter at their defaults, and helpers
// and the image writers of tests/fixtures/image_writers.h.
// Everything runs in the test process; each case resets what it touches in SetUp.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_loader_testctl.h"
#include "core/core_state.h"
#include "tests/fixtures/image_writers.h"
#include "tests/fs/vfs_fixture.h"

namespace imgtest {

using namespace zntest::images;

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
