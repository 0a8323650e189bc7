// The overlays' and the console's text on the offscreen device: the frame-rate box, the device
// information page, the F10 batch counter and the console opened by its key, drawn with a block
// font (8 x 16 white blocks, advance 10, line height 18) that is both the first font (pool slot 0)
// and "core/console.mft". The table's DrawText records each text and draws it through the engine.
// Each case runs in its own process (CTest); SetUp still empties the font pool and TearDown
// resets the console.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core_console.h"
#include "core/core_log.h"
#include "core/core_test.h"
#include "draw_offscreen.h"
#include "font/font.h"
#include "font/font_internal.h"
#include "font/font_test.h"
#include "tests/font/font_builders.h"

namespace {

constexpr int kW = 800;
constexpr int kH = 600;
constexpr int kKeyF6 = 117;
constexpr int kKeyF10 = 121;

std::vector<std::string> texts;  // "x y|text"

float RecordAndDrawText(znFont* font, float x, float y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    texts.push_back(TextCall(x, y, format, args));
    va_end(args);
    const std::string& call = texts.back();
    return ZN_DrawText(font, x, y, "%s", call.c_str() + call.find('|') + 1);
}

class OverlayText : public OffscreenDraw {
   protected:
    void SetUp() override {
        Start(kW, kH);
        ZNI_TestResetFonts();
        texts.clear();
        g_engine.GetFont = ZN_GetFont;
        g_engine.DrawText = RecordAndDrawText;
        // Pool slot 0 becomes the block font named like the console's font, packed and uploaded.
        font = ZN_GetFont("!NONE");
        ASSERT_EQ(font, &zn_font_pool[0]);
        char* old_name = font->name;
        ZNI_FreeGlyphArray(font->glyphs, font->glyph_count);
        zntest::BlockFontSpec spec;
        spec.ready = false;
        zntest::MakeBlockFont(font, spec, "core/console.mft");
        std::free(old_name);
        font->ref_count = 1;
        ZN_RecreateFontAtlas(font);
        ASSERT_TRUE(font->glyphs['0'].bitmap.hw.loaded);
        // A blue background tells the 0.8 black boxes (blue 51) from what lies outside them.
        ZN_ClearScreen(0, 0, 1);
    }
    void TearDown() override {
        CoreTest_ResetConsole();
        ZNI_TestResetFonts();
        std::free(zn_core.features);
        zn_core.features = nullptr;
        OffscreenDraw::TearDown();
    }

    // Every pixel of the w x h block at (x, y) is white.
    static void ExpectWhiteBlock(const std::vector<uint8_t>& px, int x, int y, int w, int h) {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx) ASSERT_EQ(At(px, kW, xx, yy), 0xFFFFFFFFu) << xx << "," << yy;
    }
    // (r, g, b) within 2 of each channel.
    static void ExpectColour(const std::vector<uint8_t>& px, int x, int y, int r, int g, int b) {
        const uint32_t v = At(px, kW, x, y);
        EXPECT_NEAR(Channel(v, 16), r, 2) << x << "," << y;
        EXPECT_NEAR(Channel(v, 8), g, 2) << x << "," << y;
        EXPECT_NEAR(Channel(v, 0), b, 2) << x << "," << y;
    }

    znFont* font = nullptr;
};

}  // namespace

TEST_F(OverlayText, FrameRateBoxAndDigit) {
    zn_core.show_fps = 1;
    ZNI_DrawOverlays(0.016f);  // no 1.5 s window yet: 0 frames per second
    EXPECT_EQ(texts, std::vector<std::string>{"2 2|0"});
    const std::vector<uint8_t> px = Screen();
    // The 8-bit pen moves up 2: the "0" block covers x 2..9, y 0..15.
    ExpectWhiteBlock(px, 2, 0, 8, 16);
    // The box (1, 1, width 10 + 2, height 16 + 2), black at 0.8 over the blue.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{1, 1}, {10, 5}, {12, 18}, {5, 17}})
        ExpectColour(px, x, y, 0, 0, 51);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 5}, {13, 5}, {5, 19}, {11, 0}})
        ExpectColour(px, x, y, 0, 0, 255);
}

TEST_F(OverlayText, DeviceInformationPageByKeyOrFeature) {
    for (bool by_key : {true, false}) {
        SCOPED_TRACE(by_key ? "F6 held" : "SHOW_INFO");
        texts.clear();
        ZN_ClearScreen(0, 0, 1);
        zn_core.developer_mode = 1;
        zn_core.key_states[kKeyF6] = by_key ? 1 : 0;
        std::free(zn_core.features);
        zn_core.features = by_key ? nullptr : strdup("SHOW_INFO");
        ZNI_DrawOverlays(0.016f);
        std::vector<std::string> headings;
        for (const std::string& t : texts)
            if (t.find(" 5|") != std::string::npos) headings.push_back(t);
        EXPECT_EQ(headings, (std::vector<std::string>{"5 5|Device Info:", "205 5|Boot Settings:",
                                                      "405 5|Program:", "605 5|System:"}));
        const std::vector<uint8_t> px = Screen();
        // The page keeps the box's alpha 0.8 for its text: white over the box (0, 0, 51) gives
        // (204, 204, 214), the grey 0.7 gives (142, 142, 153).
        // "Device Info:": 'D' at x 5..12, y 3..18; the gap before 'e' shows the box.
        for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 3}, {12, 18}, {8, 10}, {15, 3}, {22, 18}})
            ExpectColour(px, x, y, 204, 204, 214);
        ExpectColour(px, 13, 10, 0, 0, 51);
        ExpectColour(px, 5, 2, 0, 0, 51);
        // The first line below, one line height (18) further down.
        ExpectColour(px, 8, 30, 142, 142, 153);
        // Below the page the background is untouched.
        ExpectColour(px, 8, 215, 0, 0, 255);
    }
}

TEST_F(OverlayText, BatchCounterOnlyWhileF10IsHeld) {
    zn_core.developer_mode = 1;
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "F10 held" : "F10 up");
        texts.clear();
        ZN_ClearScreen(0, 0, 1);
        zn_core.key_states[kKeyF10] = held ? 1 : 0;
        zn_core.batch_count = 0;
        zn_core.triangle_count = 0;
        ZN_FillRectangle(300, 300, 10, 10);
        ZNI_EndFrameDrawing();
        const std::vector<uint8_t> px = Screen();
        if (!held) {
            EXPECT_TRUE(texts.empty());
            ExpectColour(px, 52, 12, 0, 0, 255);
            continue;
        }
        EXPECT_EQ(texts, std::vector<std::string>{"50 10|1 batches, 2 triangles"});
        // '1' at x 50..57, y 8..23 on the opaque black box (45, 5, 400, 30).
        ExpectWhiteBlock(px, 50, 8, 8, 16);
        ExpectColour(px, 58, 12, 0, 0, 0);
        ExpectColour(px, 46, 6, 0, 0, 0);
        ExpectColour(px, 44, 6, 0, 0, 255);
    }
}

TEST_F(OverlayText, ConsoleOpenedByItsKeyDrawsLinesInputAndFilter) {
    auto dispatch = [](int type, uint8_t character) {
        znEvent event{};
        event.type = static_cast<uint32_t>(type);
        event.ch.character = character;
        int answer = 0;
        return zn_console.FilterEvent(&event, &answer);
    };
    zn_console.started = 1;
    zn_console.toggle_key = ZN_DEFAULT_CONSOLE_KEY;
    ASSERT_TRUE(dispatch(ZN_EVENT_CHARACTER, 0xA7));  // §
    ASSERT_EQ(zn_console.open, 1);
    zn_console.Animate(0.25f);  // fully open
    zn_console.blink = 0;       // the caret at full alpha
    ASSERT_EQ(zn_console.slide, 1.0f);
    ZN_LogEx(ZN_LOG_INFO, "grab it");
    ZN_LogEx(ZN_LOG_ERROR, "boom");
    ASSERT_STREQ(zn_console.lines.data[zn_console.lines.count - 1].thread, "MAIN");
    // Screen 800 x 600: console height 480, input line at 462 (480 - line height), the newest
    // history line at 442; its text starts at (int)(110 + 0.9 x width of "[MAIN]>") + 10 = 183.
    const int text_x = static_cast<int>(110 + 0.9f * 70) + 10;
    zn_console.Draw(kW, kH);
    std::vector<uint8_t> px = Screen();
    // The background (0.2, 0.3, 0.5) at alpha 0.6 over the blue, where no text lies.
    ExpectColour(px, 600, 100, 31, 46, 178);
    // "boom" in red, 8-bit pen up 2: 'b' at x 183..190, y 440..455.
    ExpectColour(px, text_x + 3, 447, 255, 0, 0);
    ExpectColour(px, text_x + 8, 447, 31, 46, 178);  // the gap before the first 'o'
    ExpectColour(px, text_x + 13, 447, 255, 0, 0);

    // Typed "ab" filters the history to "grab it", its match in #1199ff.
    ASSERT_TRUE(dispatch(ZN_EVENT_CHARACTER, 'a'));
    ASSERT_TRUE(dispatch(ZN_EVENT_CHARACTER, 'b'));
    ASSERT_STREQ(zn_console.input, "ab");
    ZN_ClearScreen(0, 0, 1);
    zn_console.Draw(kW, kH);
    px = Screen();
    ExpectColour(px, text_x + 3, 447, 255, 255, 255);   // 'g'
    ExpectColour(px, text_x + 23, 447, 17, 153, 255);   // 'a'
    ExpectColour(px, text_x + 33, 447, 17, 153, 255);   // 'b'
    ExpectColour(px, text_x + 43, 447, 31, 46, 178);    // the blank
    ExpectColour(px, text_x + 53, 447, 255, 255, 255);  // 'i': white again after the match
    // The input line in white at x 10 (y 461..476), the caret 2 wide at x 30 = width of "ab" + 10.
    ExpectWhiteBlock(px, 10, 461, 8, 16);
    ExpectWhiteBlock(px, 20, 461, 8, 16);
    ExpectWhiteBlock(px, 30, 462, 2, 13);
    ExpectColour(px, 32, 466, 31, 46, 178);
}
