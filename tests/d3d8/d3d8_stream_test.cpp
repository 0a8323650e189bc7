// The stand-in's drawing path: stage programs with and without textures, batches that mix the
// batcher's quads with other triangles, batches larger than the vertex ring, and presented
// pictures read back frame after frame.
#include "d3d8_fixture.h"

using D3D8Stream = D3D8Fixture;

namespace {

struct StageSetting {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};

}  // namespace

TEST_F(D3D8Stream, StagesReadWhiteWithoutATextureAndTheirTexelWithOne) {
    IDirect3DTexture8* texture = MakeTexture(2, 2, std::vector<uint32_t>(4, 0x00FF00FFu));
    const uint32_t vertex = 0xFF33CC66u;
    struct Case {
        const char* name;
        DWORD textured_stage;
        std::vector<StageSetting> settings;
        uint32_t without, with;  // expected pixel without and with the texture bound
    } cases[] = {
        {"modulate", 0, {{0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}}, vertex, 0xFF330066u},
        {"texel alpha replicated",
         0,
         {{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
          {0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE}},
         0xFFFFFFFFu,
         0xFF000000u},
        {"second stage",
         1,
         {{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
          {0, D3DTSS_COLORARG1, D3DTA_DIFFUSE},
          {1, D3DTSS_COLOROP, D3DTOP_MODULATE},
          {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},
          {1, D3DTSS_COLORARG2, D3DTA_CURRENT}},
         vertex,
         0xFF330066u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const StageSetting& s : c.settings)
            ASSERT_EQ(device->SetTextureStageState(s.stage, s.type, s.value), D3D_OK);
        // The same configuration switches programs as the binding comes and goes.
        for (bool bound : {false, true, false}) {
            ASSERT_EQ(device->SetTexture(c.textured_stage, bound ? texture : nullptr), D3D_OK);
            ASSERT_EQ(FillRect(0, 0, 4, 4, vertex), D3D_OK);
            EXPECT_EQ(Pixel(BackBuffer(), kWidth, 1, 1), bound ? c.with : c.without) << bound;
        }
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
    }
    texture->Release();
}

TEST_F(D3D8Stream, QuadsTrianglesAndLinesInOneBatchKeepTheirPixels) {
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    auto frame = [&]() {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
        D3D8Test_ResetCounters();
        TestVertex quads[8];
        Quad(0, 0, 4, 4, 0xFFFF0000u, quads);
        Quad(10, 0, 4, 4, 0xFF00FF00u, quads + 4);
        EXPECT_EQ(DrawQuads(quads, 2), D3D_OK);
        // A quad in another index order is drawn as listed triangles.
        TestVertex other[4];
        Quad(20, 0, 4, 4, 0xFF0000FFu, other);
        const uint16_t order[6] = {3, 2, 1, 0, 1, 2};
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, order, D3DFMT_INDEX16, other, 24),
            D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        Quad(30, 0, 4, 4, 0xFFFFFF00u, quads);
        EXPECT_EQ(DrawQuads(quads, 1), D3D_OK);
        TestVertex line[2] = {{0.0f, 10.0f, 0.0f, 0xFFFFFFFFu, 0, 0},
                              {40.0f, 10.0f, 0.0f, 0xFFFFFFFFu, 0, 0}};
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINESTRIP, 1, line, 24), D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return BackBuffer();
    };
    std::vector<uint8_t> merged = frame();
    EXPECT_EQ(D3D8Test_Counters().batches_drawn, 2);  // the triangles, then the line
    EXPECT_EQ(D3D8Test_Counters().vertices_uploaded, 18);
    const struct {
        int x, y;
        uint32_t want;
    } probes[] = {{1, 1, 0xFFFF0000u},  {11, 2, 0xFF00FF00u}, {21, 1, 0xFF0000FFu},  {23, 3, 0xFF0000FFu},
                  {31, 2, 0xFFFFFF00u}, {5, 2, kClear},       {15, 10, 0xFFFFFFFFu}, {15, 12, kClear}};
    for (const auto& p : probes) EXPECT_EQ(Pixel(merged, kWidth, p.x, p.y), p.want) << p.x << "," << p.y;
    D3D8Test_SetMerging(false);
    EXPECT_EQ(frame(), merged);
}

TEST_F(D3D8Stream, GradientQuadsShadeSmoothlyBesideQuadsOfOneColour) {
    // Corners 0 and 2 on the left, 1 and 3 on the right: a ramp from black to white.
    TestVertex ramp[4];
    Quad(10, 0, 16, 4, 0xFF000000u, ramp);
    ramp[1].color = ramp[3].color = 0xFFFFFFFFu;
    TestVertex plain[8];
    Quad(0, 0, 4, 4, 0xFFFF0000u, plain);
    Quad(30, 0, 4, 4, 0x800000FFu, plain + 4);
    auto frame = [&](bool with_plain) {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
        D3D8Test_ResetCounters();
        if (with_plain) {
            EXPECT_EQ(DrawQuads(plain, 1), D3D_OK);
        }
        EXPECT_EQ(DrawQuads(ramp, 1), D3D_OK);
        if (with_plain) {
            EXPECT_EQ(DrawQuads(plain + 4, 1), D3D_OK);
        }
        return BackBuffer();
    };
    const std::vector<uint8_t> alone = frame(false);
    const std::vector<uint8_t> mixed = frame(true);
    EXPECT_EQ(D3D8Test_Counters().batches_drawn, 1);
    for (int x = 11; x < 26; ++x) {
        EXPECT_LT(Pixel(alone, kWidth, x - 1, 2) & 0xFF, Pixel(alone, kWidth, x, 2) & 0xFF) << x;
        EXPECT_EQ(Pixel(mixed, kWidth, x, 2), Pixel(alone, kWidth, x, 2)) << x;
    }
    EXPECT_EQ(Pixel(mixed, kWidth, 1, 1), 0xFFFF0000u);
    // The plain quads alone draw the pixels they draw beside the ramp.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
    EXPECT_EQ(DrawQuads(plain, 2), D3D_OK);
    const std::vector<uint8_t> only_plain = BackBuffer();
    for (int x : {1, 31}) EXPECT_EQ(Pixel(only_plain, kWidth, x, 2), Pixel(mixed, kWidth, x, 2)) << x;
}

// Bitmaps, tinted, half transparent, scaled or off the pixel grid, and quads of one colour draw
// the same pixels whether or not a triangle shares their part of the target (the ramp below is
// drawn as triangles, and the rasteriser may take other paths where it finds only rectangles).
TEST_F(D3D8Stream, QuadsKeepTheirPixelsWhateverSharesTheirTile) {
    std::vector<uint32_t> texels(64);
    for (int i = 0; i < 64; ++i)
        texels[i] = static_cast<uint32_t>((i * 37) % 256) << 24 | static_cast<uint32_t>(i * 0x030507);
    IDirect3DTexture8* t = MakeTexture(8, 8, texels);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), D3D_OK);
    TestVertex ramp[4];
    Quad(40, 30, 16, 8, 0xFF000000u, ramp);
    ramp[1].color = ramp[3].color = 0xFFFFFFFFu;
    const struct {
        const char* name;
        DWORD filter;  // 0: no texture
        float x, y, size;
        uint32_t colour;
        bool part = false;  // the middle 4 x 4 texels, not the whole texture
    } cases[] = {
        {"texel for pixel", D3DTEXF_LINEAR, 4, 4, 8, 0xFFFFFFFFu},
        {"tinted", D3DTEXF_LINEAR, 4, 4, 8, 0x80C08040u},
        {"magnified", D3DTEXF_LINEAR, 2, 3, 20, 0xC0FFFFFFu},
        {"minified", D3DTEXF_LINEAR, 5, 5, 6, 0xFFFFFFFFu},
        {"between pixels", D3DTEXF_LINEAR, 4.3f, 4.6f, 8, 0xFFFFFFFFu},
        {"point filter, magnified", D3DTEXF_POINT, 2, 3, 16, 0xFFFFFFFFu},
        {"half transparent", D3DTEXF_LINEAR, 4, 4, 8, 0x80FFFFFFu},
        {"point filter, texel for pixel", D3DTEXF_POINT, 4, 4, 8, 0xFFFFFFFFu},
        {"part, magnified", D3DTEXF_LINEAR, 2, 3, 20, 0xFFFFFFFFu, true},
        {"part, texel for pixel", D3DTEXF_LINEAR, 4, 4, 4, 0xFFFFFFFFu, true},
        {"half transparent fill", 0, 4.3f, 4, 20, 0x80C08040u},
        {"fill", 0, 2, 3, 9, 0xFFC08040u},
    };
    // The engine's blend modes: alpha, additive, off, multiply, multiply and add.
    const DWORD blends[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                               {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                               {0, 0},
                               {D3DBLEND_DESTCOLOR, D3DBLEND_INVSRCALPHA},
                               {D3DBLEND_DESTCOLOR, D3DBLEND_SRCALPHA}};
    for (int mode = 0; mode < 5; ++mode) {
        SCOPED_TRACE("blend mode " + std::to_string(mode));
        ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, blends[mode][0] ? TRUE : FALSE), D3D_OK);
        if (blends[mode][0]) {
            ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, blends[mode][0]), D3D_OK);
            ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, blends[mode][1]), D3D_OK);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(device->SetTexture(0, c.filter ? t : nullptr), D3D_OK);
            const DWORD filter = c.filter ? c.filter : D3DTEXF_LINEAR;
            ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter), D3D_OK);
            ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, filter), D3D_OK);
            TestVertex quad[4];
            Quad(c.x, c.y, c.size, c.size, c.colour, quad);
            if (c.part)
                for (TestVertex& v : quad) {
                    v.u = 0.25f + v.u * 0.5f;
                    v.v = 0.25f + v.v * 0.5f;
                }
            auto frame = [&](bool with_ramp) {
                EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
                EXPECT_EQ(DrawQuads(quad, 1), D3D_OK);
                if (with_ramp) {
                    EXPECT_EQ(DrawQuads(ramp, 1), D3D_OK);
                }
                return BackBuffer();
            };
            const std::vector<uint8_t> alone = frame(false);
            const std::vector<uint8_t> shared = frame(true);
            int drawn = 0;
            for (int y = 0; y < 28; ++y)
                for (int x = 0; x < 28; ++x) {
                    drawn += Pixel(alone, kWidth, x, y) != kClear;
                    EXPECT_EQ(Pixel(shared, kWidth, x, y), Pixel(alone, kWidth, x, y)) << x << "," << y;
                }
            EXPECT_GT(drawn, 0);
        }
    }
    t->Release();
}

// A linearly filtered bitmap drawn texel for pixel is sampled at its nearest texel, which is
// what the filter gives there: its pixels match those of the same quad in a batch that also
// holds a magnified one (filtered linearly), under a projection with w 1 or not.
TEST_F(D3D8Stream, BitmapsDrawnTexelForPixelKeepTheirPixelsWhenSampledNearest) {
    std::vector<uint32_t> texels(64);
    for (int i = 0; i < 64; ++i)
        texels[i] =
            static_cast<uint32_t>(i % 3 ? (i * 53) % 256 : 255) << 24 | static_cast<uint32_t>(i * 0x070503);
    IDirect3DTexture8* t = MakeTexture(8, 8, texels);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
    const struct {
        const char* name;
        float x, y, size;
        bool part;  // the middle 4 x 4 texels
        float w;    // the projection's w
        int nearest;
    } cases[] = {
        {"whole texture", 3, 5, 8, false, 1.0f, 1}, {"part", 20, 7, 4, true, 1.0f, 1},
        {"w of 4.5", 3, 5, 8, false, 4.5f, 1},      {"between pixels", 3.25f, 5, 8, false, 1.0f, 0},
        {"magnified", 3, 5, 16, false, 1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetScreenProjection(kWidth, kHeight, c.w);
        TestVertex quads[8];
        Quad(c.x, c.y, c.size, c.size, 0xFFFFFFFFu, quads);
        if (c.part)
            for (int k = 0; k < 4; ++k) {
                quads[k].u = 0.25f + quads[k].u * 0.5f;
                quads[k].v = 0.25f + quads[k].v * 0.5f;
            }
        Quad(36, 20, 24, 24, 0xFFFFFFFFu, quads + 4);  // magnified 3 times
        auto frame = [&](int count) {
            EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
            D3D8Test_ResetCounters();
            EXPECT_EQ(DrawQuads(quads, count), D3D_OK);
            std::vector<uint8_t> px = BackBuffer();
            EXPECT_EQ(D3D8Test_Counters().nearest_batches, count == 1 ? c.nearest : 0);
            return px;
        };
        const std::vector<uint8_t> alone = frame(1), beside = frame(2);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                EXPECT_EQ(Pixel(alone, kWidth, x, y), Pixel(beside, kWidth, x, y)) << x << "," << y;
        if (c.size == 8 && !c.part && c.x == 3) {
            // Opaque texels show as they are.
            for (int i = 0; i < 64; i += 3) {
                EXPECT_EQ(Pixel(alone, kWidth, 3 + i % 8, 5 + i / 8), texels[i]) << i;
            }
        }
    }
    SetScreenProjection(kWidth, kHeight);
    t->Release();
}

// A batch whose corners are all opaque white skips modulating by them; its pixels are those of
// the same quad modulated, in a batch that also holds a tinted quad.
TEST_F(D3D8Stream, OpaqueWhiteCornersDrawAsIfModulated) {
    std::vector<uint32_t> texels(16);
    for (int i = 0; i < 16; ++i)
        texels[i] = static_cast<uint32_t>(i * 17) << 24 | static_cast<uint32_t>(i * 0x0B0907);
    IDirect3DTexture8* t = MakeTexture(4, 4, texels);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
    TestVertex quads[8];
    Quad(2, 2, 10, 7, 0xFFFFFFFFu, quads);  // scaled, so linear filtering blends texels
    Quad(30, 20, 10, 7, 0x80C0A060u, quads + 4);
    for (DWORD arg2 : {D3DTA_DIFFUSE, D3DTA_CURRENT}) {
        SCOPED_TRACE(arg2);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, arg2), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, arg2), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE), D3D_OK);
        auto frame = [&](const TestVertex* first, int count) {
            EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
            EXPECT_EQ(DrawQuads(first, count), D3D_OK);
            return BackBuffer();
        };
        const std::vector<uint8_t> white = frame(quads, 1), both = frame(quads, 2),
                                   tinted = frame(quads + 4, 1);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool left = x < 20;
                EXPECT_EQ(Pixel(left ? white : tinted, kWidth, x, y), Pixel(both, kWidth, x, y))
                    << x << "," << y;
            }
        // The tint shows: the tinted quad is no copy of the white one.
        EXPECT_NE(Pixel(both, kWidth, 33, 22), Pixel(both, kWidth, 5, 4));
    }
    t->Release();
}

TEST_F(D3D8Stream, FramesLargerThanTheVertexRingStayOneDraw) {
    // 40,000 one-pixel quads a frame in the batcher's 64-quad calls: more vertices than the
    // ring first holds. Each pixel ends with the colour of the last quad drawn on it.
    constexpr int kQuads = 40000;
    std::vector<TestVertex> quads(static_cast<size_t>(kQuads) * 4);
    for (int q = 0; q < kQuads; ++q) {
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(q) * 2654435761u >> 8;
        Quad(static_cast<float>(q % kWidth), static_cast<float>(q / kWidth % kHeight), 1, 1, colour,
             &quads[static_cast<size_t>(q) * 4]);
    }
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        D3D8Test_ResetCounters();
        for (int first = 0; first < kQuads; first += 64)
            ASSERT_EQ(DrawQuads(&quads[static_cast<size_t>(first) * 4], std::min(64, kQuads - first)),
                      D3D_OK);
        std::vector<uint8_t> px = BackBuffer();
        if (f > 0) {
            EXPECT_EQ(D3D8Test_Counters().batches_drawn, 1);
        }
        EXPECT_EQ(D3D8Test_Counters().vertices_uploaded, kQuads * 4);
        for (int q : {kQuads - 1, kQuads - 2, kQuads - kWidth * kHeight}) {
            const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(q) * 2654435761u >> 8;
            EXPECT_EQ(Pixel(px, kWidth, q % kWidth, q / kWidth % kHeight), colour) << q;
        }
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
}

TEST_F(D3D8Stream, EachPresentedFrameReadsBackUntilTheNext) {
    for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
        SCOPED_TRACE(colour);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(D3D8Test_ReadPresented(device, &px, &w, &h));
        EXPECT_EQ(Pixel(px, w, 5, 5), colour);
        // Drawing the next frame leaves the presented one as it was.
        ASSERT_EQ(FillRect(0, 0, kWidth, kHeight, 0xFF000000u), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
        ASSERT_TRUE(D3D8Test_ReadPresented(device, &px, &w, &h));
        EXPECT_EQ(Pixel(px, w, 5, 5), colour);
        EXPECT_EQ(Pixel(BackBuffer(), kWidth, 5, 5), kClear);
    }
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_FALSE(D3D8Test_ReadPresented(device, &px, &w, &h));
}

// After a heavy frame the rasteriser is still filling pixels when Present returns; a read of the
// presented picture waits for it, so it is that frame's picture, whole, every time: right after
// Present, and from the copy set aside once the next heavy frame is drawn.
TEST_F(D3D8Stream, PresentedPictureOfAHeavyFrameIsWhole) {
    constexpr int kQuads = 40000, kPixels = kWidth * kHeight;
    std::vector<TestVertex> quads(static_cast<size_t>(kQuads) * 4);
    auto colour = [](int frame, int q) {
        return 0xFF000000u |
               (static_cast<uint32_t>(q) * 2654435761u + static_cast<uint32_t>(frame) * 40503u) >> 8;
    };
    // Pixel p ends with the colour of the last quad drawn on it.
    auto expect_presented = [&](int frame) {
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(D3D8Test_ReadPresented(device, &px, &w, &h));
        int wrong = 0;
        for (int p = 0; p < kPixels; ++p)
            wrong += Pixel(px, kWidth, p % kWidth, p / kWidth) !=
                     colour(frame, kQuads - 1 - (kQuads - 1 - p) % kPixels);
        EXPECT_EQ(wrong, 0) << "frame " << frame;
    };
    for (int frame = 0; frame < 3; ++frame) {
        for (int q = 0; q < kQuads; ++q)
            Quad(static_cast<float>(q % kWidth), static_cast<float>(q / kWidth % kHeight), 1, 1,
                 colour(frame, q), &quads[static_cast<size_t>(q) * 4]);
        for (int first = 0; first < kQuads; first += 64)
            ASSERT_EQ(DrawQuads(&quads[static_cast<size_t>(first) * 4], std::min(64, kQuads - first)),
                      D3D_OK);
        if (frame > 0) expect_presented(frame - 1);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        expect_presented(frame);
    }
}
