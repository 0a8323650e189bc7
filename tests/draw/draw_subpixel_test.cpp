// One picture in a window and offscreen, at every sub-pixel position: fills, bitmaps, lines,
// triangles and a scissor rectangle's clear at quarter-pixel offsets, unscaled and autoscaled to
// screens whose centre falls between pixels, drawn once through the back buffer's texture (as
// every offscreen frame is) and once straight into the window. Both pictures are the same, and
// fills and bitmaps cover exactly the pixels Direct3D's top-left rule gives them: column c when
// x0 <= c + 0.5 < x1, rows alike.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "draw_offscreen.h"

namespace {

constexpr uint32_t kClearColour = 0xFF0000FFu;  // outside the program area, where no bar is
constexpr uint32_t kBackground = 0xFF3F3F3Fu;   // the program area, SetColor(0.25, 0.25, 0.25)
constexpr uint32_t kFill = 0xFFFFFFFFu;
constexpr uint32_t kBar = 0xFF000000u;  // the letterbox
constexpr int64_t kAny = -1;            // a pixel the rule check leaves to the comparison
constexpr int64_t kBitmap = -2;         // covered by a bitmap: any colour but the background
constexpr float kOffsets[] = {0.0f, 0.25f, 0.5f, 0.75f};

struct ScreenCase {
    const char* name;
    int width, height;
    bool autoscale;  // from 1024x768, aspect ratio retained
};

// Program coordinates to screen pixels: the screen transform scales and shifts, nothing more.
struct Mapping {
    double scale_x, scale_y, shift_x, shift_y;
};

// Pixels a fill or an upright bitmap covers, by the top-left rule; an empty range when none.
void Covered(double a0, double a1, int limit, int* first, int* end) {
    *first = std::max(0, static_cast<int>(std::ceil(a0 - 0.5)));
    *end = std::min(limit, static_cast<int>(std::ceil(a1 - 0.5)));
}

class SubpixelPixels : public OffscreenDraw {
   protected:
    // The expected picture: a colour, kAny or kBitmap per pixel.
    struct Expected {
        int width, height;
        Mapping map;
        std::vector<int64_t> px;
        void Rect(float x, float y, float w, float h, int64_t value) {
            int x0, x1, y0, y1;
            Covered(map.shift_x + map.scale_x * x, map.shift_x + map.scale_x * (x + w), width, &x0, &x1);
            Covered(map.shift_y + map.scale_y * y, map.shift_y + map.scale_y * (y + h), height, &y0, &y1);
            for (int r = y0; r < y1; ++r)
                for (int c = x0; c < x1; ++c) px[static_cast<size_t>(r) * width + c] = value;
        }
        // Anything whose pixels the rule does not settle: its bounds and a margin around them.
        void Unchecked(float x, float y, float w, float h) { Rect(x - 2, y - 2, w + 4, h + 4, kAny); }
    };

    void StartScreen(const ScreenCase& c) {
        Start(c.width, c.height);
        program_ = znProgram{};
        program_.parameters.width = c.width;  // autoscale set-up turns these into the reference size
        program_.parameters.height = c.height;
        program_.parameters.reference_width = c.autoscale ? 1024 : c.width;
        program_.parameters.reference_height = c.autoscale ? 768 : c.height;
        zn_core.program = &program_;
        zn_video_mode.reference_width = program_.parameters.reference_width;
        zn_video_mode.reference_height = program_.parameters.reference_height;
        zn_core.autoscale = c.autoscale ? 1 : 0;
        if (c.autoscale) zn_core.features = strdup("AUTOSCALE_RETAIN_ASPECT_RATIO");
        ZNI_SetupAutoscale();
        ZNI_UpdateAutoscale();
        std::vector<uint32_t> texels(64);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = 0xFF800000u | (static_cast<uint32_t>(i) * 0x0B0D07u & 0x7FFFFFu);
        bitmap_ = Uploaded(8, 8, texels);
    }
    void EndScreen() {
        std::free(zn_core.features);
        zn_core.features = nullptr;
        zn_core.program = nullptr;
        TearDown();
    }

    // Presents the frame drawn so far and begins the next, as the engine's frame does.
    void NextFrame() {
        Flush();
        renderer->EndFrame();
        renderer->BeginFrame(0);
        ZNI_BeginFrameDrawing();
    }

    // One frame of the scene, as a game draws it under the screen transform, with the
    // letterbox; answers the screen and fills `expected` with what the rule gives.
    std::vector<uint8_t> DrawScene(Expected* expected) {
        const float w = static_cast<float>(program_.parameters.width);
        const float h = static_cast<float>(program_.parameters.height);
        const double sx = zn_core.scale_x, sy = zn_core.scale_y;
        *expected = Expected{
            zn_screen.width,
            zn_screen.height,
            Mapping{sx, sy, zn_screen.width / 2.0 - sx * w / 2.0, zn_screen.height / 2.0 - sy * h / 2.0},
            {}};
        const bool bars = zn_core.offset_x > 0 || zn_core.offset_y > 0;
        expected->px.assign(static_cast<size_t>(zn_screen.width) * zn_screen.height,
                            bars ? kBar : kClearColour);

        ZN_ClearScreen(0, 0, 1);
        ZNI_SetScreenTransform();
        g_engine.SetColor(0.25f, 0.25f, 0.25f);
        ZN_FillRectangle(0, 0, w, h);
        expected->Rect(0, 0, w, h, kBackground);
        g_engine.SetColor(1, 1, 1);
        // Each column of cells one offset pair; sizes put the far edge on a pixel centre or off it.
        for (int i = 0; i < 16; ++i) {
            const float x = 16.0f + 16.0f * static_cast<float>(i) + kOffsets[i % 4], dy = kOffsets[i / 4];
            for (float size : {4.5f, 8.0f}) {
                const float y = (size == 8.0f ? 32.0f : 16.0f) + dy;
                ZN_FillRectangle(x, y, size, size);
                expected->Rect(x, y, size, size, kFill);
            }
            ZN_SetTextureFilter(1);
            ZN_DrawBitmap(bitmap_, x, 48.0f + dy);  // texel for pixel at offset 0, filtered between
            expected->Rect(x, 48.0f + dy, 8, 8, kBitmap);
            ZN_SetTextureFilter(0);
            ZN_DrawBitmapRotated(bitmap_, x + 6, 70.0f + dy, 0, 1.5f);  // scaled, point-filtered
            expected->Rect(x, 64.0f + dy, 12, 12, kBitmap);
            ZN_SetTextureFilter(1);
            ZN_DrawBitmapRotated(bitmap_, x + 5, 90.0f + dy, 0.5f, 1);  // rotated
            expected->Unchecked(x, 84.0f + dy, 10, 10);
            ZN_DrawLine(x, 104.0f + dy, x + 10, 104.0f + dy);
            ZN_DrawLine(x + 2, 110.0f + dy, x + 2, 118.0f + dy);
            ZN_DrawLine(x + 4, 110.0f + dy, x + 12, 116.0f + dy);
            expected->Unchecked(x, 104.0f + dy, 12, 14);
            const znVertex triangle[3] = {{x, 124.0f + dy, 0.5f, kFill, 0, 0},
                                          {x + 9.5f, 124.0f + dy, 0.5f, kFill, 0, 0},
                                          {x, 131.5f + dy, 0.5f, kFill, 0, 0}};
            const uint16_t indices[3] = {0, 1, 2};
            ZN_DrawTriangles(nullptr, triangle, 3, indices, 3);
            expected->Unchecked(x, 124.0f + dy, 10, 8);
        }
        // A scissor rectangle, which moves the projection with the viewport: a clear inside it, and
        // fills whose edges lie inside it.
        ZN_PushScissorRectangle(16, 140, 256, 12);
        ZN_ClearScreen(0, 1, 0);
        for (int i = 0; i < 16; ++i)
            ZN_FillRectangle(16.0f + 16.0f * static_cast<float>(i) + kOffsets[i % 4],
                             141.0f + kOffsets[i / 4], 4.5f, 8.0f);
        ZN_PopScissorRectangle();
        expected->Unchecked(16, 140, 256, 12);
        ZNI_DrawLetterbox();
        ZN_PopTransform();
        return Screen();
    }

    // Pixels that differ from the expected picture: their count and the first few.
    static std::string Differences(const std::vector<uint8_t>& px, const Expected& expected) {
        int count = 0;
        std::ostringstream first;
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x) {
                const int64_t want = expected.px[static_cast<size_t>(y) * expected.width + x];
                const uint32_t got = At(px, expected.width, x, y);
                const bool ok = want == kAny || (want == kBitmap ? got != kBackground : got == want);
                if (ok) continue;
                if (++count <= 4) first << " (" << x << "," << y << ") " << std::hex << got << std::dec;
            }
        return count ? std::to_string(count) + " pixels, first" + first.str() : "";
    }

    znProgram program_{};
    znBitmap* bitmap_ = nullptr;
};

}  // namespace

TEST_F(SubpixelPixels, WindowAndOffscreenFollowTheTopLeftRule) {
    const ScreenCase cases[] = {
        {"unscaled 320x240", 320, 240, false},
        {"autoscaled to 640x483", 640, 483, true},  // program y 0 lands on 1.5
        {"autoscaled to 640x481", 640, 481, true},  // on 0.5
        {"autoscaled to 641x480", 641, 480, true},  // program x 0 on 0.5
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartScreen(c);
        // Through the back buffer's texture: the window's size differs from the back buffer's.
        D3D8Test_ResizeWindow(window, c.width + 16, c.height);
        NextFrame();
        Expected expected;
        const std::vector<uint8_t> copied = DrawScene(&expected);
        EXPECT_EQ(Differences(copied, expected), "") << "through the texture";
        // Straight into the window, sized back.
        D3D8Test_ResizeWindow(window, c.width, c.height);
        NextFrame();
        const int copies = D3D8Test_Counters().presents_copied;
        const std::vector<uint8_t> direct = DrawScene(&expected);
        EXPECT_EQ(Differences(direct, expected), "") << "straight into the window";
        NextFrame();
        EXPECT_EQ(D3D8Test_Counters().presents_copied, copies) << "the frame was not drawn in the window";
        int differ = 0;
        for (size_t p = 0; p < direct.size(); p += 4) differ += std::memcmp(&direct[p], &copied[p], 4) != 0;
        EXPECT_EQ(differ, 0) << "pixels that differ between the two";
        EndScreen();
    }
}
