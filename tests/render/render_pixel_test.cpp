// Pixels the Direct3D 8 renderer produces through the stand-in: clears, bitmap texels,
// untextured fills, render targets and their readback, blend modes, culling and clipping.
#include "render_fixture.h"

namespace {

// Sixteen opaque texels with a different value in every channel. No byte carries into its
// neighbour: for i = 15 the word is 0xFF000000 | (0xE1C3A5 + 0x030201) = 0xFFE4C5A6, so a texel
// landing on the wrong pixel always shows.
std::vector<uint32_t> SixteenTexels() {
    std::vector<uint32_t> texels(16);
    for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0F0D0B + 0x030201);
    return texels;
}

}  // namespace

using RenderPixels = RendererFixture;

// Clear takes red, green and blue as floats, and the presented bytes come as B, G, R. So 1.0, 0.5,
// 0.0 reads 0x00, 0x7F, 0xFF, with 0.5 becoming 127.
TEST_F(RenderPixels, ClearIsPresentedAsBgra) {
    Start();
    renderer->Clear(1.0f, 0.5f, 0.0f);
    renderer->EndFrame();
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(D3D8Test_ReadPresented(Device(), &px, &w, &h));
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    EXPECT_EQ(px[0], 0x00);
    EXPECT_EQ(px[1], 0x7F);
    EXPECT_EQ(px[2], 0xFF);
}

// Parameterised by the value passed to SetTextureFilter. Both 0 and 1 must map each texel of a
// same-sized quad onto exactly one pixel.
class RenderBitmapTexels : public RendererFixture, public ::testing::WithParamInterface<int> {};

TEST_P(RenderBitmapTexels, LandOnTheirPixelsOnScreenAndInTargets) {
    Start();
    const std::vector<uint32_t> texels = SixteenTexels();
    znBitmap* b = UploadedBitmap("tiles", 4, 4, texels);
    // At 4x4 the texture is already a power of two and gets no border, so the quad's rectangle
    // covers the whole texture.
    EXPECT_EQ(b->hw.texture_width, 4);
    EXPECT_EQ(b->hw.texture_height, 4);
    renderer->SetBlendMode(0);
    renderer->SetTextureFilter(GetParam());
    DrawQuad(10, 20, 4, 4, 0xFFFFFFFFu, b);
    std::vector<uint8_t> px = BackBuffer();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(px, kWidth, 10 + x, 20 + y), texels[y * 4 + x]) << x << "," << y;
    // The four neighbours just outside the quad must keep the clear colour, which catches a
    // one-pixel shift in either direction.
    EXPECT_EQ(Pixel(px, kWidth, 9, 20), kClearColor);
    EXPECT_EQ(Pixel(px, kWidth, 14, 20), kClearColor);
    EXPECT_EQ(Pixel(px, kWidth, 10, 19), kClearColor);
    EXPECT_EQ(Pixel(px, kWidth, 10, 24), kClearColor);

    // The same draw goes into a 64x64 render target, in the target's own coordinates. It is read
    // back only after the screen target is restored.
    znBitmap* target = NewPoolBitmap("rt", 64, 64, true);
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(target));
    ASSERT_TRUE(renderer->SetRenderTarget(target));
    ClearTo(kClearColor);
    DrawQuad(10, 20, 4, 4, 0xFFFFFFFFu, b);
    ASSERT_TRUE(renderer->SetRenderTarget(nullptr));
    std::vector<uint8_t> rt = TargetPixels(target);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(rt, 64, 10 + x, 20 + y), texels[y * 4 + x]) << x << "," << y;
    EXPECT_EQ(Pixel(rt, 64, 9, 20), kClearColor);
    EXPECT_EQ(Pixel(rt, 64, 10, 24), kClearColor);
}

INSTANTIATE_TEST_SUITE_P(Filters, RenderBitmapTexels, ::testing::Values(0, 1));

TEST_F(RenderPixels, UntexturedQuadTakesTheVertexColourBytes) {
    Start();
    // Blend mode is left as Start set it. The sample at 104,104 lies inside the 100..108 quad, and
    // with BGRA bytes red sits at offset 2.
    DrawQuad(100, 100, 8, 8, 0xFF112233u);
    std::vector<uint8_t> px = BackBuffer();
    const size_t at = (static_cast<size_t>(104) * kWidth + 104) * 4;
    EXPECT_EQ(px[at + 2], 0x11);  // R
    EXPECT_EQ(px[at + 1], 0x22);  // G
    EXPECT_EQ(px[at + 0], 0x33);  // B
}

TEST_F(RenderPixels, BlendModesFollowTheirFormulas) {
    Start();
    const uint32_t background = 0xFF4080C0u;  // R 0x40, G 0x80, B 0xC0
    const uint32_t source = 0x80FF4020u;      // alpha 0x80
    const double a = 0x80 / 255.0;
    struct Case {
        int mode;
        double (*formula)(double src, double dst, double a);
    } cases[] = {
        {0, [](double s, double d, double al) { return s * al + d * (1 - al); }},
        {1, [](double s, double d, double al) { return s * al + d; }},
        {2, [](double s, double, double) { return s; }},
        {3, [](double s, double d, double al) { return s * d + d * (1 - al); }},
        {4, [](double s, double d, double al) { return s * d + d * al; }},
    };
    for (const Case& c : cases) {
        ClearTo(background);
        renderer->SetBlendMode(c.mode);
        DrawQuad(10, 10, 4, 4, source);
        std::vector<uint8_t> px = BackBuffer();
        for (int channel = 0; channel < 3; ++channel) {
            // Shifting the ARGB word by channel*8 yields the byte at index channel of the BGRA
            // pixel, so 0 is blue and 2 is red.
            const int shift = channel * 8;  // B, G, R
            const double s = ((source >> shift) & 0xFF) / 255.0;
            const double d = ((background >> shift) & 0xFF) / 255.0;
            double expected = c.formula(s, d, a);
            // An expected value above 1 is clamped to the top of the byte range before comparing.
            if (expected > 1.0) expected = 1.0;
            const int got = px[(static_cast<size_t>(11) * kWidth + 11) * 4 + channel];
            EXPECT_NEAR(got, expected * 255.0, 1.01) << "mode " << c.mode << " channel " << channel;
        }
    }
}

// Quads wound in DrawQuad's order vanish only under cull mode 1. Modes 0 and 2 draw them, and the
// same holds when drawing into a render target.
TEST_F(RenderPixels, CullModeOneHidesBatcherQuadsOnScreenAndInTargets) {
    Start();
    znBitmap* target = NewPoolBitmap("rt", 32, 32, true);
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(target));
    for (bool into_target : {false, true}) {
        for (int mode : {0, 1, 2}) {
            // Each pass sets its target afresh, because a target pass ends by switching back to
            // the screen for readback.
            ASSERT_TRUE(renderer->SetRenderTarget(into_target ? target : nullptr));
            ClearTo(kClearColor);
            renderer->SetCullMode(mode);
            DrawQuad(4, 4, 8, 8, 0xFFFFFFFFu);
            std::vector<uint8_t> px;
            int width = kWidth;
            if (into_target) {
                ASSERT_TRUE(renderer->SetRenderTarget(nullptr));
                px = TargetPixels(target);
                width = 32;
            } else {
                px = BackBuffer();
            }
            EXPECT_EQ(Pixel(px, width, 8, 8), mode == 1 ? kClearColor : 0xFFFFFFFFu)
                << "mode " << mode << (into_target ? " target" : " screen");
        }
    }
    renderer->SetCullMode(0);
}

// Render targets are not padded: 300x200 rounds up to 512x256, and the rectangle ends at 300/512 =
// 0.5859375 and 200/256 = 0.78125.
TEST_F(RenderPixels, RenderTargetSizesClearReadbackAndOpaqueDrawing) {
    Start();
    znBitmap* target = NewPoolBitmap("rt", 300, 200, true);
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(target));
    EXPECT_EQ(target->hw.texture_width, 512);
    EXPECT_EQ(target->hw.texture_height, 256);
    EXPECT_FLOAT_EQ(target->hw.u_max, 0.5859375f);
    EXPECT_FLOAT_EQ(target->hw.v_max, 0.78125f);

    ASSERT_TRUE(renderer->SetRenderTarget(target));
    renderer->Clear(0.0f, 0.5f, 1.0f);
    ASSERT_TRUE(renderer->SetRenderTarget(nullptr));
    target->pixel_width = target->pixel_height = 0;  // as a created target keeps no pixels
    // CopyRenderTargetToBitmapPixels must take the size from the target itself and allocate pixels
    // without a popup. Clear(0, 0.5, 1) reads back as B 255, G 127, R 0 at all four corners.
    ASSERT_TRUE(renderer->CopyRenderTargetToBitmapPixels(target));
    EXPECT_TRUE(g_spy.popups.empty());
    ASSERT_NE(target->pixels, nullptr);
    EXPECT_EQ(target->pixel_width, 300);
    EXPECT_EQ(target->pixel_height, 200);
    for (int y : {0, 199})
        for (int x : {0, 299}) {
            const uint8_t* p = target->pixels + (static_cast<size_t>(y) * 300 + x) * 4;
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 127);
            EXPECT_EQ(p[2], 0);
        }

    // X8 targets read alpha 1 when drawn: blend mode 0 covers red completely.
    ClearTo(0xFFFF0000u);
    renderer->SetBlendMode(0);
    // Drawing the target as a texture with blend mode 0 over red gives 0xFF007FFF. The cleared
    // colour fully replaces the red because its alpha reads as 1.
    DrawQuad(50, 50, 20, 20, 0xFFFFFFFFu, target);
    std::vector<uint8_t> px = BackBuffer();
    EXPECT_EQ(Pixel(px, kWidth, 60, 60), 0xFF007FFFu);
}

TEST_F(RenderPixels, ClipRectangleLimitsDrawingAndClearing) {
    Start();
    // SetClipRect answers false for a rectangle smaller than the surface. The 10x10 quad inside it
    // draws unchanged, and nothing around it changes.
    EXPECT_FALSE(renderer->SetClipRect(100, 100, 50, 50));
    DrawQuad(120, 120, 10, 10, 0xFFFFFFFFu);
    std::vector<uint8_t> px = BackBuffer();
    for (int y = 115; y < 135; ++y)
        for (int x = 115; x < 135; ++x) {
            const bool inside = x >= 120 && x < 130 && y >= 120 && y < 130;
            ASSERT_EQ(Pixel(px, kWidth, x, y), inside ? 0xFFFFFFFFu : kClearColor) << x << "," << y;
        }
    // Drawing coordinates stay those of the whole surface.
    DrawQuad(0, 0, kWidth, kHeight, 0xFF00FF00u);
    px = BackBuffer();
    // The scan reaches five pixels past each side of the 100..150 clip, so an off-by-one edge
    // fails.
    for (int y = 95; y < 155; ++y)
        for (int x = 95; x < 155; ++x) {
            const bool inside = x >= 100 && x < 150 && y >= 100 && y < 150;
            ASSERT_EQ(Pixel(px, kWidth, x, y), inside ? 0xFF00FF00u : kClearColor) << x << "," << y;
        }
    // Clear is limited by the clip rectangle too: columns 100 and 149 turn blue, while 99 and 150
    // keep the clear colour.
    renderer->Clear(0.0f, 0.0f, 1.0f);
    px = BackBuffer();
    EXPECT_EQ(Pixel(px, kWidth, 100, 100), 0xFF0000FFu);
    EXPECT_EQ(Pixel(px, kWidth, 149, 149), 0xFF0000FFu);
    EXPECT_EQ(Pixel(px, kWidth, 99, 100), kClearColor);
    EXPECT_EQ(Pixel(px, kWidth, 150, 149), kClearColor);
}

// Each case starts from a reset clip. A negative origin moves to 0 while width and height stay as
// asked. A rectangle past the right or bottom edge is cut at 800x600, so 700,500 keeps 100x100.
// Only the exact whole surface answers true.
TEST_F(RenderPixels, ClipRectangleAnswersAndViewports) {
    Start();
    struct Case {
        int x, y, w, h;
        bool answer;
        bool empty;
        D3DVIEWPORT8 viewport;
    } cases[] = {
        {0, 0, kWidth, kHeight, true, false, {0, 0, kWidth, kHeight, 0, 1}},
        {-10, 5, 100, 100, false, false, {0, 5, 100, 100, 0, 1}},
        {700, 500, 200, 200, false, false, {700, 500, 100, 100, 0, 1}},
        {900, 10, 50, 50, false, true, {}},  // beyond the right edge
        {-200, 10, 100, 50, false, false, {0, 10, 100, 50, 0, 1}},
        {10, 10, 0, 50, false, true, {}},  // no width
        {10, 10, -5, 50, false, true, {}},
    };
    for (const Case& c : cases) {
        renderer->ResetClipRect();
        ClearTo(kClearColor);
        const D3DMATRIX before = D3D8Test_GetTransform(Device(), D3DTS_PROJECTION);
        EXPECT_EQ(renderer->SetClipRect(c.x, c.y, c.w, c.h), c.answer) << c.x << "," << c.y;
        const D3DVIEWPORT8 vp = D3D8Test_GetViewport(Device());
        // An empty rectangle (beyond the edge, or with zero or negative width) leaves the
        // projection matrix untouched. A full-screen draw and a Clear afterwards then change no
        // pixel.
        if (c.empty) {
            const D3DMATRIX after = D3D8Test_GetTransform(Device(), D3DTS_PROJECTION);
            EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << "projection kept";
            DrawQuad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
            renderer->Clear(1, 1, 1);
            std::vector<uint8_t> px = BackBuffer();
            EXPECT_EQ(Pixel(px, kWidth, 20, 20), kClearColor) << "nothing drawn or cleared";
            EXPECT_EQ(Pixel(px, kWidth, 799, 20), kClearColor);
        } else {
            EXPECT_EQ(vp.X, c.viewport.X);
            EXPECT_EQ(vp.Y, c.viewport.Y);
            EXPECT_EQ(vp.Width, c.viewport.Width);
            EXPECT_EQ(vp.Height, c.viewport.Height);
        }
    }
    // A target larger than the screen clips against the target.
    znBitmap* big = NewPoolBitmap("big", 1024, 1024, true);
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(big));
    ASSERT_TRUE(renderer->SetRenderTarget(big));
    EXPECT_FALSE(renderer->SetClipRect(700, 650, 300, 300));
    D3DVIEWPORT8 vp = D3D8Test_GetViewport(Device());
    EXPECT_EQ(vp.X, 700u);
    EXPECT_EQ(vp.Y, 650u);
    EXPECT_EQ(vp.Width, 300u);
    EXPECT_EQ(vp.Height, 300u);
    EXPECT_FALSE(renderer->SetClipRect(0, 0, kWidth, kHeight)) << "the screen size is not the whole target";
    EXPECT_TRUE(renderer->SetClipRect(0, 0, 1024, 1024));
    ASSERT_TRUE(renderer->SetRenderTarget(nullptr));
}

TEST_F(RenderPixels, DotProductShaderLightsTheColourTexture) {
    Start();
    // PackVectorAsColor puts a zero component at 0x80 and 1 at 0xFF, so the up vector (0,0,1) is
    // 0xFF8080FF. The normals bitmap is filled with that colour.
    EXPECT_EQ(RendImpD3D8::PackVectorAsColor(0, 0, 1), 0xFF8080FFu);
    znBitmap* normals = UploadedBitmap("normals", 4, 4, std::vector<uint32_t>(16, 0xFF8080FFu));
    const uint32_t colour = 0xFF50A0F0u;
    znBitmap* colours = UploadedBitmap("colours", 4, 4, std::vector<uint32_t>(16, colour));
    znShader shader = {};
    shader.kind = 1;
    zn_core.current_shader = &shader;
    renderer->SetShader(&shader);
    // SetShader makes exactly one engine call, a request for blend mode 0. The spy only records
    // it, so the test applies the mode itself.
    ASSERT_EQ(g_spy.calls.size(), 1u);
    EXPECT_EQ(g_spy.calls[0], "SetBlendMode 0");
    renderer->SetBlendMode(0);
    // Stage 0 holds the normals and stage 1 the colours.
    renderer->SetTexture(0, normals->hw.texture);
    renderer->SetTexture(1, colours->hw.texture);

    struct Case {
        float light[3];
        bool lit;
    } cases[] = {{{0, 0, 1}, true}, {{1, 0, 0}, false}};
    for (const Case& c : cases) {
        ClearTo(0xFF000000u);
        // The light goes in as three parameters, one float each at indices 0 to 2.
        for (int i = 0; i < 3; ++i) renderer->SetShaderParameter(&shader, i, &c.light[i]);
        D3D8Test_SetCallLog(true);
        D3D8Test_ClearCallLog();
        // DrawShaderQuad takes four vertices in TL, TR, BL, BR order rather than DrawQuad's six.
        // Texture coordinates 0..1 sample both textures whole.
        znVertex quad[4] = {{10, 10, 0.5f, 0xFFFFFFFFu, 0, 0},
                            {14, 10, 0.5f, 0xFFFFFFFFu, 1, 0},
                            {10, 14, 0.5f, 0xFFFFFFFFu, 0, 1},
                            {14, 14, 0.5f, 0xFFFFFFFFu, 1, 1}};
        renderer->DrawShaderQuad(nullptr, quad);
        renderer->DrawShaderQuad(nullptr, quad);
        // Log entries starting with this render-state number are counted. Two quads must give two
        // entries, so the value is sent with each quad.
        int factors = 0;
        for (const std::string& call : D3D8Test_CallLog())
            if (call.rfind("SetRenderState(60,", 0) == 0) ++factors;
        EXPECT_EQ(factors, 2) << "the light is sent before every shaded quad";
        D3D8Test_SetCallLog(false);
        std::vector<uint8_t> px = BackBuffer();
        const uint8_t* p = &px[(static_cast<size_t>(11) * kWidth + 11) * 4];
        for (int channel = 0; channel < 3; ++channel) {
            if (c.lit)
                EXPECT_NEAR(p[channel], (colour >> (channel * 8)) & 0xFF, 2) << channel;
            else
                EXPECT_LE(p[channel], 3) << channel;
        }
    }
    // A null shader or value from the program is ignored.
    renderer->SetShaderParameter(nullptr, 0, nullptr);
    renderer->SetShaderParameter(&shader, 0, nullptr);
    // Index 99 lies past the three indices used above and must be ignored as well.
    renderer->SetShaderParameter(&shader, 99, &shader.parameters[0]);
}
