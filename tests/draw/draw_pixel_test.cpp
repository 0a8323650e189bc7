// Pixels of the drawing entries on the Direct3D 8 renderer over the offscreen stand-in.
#include <cstdlib>
#include <cstring>

#include "core/core_test.h"
#include "core/core_thread.h"
#include "draw_offscreen.h"

namespace {

// Start in SetUp gives every case a window of this size, cleared to black.
constexpr int kW = 160;
constexpr int kH = 120;

class DrawPixels : public OffscreenDraw {
   protected:
    void SetUp() override { Start(kW, kH); }
};

}  // namespace

// The white fill must cover x 10..13 and y 20..22. A two-pixel margin around it must stay at the
// black clear colour.
TEST_F(DrawPixels, FillRectangleCoversExactlyItsPixels) {
    ZN_FillRectangle(10, 20, 4, 3);
    const std::vector<uint8_t> px = Screen();
    for (int y = 18; y < 25; ++y)
        for (int x = 8; x < 16; ++x) {
            const bool inside = x >= 10 && x <= 13 && y >= 20 && y <= 22;
            EXPECT_EQ(At(px, kW, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

// The quad's corner colours are interpolated, so the corner pixels are checked against thresholds
// rather than exact values.
TEST_F(DrawPixels, QuadColoursTrianglesLinesAndTexels) {
    const znVertex q[4] = {{0, 0, 0.5f, 0xFFFF0000u, 0, 0},
                           {40, 0, 0.5f, 0xFF00FF00u, 0, 0},
                           {0, 40, 0.5f, 0xFF0000FFu, 0, 0},
                           {40, 40, 0.5f, 0xFFFFFFFFu, 0, 0}};
    ZN_DrawQuad(nullptr, q);
    const znVertex tri[3] = {{60, 0, 0.5f, 0xFF00FF00u, 0, 0},
                             {100, 0, 0.5f, 0xFF00FF00u, 0, 0},
                             {60, 40, 0.5f, 0xFF00FF00u, 0, 0}};
    const uint16_t idx[3] = {0, 1, 2};
    ZN_DrawTriangles(nullptr, tri, 3, idx, 3);
    ZN_SetColorBGRA(0, 0, 1);
    ZN_DrawLine(110, 10, 150, 10);

    std::vector<uint32_t> texels(16);
    // No channel carries into the next: the largest texel, at i = 15, is 0xE4C5A6. So all 16
    // texels differ, and any swapped or misplaced texel would show.
    for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0F0D0B + 0x030201);
    znBitmap* b = Uploaded(4, 4, texels);
    const znVertex tq[4] = {{10, 60, 0.5f, 0xFFFFFFFFu, 0, 0},
                            {14, 60, 0.5f, 0xFFFFFFFFu, 1, 0},
                            {10, 64, 0.5f, 0xFFFFFFFFu, 0, 1},
                            {14, 64, 0.5f, 0xFFFFFFFFu, 1, 1}};
    // With filter mode 0 and a quad of exactly 4 x 4 pixels, each screen pixel is expected to
    // equal its texel exactly.
    ZN_SetTextureFilter(0);
    ZN_DrawQuad(b, tq);

    const std::vector<uint8_t> px = Screen();
    const uint32_t tl = At(px, kW, 0, 0), tr = At(px, kW, 39, 0), bl = At(px, kW, 0, 39);
    EXPECT_GT(Channel(tl, 16), 240);
    EXPECT_GT(Channel(tr, 8), 230);
    EXPECT_GT(Channel(bl, 0), 230);
    EXPECT_EQ(At(px, kW, 65, 5), 0xFF00FF00u);
    // The triangle's long edge is x + y = 100. Pixel (65, 5) lies inside it, while (95, 35), with
    // a sum of 130, lies outside and stays black.
    EXPECT_EQ(At(px, kW, 95, 35), 0xFF000000u);
    // A one-pixel line on a pixel edge lights one of the two rows it touches.
    EXPECT_TRUE(At(px, kW, 130, 9) == 0xFF0000FFu || At(px, kW, 130, 10) == 0xFF0000FFu);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(px, kW, 10 + x, 60 + y), texels[y * 4 + x]) << x << "," << y;
}

// Red at alpha 0.5 gives 255 x 0.5 = 127.5, read as 127 within 1, both over black and when added
// onto opaque blue. In the additive case the blue stays 255 and the green stays 0.
TEST_F(DrawPixels, BlendModesOverKnownBackgrounds) {
    // Mode 0: red at alpha 0.5 over black.
    ZN_SetColorBGRA(1, 0, 0);
    ZN_SetAlpha(0.5f);
    ZN_FillRectangle(0, 0, 10, 10);
    // Mode 1 (additive) over blue.
    ZN_SetAlpha(1);
    ZN_SetColorBGRA(0, 0, 1);
    ZN_FillRectangle(20, 0, 10, 10);
    ZN_SetBlendMode(1);
    ZN_SetColorBGRA(1, 0, 0);
    ZN_SetAlpha(0.5f);
    ZN_FillRectangle(20, 0, 10, 10);
    ZN_SetBlendMode(0);
    const std::vector<uint8_t> px = Screen();
    EXPECT_NEAR(Channel(At(px, kW, 5, 5), 16), 127, 1);
    const uint32_t added = At(px, kW, 25, 5);
    EXPECT_NEAR(Channel(added, 16), 127, 1);
    EXPECT_EQ(Channel(added, 8), 0);
    EXPECT_EQ(Channel(added, 0), 255);
}

// The pushed scissor covers 10..29, so the 100 x 100 fill lights only that square. The clear while
// the second scissor is set turns only 50..59 green, which shows that clears honour the scissor
// too.
TEST_F(DrawPixels, ScissorClipsFillsAndClears) {
    ZN_PushScissorRectangle(10, 10, 20, 20);
    ZN_FillRectangle(0, 0, 100, 100);
    ZN_PopScissorRectangle();
    ZN_SetScissorRectangle(50, 50, 10, 10);
    ZN_ClearScreen(0, 1, 0);
    ZN_ResetScissorRectangle();
    const std::vector<uint8_t> px = Screen();
    EXPECT_EQ(At(px, kW, 10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(At(px, kW, 29, 29), 0xFFFFFFFFu);
    EXPECT_EQ(At(px, kW, 30, 30), 0xFF000000u);
    EXPECT_EQ(At(px, kW, 9, 9), 0xFF000000u);
    EXPECT_EQ(At(px, kW, 55, 55), 0xFF00FF00u);
    EXPECT_EQ(At(px, kW, 61, 55), 0xFF000000u);
}

// The left half of the target, x 0..7, is red and the right half keeps the clear's black. Drawn at
// (100, 50), pixel 103 samples red, 112 samples black, and 99 lies outside. The colour is set back
// to white first because the red from the fill would still apply to the bitmap.
TEST_F(DrawPixels, RenderTargetIsDrawnIntoThenDrawnAsABitmap) {
    znBitmap* target = Target(16, 16);
    ZN_PushRenderTarget(target);
    ZN_ClearScreen(0, 0, 0);
    ZN_SetColorBGRA(1, 0, 0);
    ZN_FillRectangle(0, 0, 8, 16);
    ZN_PopRenderTarget();
    ZN_SetColorBGRA(1, 1, 1);
    ZN_DrawBitmap(target, 100, 50);
    const std::vector<uint8_t> px = Screen();
    EXPECT_EQ(At(px, kW, 103, 55), 0xFFFF0000u);
    EXPECT_EQ(At(px, kW, 112, 55), 0xFF000000u);
    EXPECT_EQ(At(px, kW, 99, 55), 0xFF000000u);
}

TEST_F(DrawPixels, DepthAndCulling) {
    ZN_ClearDepth(1);
    ZN_SetRenderStateb(10, true);
    ZN_SetRenderStateb(11, true);
    ZN_SetDepth(0.2f);
    ZN_SetColorBGRA(0, 1, 0);
    ZN_FillRectangle(0, 0, 20, 20);
    ZN_SetDepth(0.6f);
    ZN_SetColorBGRA(1, 0, 0);
    ZN_FillRectangle(0, 0, 20, 20);
    ZN_SetRenderStateb(10, false);
    ZN_SetDepth(0.5f);

    ZN_SetColorBGRA(1, 1, 1);
    ZN_SetRenderStatei(12, 1);  // clockwise: the batcher's quads are hidden
    ZN_FillRectangle(40, 0, 10, 10);
    ZN_SetRenderStatei(12, 2);
    ZN_FillRectangle(60, 0, 10, 10);
    ZN_SetRenderStatei(12, 0);
    const std::vector<uint8_t> px = Screen();
    EXPECT_EQ(At(px, kW, 10, 10), 0xFF00FF00u);
    EXPECT_EQ(At(px, kW, 45, 5), 0xFF000000u);
    EXPECT_EQ(At(px, kW, 65, 5), 0xFFFFFFFFu);
}

// The normals go to stage 0 and the colour texture to stage 1. A light along the normal must
// reproduce the colour texture within 2; a light across the normal must give near black.
TEST_F(DrawPixels, Dot3ShaderLightsTheStageOneTexture) {
    znBitmap* normals = Uploaded(4, 4, std::vector<uint32_t>(16, 0xFF8080FFu));  // flat, facing +z
    const uint32_t colour = 0xFF50A0F0u;
    znBitmap* colours = Uploaded(4, 4, std::vector<uint32_t>(16, colour));
    znShader* dot3 = ZN_GetShader("!DOT3_DIRECTIONAL");
    ASSERT_NE(dot3, nullptr);
    struct Case {
        float light[3];
        bool lit;
    } cases[] = {{{0, 0, 1}, true}, {{1, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lit ? "light along the normal" : "light across it");
        ZN_ClearScreen(0, 0, 0);
        ZN_SetShader(dot3);
        ZN_SetShaderTexture(0, normals->hw.texture);
        ZN_SetShaderTexture(1, colours->hw.texture);
        // Shader parameters 0..2 each take one component of the light direction.
        for (int i = 0; i < 3; ++i) ZN_SetShaderParameter(dot3, i, &c.light[i]);
        // Centre 12 with width 4 gives 12 - 2 = 10 to 13, so pixels 9 and 14 must stay black.
        ZN_DrawBitmapRotatedShaded(normals, 12, 12, 0, 1);  // spans 10..13
        ZN_SetShader(ZN_GetShader(nullptr));
        const std::vector<uint8_t> px = Screen();
        for (int x : {10, 13}) {
            const uint32_t p = At(px, kW, x, 11);
            for (int shift : {0, 8, 16}) {
                if (c.lit)
                    EXPECT_NEAR(Channel(p, shift), Channel(colour, shift), 2) << x << " " << shift;
                else
                    EXPECT_LE(Channel(p, shift), 3) << x << " " << shift;
            }
        }
        EXPECT_EQ(At(px, kW, 9, 11), 0xFF000000u);
        EXPECT_EQ(At(px, kW, 14, 11), 0xFF000000u);
    }
}

// With an overlay zoom below 1 the letterbox leaves no pixel of the clear colour outside the
// program area, also when autoscale shrinks the picture first.
TEST_F(DrawPixels, ZoomBarsCoverEverythingOutsideTheProgramArea) {
    struct Case {
        const char* name;
        int window_w, window_h, design_w, design_h;
        bool autoscale;
    } cases[] = {
        {"autoscale, retained aspect", 1024, 768, 1280, 720, true},
        {"unscaled", 320, 240, 320, 240, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case tears down and restarts so that the window and device match that case's size.
        // Start also resets the drawing engine.
        TearDown();
        Start(c.window_w, c.window_h);
        znProgram program{};
        program.parameters.width = c.window_w;  // autoscale set-up turns these into the design size
        program.parameters.height = c.window_h;
        program.parameters.reference_width = c.design_w;
        program.parameters.reference_height = c.design_h;
        zn_core.program = &program;
        zn_video_mode.reference_width = c.design_w;
        zn_video_mode.reference_height = c.design_h;
        zn_core.autoscale = c.autoscale ? 1 : 0;
        // The feature string is freed at the end of the loop, because this fixture's TearDown does
        // not free it.
        if (c.autoscale) zn_core.features = strdup("AUTOSCALE_RETAIN_ASPECT_RATIO");
        ZNI_SetupAutoscale();
        ZNI_UpdateAutoscale();
        ASSERT_TRUE(ZNI_SetOverlayZoom(0.5f));
        ZN_ClearScreen(1, 0, 0);
        ZNI_SetScreenTransform();
        g_engine.SetColor(1, 1, 1);
        ZN_FillRectangle(0, 0, static_cast<float>(c.design_w), static_cast<float>(c.design_h));
        ZNI_DrawLetterbox();
        ZN_PopTransform();
        std::vector<uint8_t> px = Screen();
        // The read-back covers the whole window, not the design size, so the count below checks
        // the bars too.
        ASSERT_EQ(px.size(), static_cast<size_t>(c.window_w) * c.window_h * 4);
        int clear = 0;
        for (int y = 0; y < c.window_h; ++y)
            for (int x = 0; x < c.window_w; ++x) {
                uint32_t v = At(px, c.window_w, x, y);
                // Only the red clear colour counts here: white has green 255, and the black
                // letterbox has red 0.
                clear += Channel(v, 16) == 255 && Channel(v, 8) == 0 ? 1 : 0;
            }
        EXPECT_EQ(clear, 0);
        // The program area itself is drawn.
        EXPECT_EQ(At(px, c.window_w, c.window_w / 2, c.window_h / 2) & 0xFFFFFF, 0xFFFFFFu);
        std::free(zn_core.features);
        zn_core.features = nullptr;
        // The program record is a local of the loop, so the core must stop pointing at it before
        // the next case.
        zn_core.program = nullptr;
    }
}
