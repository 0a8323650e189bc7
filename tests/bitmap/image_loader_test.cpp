// The image loader's allocator, size limit, dispatch by extension and saving, in the test
// process (tests/bitmap/image_fixture.h resets what each case touches).
#include <gtest/gtest.h>

#include "tests/bitmap/image_fixture.h"

using namespace imgtest;

TEST(ImageLimit, SidesAndArea) {
    ImageLoaderTest_Reset();
    struct Case {
        int64_t w, h;
        bool allowed;
    } cases[] = {{1, 1, true},   {65535, 1, true},     {65536, 1, false},     {0, 5, false},
                 {5, -1, false}, {16384, 16384, true}, {16385, 16384, false}, {65535, 65535, false}};
    for (const Case& c : cases) EXPECT_EQ(ZNI_IsImageSizeAllowed(c.w, c.h), c.allowed) << c.w << "x" << c.h;
    ImageLoaderTest_SetPixelLimit(100);
    EXPECT_TRUE(ZNI_IsImageSizeAllowed(10, 10));
    EXPECT_FALSE(ZNI_IsImageSizeAllowed(10, 11));
    ImageLoaderTest_Reset();
}

TEST_F(Images, AllocateImagePixelsRefusesWeirdSizesAndReplacesOldPixels) {
    struct Case {
        int w, h;
        bool pixels;
    } cases[] = {{0, 4, false}, {65536, 4, false}, {4, -3, false}, {3, 2, true}, {65535, 1, true}};
    for (const Case& c : cases) {
        ResetPopups();
        TestBitmap b;
        ZNI_AllocateImagePixels(&b, c.w, c.h);
        EXPECT_EQ(b.pixels != nullptr, c.pixels) << c.w << "x" << c.h;
        EXPECT_EQ(PopupContains("AllocateImagePixels dimensions (" + std::to_string(c.w) +
                                std::to_string(c.h) + ") seem weird."),
                  !c.pixels);
        if (c.pixels) {
            EXPECT_EQ(b.width, c.w);
            EXPECT_EQ(b.pixel_width, c.w);
            EXPECT_EQ(b.height, c.h);
            EXPECT_EQ(b.pixel_height, c.h);
            EXPECT_EQ(b.At(c.w - 1, c.h - 1), Bytes(4, 0));  // zero-filled
        }
    }
    // Existing pixels are freed first, with their popup; a refused size leaves none.
    TestBitmap b;
    ZNI_AllocateImagePixels(&b, 2, 2);
    ZNI_AllocateImagePixels(&b, 0, 2);
    EXPECT_TRUE(PopupContains("bitmap already has pixels allocated!"));
    EXPECT_EQ(b.pixels, nullptr);
    // Past the area limit: no block taken.
    ImageLoaderTest_SetPixelLimit(15);
    const int before = ImageLoaderTest_AllocatedBlocks();
    ZNI_AllocateImagePixels(&b, 4, 4);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(ImageLoaderTest_AllocatedBlocks(), before);
    ZNI_FreeImagePixels(nullptr);
    EXPECT_EQ(CountLinesContaining("ImageLoader trying to free null bitmap."), 1);
}

TEST_F(Images, NullArgumentsAndMissingFiles) {
    TestBitmap b;
    EXPECT_TRUE(zn_core.image_loader->LoadImage(nullptr, "res://a.png"));
    EXPECT_TRUE(zn_core.image_loader->LoadImage(&b, nullptr));
    EXPECT_TRUE(zn_core.image_loader->GetImageDimensions(nullptr, "res://a.png"));
    EXPECT_FALSE(zn_core.image_loader->LoadImage(&b, "res://missing.png"));
    EXPECT_FALSE(zn_core.image_loader->SaveImage(nullptr, "res://a.png", 90));
    EXPECT_FALSE(zn_core.image_loader->SaveImage(&b, nullptr, 90));
    EXPECT_EQ(b.pixels, nullptr);
}
