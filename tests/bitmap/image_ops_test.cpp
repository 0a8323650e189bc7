// Pixel operations: clamped reads, bleeding, bilinear and area samples, resizing. Pure
// functions over test-built records, plus developer popups through tests/bitmap/image_fixture.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/bitmap/image_fixture.h"
#include "tests/fixtures/resize_reference.h"

using namespace imgtest;

namespace {

// Packs four bytes into one word with b0 in the low byte and alpha in the high byte, the form the
// expectations compare against the read and sample results; Px(10, 20, 30, 200) is 0xC81E140A.
uint32_t Px(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t a) {
    return b0 | b1 << 8 | b2 << 16 | (uint32_t)a << 24;
}

// Concatenates count copies of one pixel's bytes; a count of zero or less gives an empty buffer.
Bytes Repeat(int count, const Bytes& pixel) {
    Bytes out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

}  // namespace

TEST(ImageOps, ClampedReadsAndBilinearSamples) {
    TestBitmap bw;
    // Two opaque pixels in one row, black then white.
    bw.Set(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    // Halfway between the two pixels the expected colour is the mid grey 127 in every colour byte,
    // with alpha staying 255.
    EXPECT_EQ(ZNI_SampleBilinear(&bw, 0.25, 0), Px(127, 127, 127, 255));
    EXPECT_EQ(ZNI_SampleBilinear(&bw, 0, 0), Px(0, 0, 0, 255));

    TestBitmap one;
    one.Set(1, 1, {10, 20, 30, 200});
    // read is the expected ZNI_ReadPixelClamped result at (x, y), and sample is the expected
    // ZNI_SampleBilinear result at (u, v). The rows expect out-of-range positions to keep the only
    // pixel's colour. Without has-alpha they also keep its alpha of 200, but with has-alpha (x 1,
    // y -1, u 1 or v 1) they read alpha 0.
    struct Case {
        bool has_alpha;
        int x, y;
        double u, v;
        uint32_t read, sample;
    } cases[] = {
        {false, 0, 0, 0.0, 0.0, Px(10, 20, 30, 200), Px(10, 20, 30, 200)},
        {false, -3, 5, 1.0, 1.0, Px(10, 20, 30, 200), Px(10, 20, 30, 200)},
        {true, 0, 0, 0.0, 0.0, Px(10, 20, 30, 200), Px(10, 20, 30, 200)},
        {true, 1, 0, 1.0, 0.0, Px(10, 20, 30, 0), Px(10, 20, 30, 0)},
        {true, 0, -1, 0.0, 1.0, Px(10, 20, 30, 0), Px(10, 20, 30, 0)},
    };
    for (const Case& c : cases) {
        // The single record is shared by every row, so the flag is set again on each pass.
        one.flags = c.has_alpha ? ZN_BITMAP_HAS_ALPHA : 0;
        EXPECT_EQ(ZNI_ReadPixelClamped(&one, c.x, c.y), c.read)
            << c.x << "," << c.y << " alpha " << c.has_alpha;
        EXPECT_EQ(ZNI_SampleBilinear(&one, c.u, c.v), c.sample)
            << c.u << "," << c.v << " alpha " << c.has_alpha;
    }
    // Undefined positions read something inside the image instead of overflowing.
    one.flags = 0;
    // With flags 0, a NaN u and an infinite v still return the single pixel unchanged.
    EXPECT_EQ(ZNI_SampleBilinear(&one, NAN, INFINITY), Px(10, 20, 30, 200));
    // A NaN position in the area sampler gives all-zero bytes.
    EXPECT_EQ(ZNI_SampleArea(&one, NAN, 0, 1, 1), 0u);
}

TEST(ImageOps, BleedRecoloursTransparentNeighboursOnly) {
    TestBitmap b;
    // A 3 x 3 image of transparent near-black pixels. Byte offset 16 is pixel index 4, which is
    // (1, 1) in a row of 3, so the opaque colour lands in the centre.
    Bytes pixels = Repeat(9, {1, 1, 1, 0});
    const Bytes centre = {50, 60, 70, 255};
    std::copy(centre.begin(), centre.end(), pixels.begin() + 16);
    b.Set(3, 3, pixels);
    EXPECT_EQ(ZNI_BleedTransparentPixels(&b), 0);  // without has-alpha nothing happens
    b.flags = ZN_BITMAP_HAS_ALPHA;
    // Only the four pixels beside the opaque centre take its colour. The diagonal corners do not,
    // so the count is 4 rather than 8.
    EXPECT_EQ(ZNI_BleedTransparentPixels(&b), 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            // True for (1, 0), (0, 1), (2, 1) and (1, 2), where exactly one coordinate is 1.
            const bool edge_centre = (x == 1) != (y == 1);
            // Bled pixels take the colour but keep alpha 0, so drawing them still shows nothing.
            const Bytes want = x == 1 && y == 1 ? centre
                               : edge_centre    ? Bytes{50, 60, 70, 0}
                                                : Bytes{1, 1, 1, 0};
            EXPECT_EQ(b.At(x, y), want) << x << "," << y;
        }
    // The next call spreads one pixel further: the corners take an edge centre's colour.
    EXPECT_EQ(ZNI_BleedTransparentPixels(&b),
              0);  // edge centres have alpha 0: nothing opaque next to corners
}

TEST(ImageOps, AreaSampleAveragesOpaqueColourAndAllAlpha) {
    TestBitmap b;
    // The second pixel is fully transparent. Its zero colour must not pull the average down, while
    // its zero alpha does: (255 + 0) / 2 gives 127.
    b.Set(2, 1, {200, 100, 50, 255, 0, 0, 0, 0});
    // Two samples, one opaque: colour from the opaque one alone, alpha over both.
    EXPECT_EQ(ZNI_SampleArea(&b, 0, 0, 1, 0), Px(200, 100, 50, 127));
    TestBitmap clear;
    // Both pixels are transparent, so no colour counts. The result is all zero even though one
    // pixel holds (200, 100, 50).
    clear.Set(2, 1, {200, 100, 50, 0, 9, 9, 9, 0});
    EXPECT_EQ(ZNI_SampleArea(&clear, 0, 0, 1, 0), Px(0, 0, 0, 0));
}

TEST_F(Images, ResizeChoosesAreaOrBilinearByScale) {
    // Alternating black and white columns: the area path averages them to grey, the bilinear
    // path keeps stripes.
    struct Case {
        // Square source and target sizes; area says which path the stripes should reveal.
        int source, target;
        bool area;
    } cases[] = {{100, 66, true}, {100, 67, false}, {150, 100, false}};
    for (const Case& c : cases) {
        TestBitmap source, target;
        Bytes pixels;
        for (int y = 0; y < c.source; ++y)
            for (int x = 0; x < c.source; ++x) {
                // Even columns are black and odd columns white, all opaque.
                const uint8_t v = x % 2 ? 255 : 0;
                pixels.insert(pixels.end(), {v, v, v, 255});
            }
        source.Set(c.source, c.source, pixels);
        ASSERT_TRUE(ZNI_CreateImageResized(&source, &target, c.target, c.target));
        ASSERT_EQ(target.pixel_width, c.target);
        EXPECT_EQ(target.width, c.target);
        EXPECT_EQ(target.height, c.target);
        int lo = 255, hi = 0;
        for (int x = 0; x < c.target - 2; ++x) {  // the last columns read the clamped edge
            // Byte 0 of each pixel in row 5 is enough, since the three colour bytes are equal.
            lo = std::min<int>(lo, target.At(x, 5)[0]);
            hi = std::max<int>(hi, target.At(x, 5)[0]);
            EXPECT_EQ(target.At(x, 5)[3], 255);
        }
        if (c.area) {
            // The area path must land within one step of 127.5 everywhere.
            EXPECT_GE(lo, 126) << c.target;
            EXPECT_LE(hi, 128) << c.target;
        } else {
            // Bilinear must keep a dark value below 100 and a bright value above 155 somewhere in
            // the row.
            EXPECT_LT(lo, 100) << c.target;
            EXPECT_GT(hi, 155) << c.target;
        }
    }
}

TEST_F(Images, ResizeRefusals) {
    TestBitmap source, target;
    source.Set(2, 2, Repeat(4, {1, 2, 3, 4}));
    target.Set(1, 1, {9, 9, 9, 9});
    // The target's buffer pointer, so the checks below can show that refused calls leave it alone.
    uint8_t* const kept = target.pixels;
    // Each refused size is tried as the width and then as the height.
    for (int size : {0, 65535, -1}) {
        EXPECT_FALSE(ZNI_CreateImageResized(&source, &target, size, 4)) << size;
        EXPECT_FALSE(ZNI_CreateImageResized(&source, &target, 4, size)) << size;
    }
    // A limit of 15 refuses a 4 x 4 target, which needs 16 pixels.
    ImageLoaderTest_SetPixelLimit(15);
    EXPECT_FALSE(ZNI_CreateImageResized(&source, &target, 4, 4));
    EXPECT_EQ(target.pixels, kept);
    EXPECT_EQ(target.pixel_width, 1);
    // Bad sizes and the pixel limit are refused without any popup; only the null and empty inputs
    // below raise one.
    EXPECT_TRUE(Popups().empty());

    EXPECT_FALSE(ZNI_CreateImageResized(&source, nullptr, 4, 4));
    EXPECT_FALSE(ZNI_CreateImageResized(nullptr, &target, 4, 4));
    TestBitmap empty;
    EXPECT_FALSE(ZNI_CreateImageResized(&empty, &target, 4, 4));
    char name[] = "hero";
    // The name appears in the popup text. It is cleared again so the record doesn't keep a pointer
    // to this local array.
    empty.name = name;
    EXPECT_FALSE(ZNI_CreateImageResized(&empty, &target, 4, 4));
    empty.name = nullptr;
    // Popups arrive in call order, and a record with no name prints '(null)'.
    EXPECT_EQ(Popups(), (std::vector<std::string>{"ZNI_CreateImageResized bm_target is null.",
                                                  "ZNI_CreateImageResized bm_source is null.",
                                                  "ZNI_CreateImageResized bm_source '(null)' has no pixels.",
                                                  "ZNI_CreateImageResized bm_source 'hero' has no pixels."}));
    EXPECT_EQ(target.pixels, kept);
}

TEST_F(Images, ResizeKeepsAlphaAndBleedsBothImages) {
    // An opaque pixel in a transparent 4 x 4 image, copied at the same size and scaled up.
    Bytes pixels = Repeat(16, {0, 0, 0, 0});
    const Bytes red = {0, 0, 255, 255};
    // (1 * 4 + 1) * 4 is byte 20, which is pixel (1, 1) of the 4-wide image.
    std::copy(red.begin(), red.end(), pixels.begin() + (1 * 4 + 1) * 4);
    // 4 copies the image at its own size, and 6 scales it up.
    for (int size : {4, 6}) {
        TestBitmap source, target;
        source.Set(4, 4, pixels);
        source.flags = ZN_BITMAP_HAS_ALPHA;
        ASSERT_TRUE(ZNI_CreateImageResized(&source, &target, size, size));
        EXPECT_TRUE(target.flags & ZN_BITMAP_HAS_ALPHA);
        // (1, 0) sits just above the red pixel. After the resize it holds red with alpha 0, so the
        // resize bled the source in place.
        EXPECT_EQ(source.At(1, 0), (Bytes{0, 0, 255, 0})) << "the source was bled";
        int opaque = 0;
        // Counts target pixels with any alpha.
        for (int i = 0; i < size * size; ++i) opaque += target.pixels[i * 4 + 3] > 0;
        // Bleeding is idempotent: a target that was bled has nothing left to change.
        EXPECT_EQ(ZNI_BleedTransparentPixels(&target), 0) << size;
        EXPECT_GT(opaque, 0) << size;
        if (size == 4) {
            // At the same size, all 4 * 4 * 4 = 64 target bytes equal the already bled source.
            EXPECT_EQ(Bytes(target.pixels, target.pixels + 64), Bytes(source.pixels, source.pixels + 64));
        }
    }
}

TEST_F(Images, ResizeMatchesThePlainLoopToTheBit) {
    struct Case {
        int sw, sh, w, h;
    } cases[] = {
        {7, 5, 19, 13},                                      // up, bilinear
        {100, 100, 67, 67},                                  // down by 1.49, bilinear
        {100, 100, 66, 66},                                  // down by 1.52, area
        {300, 40, 100, 40},                                  // area along x only
        {40, 300, 41, 100},                                  // area along y only, x slightly up
        {1000, 3, 7, 9},                                     // area along x, y up
        {64, 64, 5, 3},                                      // many samples a pixel
        {10, 10, 1, 1},     {1, 1, 3, 2}, {33, 17, 33, 17},  // same size: a copy
    };
    // Xorshift with a fixed nonzero seed, so every run builds the same noise.
    uint32_t seed = 2463534242u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (const Case& c : cases) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.w) +
                         "x" + std::to_string(c.h) + (alpha ? " with alpha" : ""));
            // Noise, a quarter of it transparent, so the bleeds and the opaque averages count.
            Bytes pixels;
            // When r % 4 is 0 the alpha is 0. Otherwise it is the top byte with bit 0 set, so it
            // is never 0: a top byte of 0 becomes 1.
            for (int i = 0; i < c.sw * c.sh; ++i) {
                const uint32_t r = next();
                pixels.insert(pixels.end(),
                              {static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8),
                               static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r % 4 ? r >> 24 | 1 : 0)});
            }
            zntest::RefImage reference{pixels, c.sw, c.sh, alpha};
            TestBitmap source, target;
            source.Set(c.sw, c.sh, pixels);
            source.flags = alpha ? ZN_BITMAP_HAS_ALPHA : 0;
            ASSERT_TRUE(ZNI_CreateImageResized(&source, &target, c.w, c.h));
            const zntest::RefImage want = zntest::RefResize(reference, c.w, c.h);
            // The source must end up matching reference.pixels after RefResize, so the resize has
            // to bleed the source exactly as the plain loop does.
            EXPECT_EQ(Bytes(source.pixels, source.pixels + pixels.size()), reference.pixels)
                << "source bleed";
            // Sizes are asserted first because the byte comparison reads want.pixels.size() bytes
            // from target.pixels.
            ASSERT_EQ(target.pixel_width, c.w);
            ASSERT_EQ(target.pixel_height, c.h);
            EXPECT_EQ(Bytes(target.pixels, target.pixels + want.pixels.size()), want.pixels);
        }
    }
}
