// Pixels produced by the Direct3D 8 stand-in: clears, pixel centres, texels, targets,
// culling, viewport clipping, blending and the DOT3 stage.
#include "d3d8_fixture.h"

using D3D8Pixels = D3D8Fixture;

TEST_F(D3D8Pixels, ClearIsPresentedAsBgra) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF7F00u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(D3D8Test_ReadPresented(device, &px, &w, &h));
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    EXPECT_EQ(px[0], 0x00);
    EXPECT_EQ(px[1], 0x7F);
    EXPECT_EQ(px[2], 0xFF);
    // A later draw does not change what was presented.
    ASSERT_EQ(FillRect(0, 0, kWidth, kHeight, 0xFF000000u), D3D_OK);
    ASSERT_TRUE(D3D8Test_ReadPresented(device, &px, &w, &h));
    EXPECT_EQ(px[2], 0xFF);
}

// FillRect(10, 20, 4, 3) must light columns 10 to 13 and rows 20 to 22 and nothing else. The scan
// from (8, 18) to (15, 24) also covers a border of two pixels on the left and top and one or two
// on the right and bottom, so a rectangle that is off by a pixel centre on any edge fails here.
TEST_F(D3D8Pixels, UntexturedRectangleLightsExactlyItsPixels) {
    ASSERT_EQ(FillRect(10, 20, 4, 3, 0xFF112233u), D3D_OK);
    std::vector<uint8_t> px = BackBuffer();
    for (int y = 18; y < 25; ++y)
        for (int x = 8; x < 16; ++x) {
            // Inclusive bounds from origin plus size minus one: 10 + 4 - 1 = 13 and 20 + 3 - 1 =
            // 22.
            bool inside = x >= 10 && x <= 13 && y >= 20 && y <= 22;
            EXPECT_EQ(Pixel(px, kWidth, x, y), inside ? 0xFF112233u : kClear) << x << "," << y;
        }
}

// Each instance passes the filter from GetParam to both the magnification and the minification
// filter of stage 0.
class D3D8TexelFilter : public D3D8Fixture, public ::testing::WithParamInterface<DWORD> {};

// A 4 x 4 texture drawn onto a 4 x 4 rectangle gives one texel per pixel. Each pixel must equal
// its texel exactly with either filter, both in the back buffer and in a render-target texture.
TEST_P(D3D8TexelFilter, BitmapTexelsLandOnPixels) {
    std::vector<uint32_t> texels(16);
    // Multiplying by 0x0F0D0B gives each texel different channels with no carry between them. For
    // example i = 1 gives 0xFF0F0D0B and i = 15 gives 0xFFE1C3A5, since 15 x 0x0F = 0xE1 stays
    // below 256.
    for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0F0D0B);
    IDirect3DTexture8* t = MakeTexture(4, 4, texels);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, GetParam()), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, GetParam()), D3D_OK);
    // The vertex colour is white, so a stage that modulates the texture by it leaves each texel as
    // it is.
    ASSERT_EQ(FillRect(10, 20, 4, 4, 0xFFFFFFFFu), D3D_OK);
    std::vector<uint8_t> px = BackBuffer();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(px, kWidth, 10 + x, 20 + y), texels[y * 4 + x]) << x << "," << y;
    // The first pixel outside each edge of the rectangle must still hold the clear colour.
    EXPECT_EQ(Pixel(px, kWidth, 9, 20), kClear);
    EXPECT_EQ(Pixel(px, kWidth, 14, 20), kClear);
    EXPECT_EQ(Pixel(px, kWidth, 10, 19), kClear);
    EXPECT_EQ(Pixel(px, kWidth, 10, 24), kClear);

    // The same draw into a render target lands on the same pixels, top row first.
    IDirect3DTexture8* rt = nullptr;
    // The render target is 32 x 32, so it is smaller than the back buffer and Pixel is given 32 as
    // its row width.
    ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    // A null depth surface leaves this target without depth.
    ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
    // Without a projection for 32 x 32, the same screen coordinates would land on other pixels of
    // the smaller target.
    SetScreenProjection(32, 32);
    ASSERT_EQ(FillRect(10, 20, 4, 4, 0xFFFFFFFFu), D3D_OK);
    std::vector<uint8_t> rpx;
    ASSERT_TRUE(D3D8Test_ReadTexture(rt, &rpx));
    // Row 20 of the readback must hold texel row 0, so the rendering or the readback of a texture
    // target cannot be upside down compared with the back buffer.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(rpx, 32, 10 + x, 20 + y), texels[y * 4 + x]);
    EXPECT_EQ(Pixel(rpx, 32, 9, 20), kClear);
    // The level is released while it is still the render target, and the test goes on to ask the
    // device for its target.
    level->Release();
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&bb), D3D_OK);  // the level is the target now
    bb->Release();
    rt->Release();
    t->Release();
}

INSTANTIATE_TEST_SUITE_P(Filters, D3D8TexelFilter, ::testing::Values(D3DTEXF_POINT, D3DTEXF_LINEAR));

// With the fixture's quads, clockwise culling removes the rectangle and counter-clockwise culling
// keeps it. The same answer is required whether the target is the back buffer or a render-target
// texture.
TEST_F(D3D8Pixels, CullModesFollowDirect3DWinding) {
    struct Case {
        DWORD cull;
        bool drawn;
    } cases[] = {{D3DCULL_NONE, true}, {D3DCULL_CW, false}, {D3DCULL_CCW, true}};
    IDirect3DTexture8* rt = nullptr;
    // The texture matches the back buffer's size, so the same kWidth row width and rectangle work
    // for both targets.
    ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                    D3DPOOL_DEFAULT, &rt),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&bb), D3D_OK);
    for (IDirect3DSurface8* target : {bb, level}) {
        ASSERT_EQ(device->SetRenderTarget(target, nullptr), D3D_OK);
        for (const Case& c : cases) {
            // Each case clears first, so a pixel left over from the previous cull mode cannot pass
            // for a drawn one.
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
            ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, c.cull), D3D_OK);
            ASSERT_EQ(FillRect(4, 4, 8, 8, 0xFFFFFFFFu), D3D_OK);
            std::vector<uint8_t> px;
            ASSERT_TRUE(D3D8Test_ReadSurface(target, &px));
            EXPECT_EQ(Pixel(px, kWidth, 6, 6), c.drawn ? 0xFFFFFFFFu : kClear) << "cull " << c.cull;
        }
    }
    bb->Release();
    level->Release();
    ASSERT_EQ(device->SetRenderTarget(bb, nullptr), D3D_OK);
    rt->Release();
}

// The viewport covers pixels 20 to 27 across and 10 to 15 down. Both drawing and clearing must
// stay inside it.
TEST_F(D3D8Pixels, ViewportClipsDrawsAndClears) {
    D3DVIEWPORT8 vp = {20, 10, 8, 6, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    // Projection for the viewport-sized surface whose top-left pixel is (20, 10).
    SetScreenProjection(8, 6);
    // The rectangle starts at (-20, -10) in the viewport's coordinates, which is the back buffer's
    // origin, and it spans the whole back buffer. Only the 8 x 6 viewport may light up.
    ASSERT_EQ(FillRect(-20, -10, kWidth, kHeight, 0xFFFFFFFFu), D3D_OK);
    std::vector<uint8_t> px = BackBuffer();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool inside = x >= 20 && x < 28 && y >= 10 && y < 16;
            ASSERT_EQ(Pixel(px, kWidth, x, y), inside ? 0xFFFFFFFFu : kClear) << x << "," << y;
        }
    // A Clear with no rectangles must fill only the viewport: (20, 10) turns blue while (19, 10)
    // to its left and (28, 15) to its right keep the clear colour.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    px = BackBuffer();
    EXPECT_EQ(Pixel(px, kWidth, 20, 10), 0xFF0000FFu);
    EXPECT_EQ(Pixel(px, kWidth, 19, 10), kClear);
    EXPECT_EQ(Pixel(px, kWidth, 28, 15), kClear);
}

// Draws red with alpha 0x80 over a blue clear, then checks that the texture factor replaces the
// vertex colour.
TEST_F(D3D8Pixels, BlendingAndTextureFactor) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
    // Stage 0's alpha multiplies by the vertex alpha, so 0x80 reaches the blender as the source
    // alpha.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(FillRect(0, 0, 8, 8, 0x80FF0000u), D3D_OK);
    std::vector<uint8_t> px = BackBuffer();
    uint32_t p = Pixel(px, kWidth, 2, 2);
    // The source alpha is 128 / 255, about 0.502. Red is 255 x 0.502, about 128, and blue is 255 x
    // 0.498, about 127. A tolerance of 1 allows for rounding.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 1);

    // SELECTARG1 of TFACTOR ignores the vertex colour.
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00u), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR), D3D_OK);
    ASSERT_EQ(FillRect(10, 0, 4, 4, 0xFFFF0000u), D3D_OK);
    px = BackBuffer();
    // Pixel (11, 1) lies inside the rectangle from (10, 0), so it must be the factor's green and
    // not the vertex red.
    EXPECT_EQ(Pixel(px, kWidth, 11, 1), 0xFF00FF00u);
}

// The back buffer is X8R8G8B8: whatever the clear colour's alpha and whatever blended draws
// leave behind, destination alpha reads 1.
TEST_F(D3D8Pixels, BackBufferAlphaReadsOneAfterClearsAndBlends) {
    // The clear colour has alpha 0, so a target that stored alpha would hold 0 here.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), D3D_OK);
    // A translucent draw that would store alpha below 1 in a target that kept it.
    ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
    ASSERT_EQ(FillRect(8, 0, 4, 4, 0x40FFFFFFu), D3D_OK);
    // Source times destination alpha: the full source colour where alpha is 1.
    ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO), D3D_OK);
    // The blend is source times destination alpha plus zero. The red rectangle comes out at full
    // strength only where destination alpha reads 1. It covers x = 1 (cleared only), x = 9 (under
    // the translucent draw) and x = 14 (cleared only).
    ASSERT_EQ(FillRect(0, 0, 16, 4, 0xFFFF0000u), D3D_OK);
    std::vector<uint8_t> px = BackBuffer();
    for (int x : {1, 9, 14}) EXPECT_EQ(Pixel(px, kWidth, x, 1), 0xFFFF0000u) << x;
    // x = 20 lies outside the 16-pixel-wide rectangle and keeps the blue clear, which reads back
    // with alpha 0xFF even though it was cleared with alpha 0.
    EXPECT_EQ(Pixel(px, kWidth, 20, 1), 0xFF0000FFu);
}

// Stage 0 takes the dot product of the normal texture with the light held in the texture factor.
// Stage 1 multiplies the colour texture by that result.
TEST_F(D3D8Pixels, Dot3NormalMapLighting) {
    std::vector<uint32_t> normal(16, 0xFF8080FFu);  // flat normal (0, 0, 1)
    std::vector<uint32_t> colour(16, 0xFF4080C0u);
    IDirect3DTexture8* nt = MakeTexture(4, 4, normal);
    IDirect3DTexture8* ct = MakeTexture(4, 4, colour);
    ASSERT_EQ(device->SetTexture(0, nt), D3D_OK);
    ASSERT_EQ(device->SetTexture(1, ct), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT), D3D_OK);
    struct Case {
        uint32_t light;
        int low, high;  // expected channel range relative to the colour texture
    } cases[] = {{0xFF8080FFu, -2, 2}, {0xFFFF8080u, -255, 3}};
    for (const Case& c : cases) {
        ASSERT_EQ(device->SetRenderState(D3DRS_TEXTUREFACTOR, c.light), D3D_OK);
        ASSERT_EQ(FillRect(0, 0, 4, 4, 0xFFFFFFFFu), D3D_OK);
        std::vector<uint8_t> px = BackBuffer();
        uint32_t p = Pixel(px, kWidth, 1, 1);
        for (int shift : {0, 8, 16}) {
            int got = static_cast<int>((p >> shift) & 0xFF);
            int want = static_cast<int>((0xFF4080C0u >> shift) & 0xFF);
            // The second case is picked out by its high bound of 3.
            if (c.high == 3) {
                EXPECT_LE(got, 3);
            } else {
                EXPECT_NEAR(got, want, 2);
            }
        }
    }
    // Both stages are unbound before their textures are released.
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    ASSERT_EQ(device->SetTexture(1, nullptr), D3D_OK);
    nt->Release();
    ct->Release();
}

// Programs are built by the first draw and the depth memory comes with the first depth use, so
// a frame that only clears pays for neither; depth then works as if it had been there.
TEST_F(D3D8Pixels, ProgramsAndDepthMemoryComeWithTheirFirstUse) {
    // No program exists before the first draw. The Reset and the states set after it start the
    // test from creation state.
    EXPECT_EQ(D3D8Test_ProgramCount(device), 0);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    SetScreenProjection(kWidth, kHeight);
    // With depth off, the first draw must not bring depth memory with it.
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
    // A clear of the target alone builds no program.
    EXPECT_EQ(D3D8Test_ProgramCount(device), 0);
    TestVertex near_quad[4], far_quad[4];
    Quad(0, 0, 8, 8, 0xFFFF0000u, near_quad);
    Quad(0, 0, 8, 8, 0xFF00FF00u, far_quad);
    for (TestVertex& v : near_quad) v.z = 0.25f;
    for (TestVertex& v : far_quad) v.z = 0.75f;
    ASSERT_EQ(DrawQuads(far_quad, 1), D3D_OK);
    EXPECT_EQ(Pixel(BackBuffer(), kWidth, 3, 3), 0xFF00FF00u);
    EXPECT_EQ(D3D8Test_ProgramCount(device), 1);
    // One draw built one program, and depth memory is still absent because depth was never used.
    EXPECT_FALSE(D3D8Test_DepthHasMemory(device));

    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, TRUE), D3D_OK);
    // The first depth clear with depth enabled brings the memory.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    EXPECT_TRUE(D3D8Test_DepthHasMemory(device));
    ASSERT_EQ(DrawQuads(near_quad, 1), D3D_OK);
    ASSERT_EQ(DrawQuads(far_quad, 1), D3D_OK);
    // The far quad at z 0.75 is drawn after the near one at 0.25 and must be rejected, which shows
    // the new depth memory was cleared to 1.0.
    EXPECT_EQ(Pixel(BackBuffer(), kWidth, 3, 3), 0xFFFF0000u);
}

TEST_F(D3D8Pixels, DepthTestKeepsNearerPixels) {
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    TestVertex near_quad[4], far_quad[4];
    Quad(0, 0, 8, 8, 0xFFFF0000u, near_quad);
    Quad(0, 0, 8, 8, 0xFF00FF00u, far_quad);
    for (TestVertex& v : near_quad) v.z = 0.25f;
    for (TestVertex& v : far_quad) v.z = 0.75f;
    ASSERT_EQ(DrawQuads(near_quad, 1), D3D_OK);
    ASSERT_EQ(DrawQuads(far_quad, 1), D3D_OK);
    // The near quad's red survives the later far quad.
    EXPECT_EQ(Pixel(BackBuffer(), kWidth, 3, 3), 0xFFFF0000u);
    // Without a depth surface the test is off.
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&bb), D3D_OK);
    // Setting the same target with a null depth surface removes depth. The far quad then
    // overwrites the red, and a depth clear is refused.
    ASSERT_EQ(device->SetRenderTarget(bb, nullptr), D3D_OK);
    ASSERT_EQ(DrawQuads(far_quad, 1), D3D_OK);
    EXPECT_EQ(Pixel(BackBuffer(), kWidth, 3, 3), 0xFF00FF00u);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    bb->Release();
}

// In a real window a frame is drawn into the window itself and Present copies nothing. A frame
// that tests depth, and any frame while the window's size differs from the back buffer's, goes
// through the back buffer's texture and is copied. Every pixel lands where it does offscreen.
TEST_F(D3D8Pixels, FramesKeepTheirPixelsInAndOutOfTheWindow) {
    // Draws three rectangles across frames that do and do not use depth and across a window
    // resize. Each time it checks both the back buffer and the presented image pixel by pixel.
    struct Rect {
        int x, y, w, h;
        uint32_t colour;
    };
    const Rect top_left = {2, 3, 5, 4, 0xFFFF0000u}, depth_tested = {30, 20, 6, 5, 0xFF00FF00u},
               bottom_right = {50, 40, 7, 5, 0xFF0000FFu};
    auto draw = [&](const Rect& r) { ASSERT_EQ(FillRect(r.x, r.y, r.w, r.h, r.colour), D3D_OK); };
    auto expect_picture = [&](const std::vector<uint8_t>& px, std::initializer_list<Rect> rects) {
        // Four bytes per pixel over the whole back buffer.
        ASSERT_EQ(px.size(), static_cast<size_t>(kWidth * kHeight * 4));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t want = kClear;
                for (const Rect& r : rects)
                    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) want = r.colour;
                ASSERT_EQ(Pixel(px, kWidth, x, y), want) << x << "," << y;
            }
    };
    auto expect_presented = [&](std::initializer_list<Rect> rects, int copies) {
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(D3D8Test_ReadPresented(device, &px, &w, &h));
        expect_picture(px, rects);
        // The copy counter is expected only in a real window and counts from the reset below. The
        // depth frame makes it 1, the next frame adds nothing, and the resized frame makes it 2.
        EXPECT_EQ(D3D8Test_Counters().presents_copied, ZNTest_InWindow() ? copies : 0);
    };
    D3D8Test_ResetCounters();
    // Depth in the middle of a frame: the pixels drawn before it stay where they are.
    draw(top_left);
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, TRUE), D3D_OK);
    draw(depth_tested);
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
    draw(bottom_right);
    expect_picture(BackBuffer(), {top_left, depth_tested, bottom_right});
    expect_presented({top_left, depth_tested, bottom_right}, 1);
    // The next frame is back in the window.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
    draw(top_left);
    draw(bottom_right);
    expect_picture(BackBuffer(), {top_left, bottom_right});
    expect_presented({top_left, bottom_right}, 1);
    // A window of another size than the back buffer is filled by the copy.
    D3D8Test_ResizeWindow(window, kWidth * 2, kHeight * 2);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
    draw(bottom_right);
    expect_picture(BackBuffer(), {bottom_right});
    expect_presented({bottom_right}, 2);
}
