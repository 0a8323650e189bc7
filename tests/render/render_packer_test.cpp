// The bitmap texture packer: padding decisions, texture sizes, rectangles and border texels,
// also as uploaded into a real texture of the Direct3D 8 renderer.
#include "render/render_packer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "render_fixture.h"

namespace {

// One row of the packing table: the bitmap's name, size, alpha flag and requested pad mode,
// followed by the texture size, the mode the packer settles on and the texel rectangle it stores
// in the bitmap's hw fields.
struct PackCase {
    const char* name;
    int w, h;
    bool alpha;
    int mode;
    int texture_w, texture_h;
    int final_mode;
    float u_min, v_min, u_max, v_max;
};

}  // namespace

// Worked rows: 100x50 with a one-texel border needs 102x52, so the texture is 128x64 and the image
// starts one texel in, u from 1/128 to 101/128. Without alpha the transparent request becomes
// ZN_PAD_EXPAND with the same rectangle. An exact 64x64 gets no border, and a name under
// data/textures/ also turns padding off. At 1023 wide the border would not fit 1024, so only that
// axis goes unpadded. A null name is handled like "a".
TEST(RenderPacker, SizesModesAndRectangles) {
    const PackCase cases[] = {
        {"a", 100, 50, true, ZN_PAD_TRANSPARENT, 128, 64, ZN_PAD_TRANSPARENT, 1 / 128.f, 1 / 64.f,
         101 / 128.f, 51 / 64.f},
        {"a", 100, 50, false, ZN_PAD_TRANSPARENT, 128, 64, ZN_PAD_EXPAND, 1 / 128.f, 1 / 64.f, 101 / 128.f,
         51 / 64.f},
        {"a", 64, 64, true, ZN_PAD_TRANSPARENT, 64, 64, ZN_NO_PADDING, 0, 0, 1, 1},
        {"data/textures/x", 100, 50, true, ZN_PAD_TRANSPARENT, 128, 64, ZN_NO_PADDING, 0, 0, 100 / 128.f,
         50 / 64.f},
        {"a", 1023, 10, true, ZN_PAD_TRANSPARENT, 1024, 16, ZN_PAD_TRANSPARENT, 0, 1 / 16.f, 1023 / 1024.f,
         11 / 16.f},
        {"a", 2048, 100, true, ZN_PAD_TRANSPARENT, 2048, 128, ZN_PAD_TRANSPARENT, 0, 1 / 128.f, 1,
         101 / 128.f},
        // Glyphs and other records may have no name.
        {nullptr, 100, 50, true, ZN_PAD_TRANSPARENT, 128, 64, ZN_PAD_TRANSPARENT, 1 / 128.f, 1 / 64.f,
         101 / 128.f, 51 / 64.f},
    };
    for (const PackCase& c : cases) {
        znBitmap b = {};
        b.name = const_cast<char*>(c.name);
        b.width = b.pixel_width = c.w;
        b.height = b.pixel_height = c.h;
        b.flags = c.alpha ? ZN_BITMAP_HAS_ALPHA : 0;
        b.pack_mode = static_cast<uint16_t>(c.mode);
        // The 0xAB fill gives BeginPacking real pixel memory, though no destination is passed to
        // PackPixels below.
        std::vector<uint8_t> pixels(static_cast<size_t>(c.w) * c.h * 4, 0xAB);
        b.pixels = pixels.data();
        BitmapTexturePacker packer;
        BitmapPacker::BeginPacking(&b, &packer);
        EXPECT_EQ(packer.target_width, c.texture_w) << c.w << "x" << c.h;
        EXPECT_EQ(packer.target_height, c.texture_h) << c.w << "x" << c.h;
        // A null destination with zero pitch must copy nothing and must not crash; the rectangle
        // is still checked once EndPacking returns.
        BitmapPacker::PackPixels(nullptr, 0, &packer);
        BitmapPacker::EndPacking(&packer);
        EXPECT_EQ(b.pack_mode, c.final_mode) << c.w << "x" << c.h;
        EXPECT_EQ(b.hw.texture_width, c.texture_w);
        EXPECT_FLOAT_EQ(b.hw.u_min, c.u_min);
        EXPECT_FLOAT_EQ(b.hw.v_min, c.v_min);
        EXPECT_FLOAT_EQ(b.hw.u_max, c.u_max);
        EXPECT_FLOAT_EQ(b.hw.v_max, c.v_max);
    }
}

TEST(RenderPacker, BorderRepeatsEdgesAndTransparentModeClearsItsAlpha) {
    // The 3x2 image plus its border is 5x4, rounded up to an 8x4 texture. Each border texel copies
    // its nearest edge pixel, corners included. In ZN_PAD_TRANSPARENT mode that copy keeps its
    // colour but gets alpha 0, while interior texels keep alpha 0xFF.
    for (int mode : {ZN_PAD_EXPAND, ZN_PAD_TRANSPARENT}) {
        // 3 x 2 pixels whose words are 0xA0 | index, alpha 0xFF.
        znBitmap b = {};
        b.name = const_cast<char*>("edges");
        b.width = b.pixel_width = 3;
        b.height = b.pixel_height = 2;
        b.flags = ZN_BITMAP_HAS_ALPHA;
        b.pack_mode = static_cast<uint16_t>(mode);
        uint32_t pixels[6];
        for (uint32_t i = 0; i < 6; ++i) pixels[i] = 0xFF0000A0u | i;
        b.pixels = reinterpret_cast<uint8_t*>(pixels);
        BitmapTexturePacker packer;
        BitmapPacker::BeginPacking(&b, &packer);
        ASSERT_EQ(packer.target_width, 8);
        ASSERT_EQ(packer.target_height, 4);
        // A locked texture with a wider pitch than its rows.
        const int pitch = 8 * 4 + 16;
        std::vector<uint8_t> texture(static_cast<size_t>(pitch) * 4, 0);
        // Rows are written pitch bytes apart, 48 here against 32 bytes of texels, so a packer that
        // assumed tight rows would put row 1 in the wrong place.
        BitmapPacker::PackPixels(texture.data(), pitch, &packer);
        BitmapPacker::EndPacking(&packer);
        auto at = [&](int x, int y) {
            uint32_t v;
            std::memcpy(&v, &texture[static_cast<size_t>(y) * pitch + x * 4], 4);
            return v;
        };
        const uint32_t alpha = mode == ZN_PAD_TRANSPARENT ? 0x00000000u : 0xFF000000u;
        const uint32_t expected[4][5] = {
            {alpha | 0xA0, alpha | 0xA0, alpha | 0xA1, alpha | 0xA2, alpha | 0xA2},
            {alpha | 0xA0, 0xFF0000A0u, 0xFF0000A1u, 0xFF0000A2u, alpha | 0xA2},
            {alpha | 0xA3, 0xFF0000A3u, 0xFF0000A4u, 0xFF0000A5u, alpha | 0xA5},
            {alpha | 0xA3, alpha | 0xA3, alpha | 0xA4, alpha | 0xA5, alpha | 0xA5},
        };
        // Only columns 0 to 4 are compared; the three texels right of the border are not checked.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(at(x, y), expected[y][x]) << "mode " << mode << " " << x << "," << y;
    }
}

// The same packer object is reused after a null bitmap. BeginPacking, PackPixels and EndPacking on
// nullptr must all return quietly, and the next BeginPacking must start afresh.
TEST(RenderPacker, NullBitmapAndMissingPixelsAreSurvived) {
    BitmapTexturePacker packer;
    BitmapPacker::BeginPacking(nullptr, &packer);
    BitmapPacker::PackPixels(nullptr, 0, &packer);
    BitmapPacker::EndPacking(&packer);

    znBitmap b = {};
    b.name = const_cast<char*>("empty");
    b.width = 10;
    b.height = 6;
    BitmapPacker::BeginPacking(&b, &packer);  // pixel size taken from the drawing size
    EXPECT_EQ(b.pixel_width, 10);
    // 10x6 plus a border rounds up to 16x8, so this buffer holds exactly one texture. With no
    // pixels the 0x55 fill must survive, and the texture width is still recorded.
    std::vector<uint8_t> texture(16 * 8 * 4, 0x55);
    BitmapPacker::PackPixels(texture.data(), 16 * 4, &packer);
    BitmapPacker::EndPacking(&packer);
    EXPECT_EQ(texture[0], 0x55) << "nothing copied";
    EXPECT_EQ(b.hw.texture_width, 16);
}

using PackerTexture = RendererFixture;

// The same border rule is run through UploadBitmap into a real device texture. Read back with
// TargetPixels, the border words carry the edge colour with alpha 0 and the interior keeps 0xFF.
TEST_F(PackerTexture, TransparentBorderHasAlphaZeroInTheUploadedTexture) {
    Start();
    std::vector<uint32_t> argb(6);
    for (uint32_t i = 0; i < 6; ++i) argb[i] = 0xFF0000A0u | i;
    znBitmap* b = NewPoolBitmap("edges", 3, 2);
    std::memcpy(b->pixels, argb.data(), argb.size() * 4);
    b->flags = ZN_BITMAP_HAS_ALPHA;
    b->pack_mode = ZN_PAD_TRANSPARENT;
    ASSERT_TRUE(renderer->UploadBitmap(b));
    ASSERT_EQ(b->hw.texture_width, 8);
    const std::vector<uint8_t> texels = TargetPixels(b);
    const uint32_t expected[4][5] = {
        {0xA0, 0xA0, 0xA1, 0xA2, 0xA2},
        {0xA0, 0xFF0000A0u, 0xFF0000A1u, 0xFF0000A2u, 0xA2},
        {0xA3, 0xFF0000A3u, 0xFF0000A4u, 0xFF0000A5u, 0xA5},
        {0xA3, 0xA3, 0xA4, 0xA5, 0xA5},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(texels, 8, x, y), expected[y][x]) << x << "," << y;
}
