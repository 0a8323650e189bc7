// Quads that reach past the viewport: where they may be cut to it before the rasteriser sees
// them, they draw exactly the pixels they draw uncut.
#include "d3d8_fixture.h"

using D3D8Cut = D3D8Fixture;

namespace {

enum class Kind { kFill, kBitmap, kGradient, kMagnified };

}  // namespace

// Each case draws quads across every edge and corner of the viewport (the whole target, or a
// part of it, under a projection with w 1 or not), some wholly outside, once cut and once not,
// and finds the same pixels.
TEST_F(D3D8Cut, QuadsReachingPastTheViewportKeepTheirPixels) {
    std::vector<uint32_t> texels(64);
    for (int i = 0; i < 64; ++i)
        texels[i] = static_cast<uint32_t>(64 + (i * 37) % 192) << 24 | static_cast<uint32_t>(i * 0x030507);
    IDirect3DTexture8* t = MakeTexture(8, 8, texels);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR), D3D_OK);
    const D3DVIEWPORT8 whole = {0, 0, kWidth, kHeight, 0.0f, 1.0f}, part = {10, 6, 30, 20, 0.0f, 1.0f};
    const struct {
        const char* name;
        Kind kind;
        D3DVIEWPORT8 viewport;
        float offset;  // added to every position: edges off the pixel grid
        float w;       // the projection's w
        bool cut;      // whether any quad is cut
    } cases[] = {
        {"fills", Kind::kFill, whole, 0.0f, 1.0f, true},
        {"fills off the grid", Kind::kFill, whole, 0.3f, 1.0f, true},
        {"fills in a part", Kind::kFill, part, 0.7f, 1.0f, true},
        {"bitmaps", Kind::kBitmap, whole, 0.0f, 1.0f, true},
        {"bitmaps in a part", Kind::kBitmap, part, 0.0f, 1.0f, true},
        {"bitmaps, w of 4.5", Kind::kBitmap, whole, 0.0f, 4.5f, true},
        {"bitmaps off the grid", Kind::kBitmap, whole, 0.5f, 1.0f, false},
        {"gradients", Kind::kGradient, whole, 0.0f, 1.0f, false},
        {"magnified bitmaps", Kind::kMagnified, whole, 0.0f, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device->SetViewport(&c.viewport), D3D_OK);
        SetScreenProjection(static_cast<int>(c.viewport.Width), static_cast<int>(c.viewport.Height), c.w);
        const float vw = static_cast<float>(c.viewport.Width), vh = static_cast<float>(c.viewport.Height);
        const bool textured = c.kind == Kind::kBitmap || c.kind == Kind::kMagnified;
        ASSERT_EQ(device->SetTexture(0, textured ? t : nullptr), D3D_OK);
        const float size = c.kind == Kind::kMagnified ? 16.0f : 8.0f;
        // Across the left, right, top and bottom edges, two corners, all four sides at once
        // (mirrored), just short of the first pixel centre, and wholly outside.
        const float spots[][4] = {
            {-3, 5, size, size},           {vw - 5, 9, size, size},       {7, -6, size, size},
            {12, vh - 2, size, size},      {-4, -4, size, size},          {vw - 6, vh - 6, size, size},
            {vw + 2, -2, -vw - 4, vh + 4}, {-size + 0.4f, 3, size, size}, {vw + 1, 2, size, size},
        };
        std::vector<TestVertex> quads;
        for (const auto& s : spots) {
            TestVertex q[4];
            Quad(s[0] + c.offset, s[1] + c.offset, s[2], s[3], 0xC0FFD080u, q);
            if (s[2] < 0) q[0].color = q[1].color = q[2].color = q[3].color = 0x40FF00FFu;
            if (c.kind == Kind::kGradient) q[1].color = q[3].color = 0x8020A0FFu;
            quads.insert(quads.end(), q, q + 4);
        }
        auto frame = [&](bool cutting) {
            D3D8Test_SetQuadCutting(cutting);
            EXPECT_EQ(device->SetViewport(&whole), D3D_OK);
            EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
            EXPECT_EQ(device->SetViewport(&c.viewport), D3D_OK);
            D3D8Test_ResetCounters();
            EXPECT_EQ(DrawQuads(quads.data(), static_cast<int>(quads.size() / 4)), D3D_OK);
            return BackBuffer();
        };
        const std::vector<uint8_t> uncut = frame(false);
        EXPECT_EQ(D3D8Test_Counters().quads_cut, 0);
        const std::vector<uint8_t> cut = frame(true);
        EXPECT_EQ(D3D8Test_Counters().quads_cut > 0, c.cut);
        EXPECT_EQ(D3D8Test_Counters().quads_dropped > 0, c.cut);
        int drawn = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                drawn += Pixel(uncut, kWidth, x, y) != kClear;
                ASSERT_EQ(Pixel(cut, kWidth, x, y), Pixel(uncut, kWidth, x, y)) << x << "," << y;
            }
        EXPECT_GT(drawn, 0);
    }
    ASSERT_EQ(device->SetViewport(&whole), D3D_OK);
    SetScreenProjection(kWidth, kHeight);
    t->Release();
}
