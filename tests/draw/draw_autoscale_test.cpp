// Autoscale, overlay zoom, screen transform, pointer mapping, letterbox and overlays.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "core/core_console.h"
#include "core/core_event.h"
#include "core/core_test.h"
#include "draw_fixture.h"

namespace {

// Records each drawing call's arguments in call order, so tests can compare them whole.
struct SpyCalls {
    std::vector<std::vector<float>> fills;
    std::vector<std::vector<float>> lines;
    std::vector<std::string> texts;  // "x y|text"
    int extension_calls = 0;
};
// The engine hooks are plain functions, so they reach this record through a global. It is reset in
// SetUp and between steps.
SpyCalls spy;
znFont page_font{};  // what GetFont("core/console.mft") answers

void SpyFill(float x, float y, float w, float h) {
    spy.fills.push_back({x, y, w, h});
}
void SpyLine(float x0, float y0, float x1, float y1) {
    spy.lines.push_back({x0, y0, x1, y1});
}
// Formats the call through TextCall into the 'x y|text' form; the font is ignored and 0 is
// returned.
float SpyText(znFont*, float x, float y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    spy.texts.push_back(TextCall(x, y, format, args));
    va_end(args);
    return 0;
}
znFont* SpyGetFont(const char*) {
    return &page_font;
}
// Counts its calls and answers null.
const char* SpyExtension(const char*, const char*) {
    ++spy.extension_calls;
    return nullptr;
}

class AutoscaleTest : public DrawTest {
   protected:
    // Each case gets a fresh program that zn_core points at, and an empty spy record.
    void SetUp() override {
        DrawTest::SetUp();
        program = znProgram{};
        zn_core.program = &program;
        spy = SpyCalls{};
    }
    // The program is a fixture member and the feature text may be the static below, so both
    // pointers are cleared before the fixture goes away.
    void TearDown() override {
        CoreTest_ResetConsole();
        zn_core.program = nullptr;
        zn_core.features = nullptr;
        DrawTest::TearDown();
    }
    // Screen sw x sh, program (and window) of the same size asking for reference rw x rh.
    void Setup(int sw, int sh, int rw, int rh, bool retain) {
        zn_screen.width = sw;
        zn_screen.height = sh;
        zn_screen.native_orientation = sw >= sh ? 4 : 1;
        program.parameters.width = sw;
        program.parameters.height = sh;
        program.parameters.reference_width = rw;
        program.parameters.reference_height = rh;
        // The video mode is copied before ZNI_SetupAutoscale, which rewrites program.parameters to
        // the reference size when it scales.
        zn_video_mode = program.parameters;
        zn_core.autoscale = 1;  // the AUTOSCALE feature, as engine start sets it
        // Static, so the non-const feature text outlives the call.
        static char retain_feature[] = "AUTOSCALE_RETAIN_ASPECT_RATIO";
        zn_core.features = retain ? retain_feature : nullptr;
        ZNI_SetupAutoscale();
    }
    void UseSpyTable() {
        g_engine.FillRectangle = SpyFill;
        g_engine.DrawLine = SpyLine;
        g_engine.DrawText = SpyText;
        g_engine.Extension = SpyExtension;
    }
    znProgram program{};
};

}  // namespace

TEST_F(AutoscaleTest, AutoscaleTable) {
    struct Case {
        int sw, sh, rw, rh;
        bool retain;
        float scale_x, scale_y, off_x, off_y;
    };
    // 1024x768 on 1280x720 scales by 1.25 and 0.9375 separately. Retaining the aspect uses the
    // smaller, 0.9375, so the program spans 960 and is centred at (1280 - 960) / 2 = 160. 720x720
    // gives scale 1 and offset 280. 768x1024 gives 720 / 1024 = 0.703125, a 540-wide area and
    // offset 370.
    const Case cases[] = {
        {1280, 720, 1024, 768, false, 1.25f, 0.9375f, 0, 0},
        {1280, 720, 1024, 768, true, 0.9375f, 0.9375f, 160, 0},
        {1280, 720, 720, 720, true, 1, 1, 280, 0},
        {1280, 720, 768, 1024, true, 0.703125f, 0.703125f, 370, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rw << "x" << c.rh << " retain " << c.retain);
        Setup(c.sw, c.sh, c.rw, c.rh, c.retain);
        EXPECT_TRUE(zn_core.autoscale);
        EXPECT_EQ(program.parameters.width, c.rw);
        EXPECT_FLOAT_EQ(zn_core.scale_x, c.scale_x);
        EXPECT_FLOAT_EQ(zn_core.scale_y, c.scale_y);
        EXPECT_EQ(zn_core.offset_x, c.off_x);
        EXPECT_EQ(zn_core.offset_y, c.off_y);
        EXPECT_FLOAT_EQ(zn_core.inverse_scale_x, 1.0f / c.scale_x);
    }
    EXPECT_NEAR(1.0f / 0.9375f, 1.0666667f, 1e-6);
}

TEST_F(AutoscaleTest, ScalingOffWhenNotNeededOrWithoutAReference) {
    // Equal screen and reference sizes need no scaling, so autoscale turns off with scale 1.
    Setup(1280, 720, 1280, 720, false);
    EXPECT_FALSE(zn_core.autoscale);
    EXPECT_EQ(zn_core.scale_x, 1.0f);

    // A later set-up on a changed screen scales again: the request is kept.
    Setup(1920, 1080, 1280, 720, false);
    EXPECT_TRUE(zn_core.autoscale);
    EXPECT_FLOAT_EQ(zn_core.scale_x, 1.5f);

    g_table.log.clear();
    // A 0x0 reference logs one line, switches scaling off and leaves the program width at the
    // screen's.
    Setup(1280, 720, 0, 0, false);
    EXPECT_FALSE(zn_core.autoscale);
    EXPECT_EQ(program.parameters.width, 1280);
    ASSERT_FALSE(g_table.log.empty());
    EXPECT_EQ(g_table.log[0],
              "Autoscaling needs a reference resolution (got 0x0): autoscaling switched off.");
    // After that the update must not produce an infinite inverse, and the pointer passes through
    // unchanged.
    ZNI_UpdateAutoscale();
    EXPECT_TRUE(std::isfinite(zn_core.inverse_scale_x));
    ZNI_PostPointerEventXY(ZN_EVENT_POINTER_MOVE, 0, 640, 360);
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_X], 640u);
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_X + 1], 360u);
}

TEST_F(AutoscaleTest, OverlayZoomSetter) {
    Setup(1280, 720, 1280, 720, false);
    // Zoom 0.5 centres a half-size area: (1280 - 640) / 2 = 320 and (720 - 360) / 2 = 180.
    EXPECT_TRUE(ZNI_SetOverlayZoom(0.5f));
    EXPECT_EQ(zn_core.zoom_offset_x, 320);
    EXPECT_EQ(zn_core.zoom_offset_y, 180);
    const float inf = std::numeric_limits<float>::infinity();
    // Zooms so small or large that the pointer mapping would leave 32 bits are refused too.
    for (float bad : {0.0f, -1.0f, std::nanf(""), inf, 1e-30f, 1.4013e-45f, 0.0009f, 1001.0f, 3e38f}) {
        g_table.log.clear();
        // Each refused zoom logs exactly one line and keeps the previous zoom of 0.5.
        EXPECT_FALSE(ZNI_SetOverlayZoom(bad)) << bad;
        EXPECT_EQ(zn_core.overlay_zoom, 0.5f);
        ASSERT_EQ(g_table.log.size(), 1u);
        EXPECT_EQ(g_table.log[0].rfind("Overlay zoom ", 0), 0u);
        EXPECT_NE(g_table.log[0].find(" refused: it must be a number from 0.001 to 1000."),
                  std::string::npos);
    }
    // At zoom 0.5 the screen centre still maps to itself: (640 - 320) / 0.5 = 640.
    ZNI_PostPointerEventXY(ZN_EVENT_POINTER_MOVE, 0, 640, 360);
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_X], 640u);
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_X + 1], 360u);
    // The bounds themselves hold, and the pointer stays a screen-sized distance from the centre.
    struct {
        float zoom;
        int32_t x;  // the pointer at the screen's left edge
    } edges[] = {{0.001f, -639000}, {1000.0f, 639}};
    // At zoom 0.001 the expected value fits an offset of 639: (0 - 639) / 0.001 = -639000. At zoom
    // 1000 the offset is -639360, and 639360 / 1000 gives about 639.
    for (const auto& e : edges) {
        ASSERT_TRUE(ZNI_SetOverlayZoom(e.zoom)) << e.zoom;
        ZNI_PostPointerEventXY(ZN_EVENT_POINTER_MOVE, 0, 0, 360);
        EXPECT_NEAR(static_cast<int32_t>(zn_core.key_states[ZN_MOUSE_X]), e.x, 2) << e.zoom;
    }
}

TEST_F(AutoscaleTest, ScreenTransformAndPointer) {
    Setup(800, 600, 800, 600, false);
    float m[16];
    // Equal sizes give the identity matrix. The x and y translations sit at indices 3 and 7.
    ZNI_ScreenTransform(m);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], identity[i]) << i;

    Setup(1280, 720, 1024, 768, true);
    ZNI_ScreenTransform(m);
    // Program corners (0, 0) and (1024, 768) land at the program area's corners.
    EXPECT_FLOAT_EQ(m[3], 160);
    // For the 1024x768 case, 0.9375 × 1024 + 160 = 1120 and 0.9375 × 768 + 0 = 720.
    EXPECT_FLOAT_EQ(m[7], 0);
    EXPECT_FLOAT_EQ(m[0] * 1024 + m[3], 1120);
    EXPECT_FLOAT_EQ(m[5] * 768 + m[7], 720);

    Setup(1280, 720, 720, 720, true);
    ZNI_ScreenTransform(m);
    EXPECT_FLOAT_EQ(m[3], 280);
    zn_core.key_states[ZN_MOUSE_X] = 99;
    // Screen x 280 is the program area's left edge, so it maps to program 0 and overwrites the old
    // 99.
    ZNI_PostPointerEventXY(ZN_EVENT_POINTER_MOVE, 0, 280, 0);
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_X], 0u);
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_X + 1], 0u);
}

TEST_F(AutoscaleTest, LetterboxBars) {
    UseSpyTable();
    Setup(1280, 720, 720, 720, true);  // offset_x only
    ZNI_DrawLetterbox();
    // The bars are in program units. With width 720, the right bar starts at 720 and the left one
    // ends at 0. Each is 720 wide and 722 high from -1, so it overlaps the top and bottom by one
    // unit.
    ASSERT_EQ(spy.fills.size(), 2u);
    EXPECT_EQ(spy.fills[0], (std::vector<float>{720, -1, 720, 722}));
    EXPECT_EQ(spy.fills[1], (std::vector<float>{-720, -1, 720, 722}));

    spy = SpyCalls{};
    Setup(720, 1280, 720, 720, true);  // offset_y only
    ZNI_DrawLetterbox();
    ASSERT_EQ(spy.fills.size(), 2u);
    // In portrait the bottom bar starts at program y 720 and spans x from -720 to 1440.
    EXPECT_EQ(spy.fills[0], (std::vector<float>{-720, 720, 2160, 720}));

    spy = SpyCalls{};
    Setup(800, 600, 800, 600, false);
    ZNI_SetOverlayZoom(1.5f);
    // At zoom 1.5 no bars are drawn.
    ZNI_DrawLetterbox();
    EXPECT_TRUE(spy.fills.empty());
    ZNI_SetOverlayZoom(0.5f);  // zoom offsets (200, 150)
    ZNI_DrawLetterbox();
    // At zoom 0.5 four bars border the 800x600 area exactly. The top and bottom bars are 302 high
    // and the left and right ones 402 wide, each ending or starting at an edge.
    EXPECT_EQ(spy.fills, (std::vector<std::vector<float>>{{-400, -302, 1600, 302},
                                                          {-400, 600, 1600, 302},
                                                          {-402, -300, 402, 1200},
                                                          {800, -300, 402, 1200}}));
}

TEST_F(AutoscaleTest, OverlaysFrameRateGraphAndKeys) {
    UseSpyTable();
    Setup(800, 600, 800, 600, false);
    // 751 frames of 2.5 ms average out to about 500 frames per second.
    for (int i = 0; i < 751; ++i) ZNI_DrawOverlays(0.0025f);
    EXPECT_NEAR(zn_core.fps, 500.0f, 0.5f);

    // The texts go to the text entries even while there is no first font.
    zn_core.show_fps = 1;
    spy = SpyCalls{};
    ZNI_DrawOverlays(0.0025f);
    // The frame-rate box is one 2x2 fill at (1, 1), with the rounded rate drawn beside it.
    EXPECT_EQ(spy.fills, (std::vector<std::vector<float>>{{1, 1, 2, 2}}));
    EXPECT_EQ(spy.texts, std::vector<std::string>{"2 2|500"});
    zn_core.show_fps = 0;

    zn_core.developer_mode = 1;
    zn_core.key_states[114] = 3;  // F3
    spy = SpyCalls{};
    ZNI_DrawOverlays(0.016f);
    ASSERT_FALSE(spy.fills.empty());
    // Key 114 in developer mode draws a panel 20 units narrower than the 800 width and a 100ms
    // high mark. It draws 781 lines, the first running across from x 10 to 790 at y 77.
    EXPECT_EQ(spy.fills[0], (std::vector<float>{10, 10, 780, 100}));
    EXPECT_EQ(spy.texts, std::vector<std::string>{"10 10|High: 100ms"});
    ASSERT_EQ(spy.lines.size(), 781u);
    EXPECT_EQ(spy.lines[0], (std::vector<float>{10, 77, 790, 77}));
    EXPECT_EQ(spy.lines[1], (std::vector<float>{10, 110, 10, 94}));
    // A narrower window: the sample goes where the index points, outside the shorter ring.
    for (int i = 0; i < 6; ++i) ZNI_DrawOverlays(0.004f);
    // At width 25 only six lines are drawn; at width 20 not even the panel appears.
    zn_video_mode.width = 25;
    spy = SpyCalls{};
    ZNI_DrawOverlays(0.05f);
    ASSERT_EQ(spy.lines.size(), 6u);
    EXPECT_EQ(spy.lines[1], (std::vector<float>{10, 110, 10, 106}));
    zn_video_mode.width = 20;
    spy = SpyCalls{};
    ZNI_DrawOverlays(0.016f);
    EXPECT_TRUE(spy.fills.empty());
    zn_core.key_states[114] = 0;

    // F4 acts once per press; held keys and the mouse words keep their hit bits.
    zn_core.key_states[115] = 3;
    for (int code : {112, 113, 114, 117}) zn_core.key_states[code] = 3;
    zn_core.key_states[121] = 3;
    zn_core.key_states[ZN_MOUSE_X] = 7;
    // Two frames with key 115 held call Extension only once. Keys 112, 113, 114, 117 and 121 and
    // the mouse word keep their values, and only keys 115 and 116 are read through get_key.
    ZNI_DrawOverlays(0.016f);
    ZNI_DrawOverlays(0.016f);
    EXPECT_EQ(spy.extension_calls, 1);
    ASSERT_FALSE(spy.texts.empty());
    EXPECT_EQ(spy.texts[0], "100 50|500");
    for (int code : {112, 113, 114, 117, 121}) EXPECT_EQ(zn_core.key_states[code], 3u) << code;
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_X], 7u);
    for (int code : g_table.get_key) EXPECT_TRUE(code == 115 || code == 116) << code;
}

TEST_F(AutoscaleTest, DeviceInformationPage) {
    UseSpyTable();
    // The page takes its font from GetFont, so rows are spaced by the spy font's line_height of
    // 14: y 5, 19, 33.
    g_engine.GetFont = SpyGetFont;
    page_font.height = 12;
    page_font.line_height = 14;
    Setup(1280, 720, 1024, 768, true);
    zn_screen.desktop_width = 1920;
    zn_screen.desktop_height = 1080;
    zn_core.boot_width = 1280;
    zn_core.boot_height = 720;
    zn_core.boot_windowed = 1;
    ASSERT_TRUE(ZNI_SetOverlayZoom(0.5f));
    std::snprintf(program.title, sizeof(program.title), "Demo");
    std::snprintf(program.version, sizeof(program.version), "1.2");
    zn_core.key_states[ZN_MOUSE_X] = 7;
    zn_core.key_states[ZN_MOUSE_Y] = 9;
    zn_core.developer_mode = 1;
    zn_core.key_states[117] = 1;  // F6 held
    ZNI_DrawOverlays(0.016f);
    // Columns start every 200 units from x 5. Separators sit at 190, 390 and 590 under a panel 210
    // high spanning the 1280-wide screen. Scales print with three decimals.
    const std::vector<std::string> expected = {"5 5|Device Info:",
                                               "5 19|Screen: 1280x720",
                                               "5 33|Desktop: 1920x1080",
                                               "5 47|Free resolution",
                                               "5 61|Orientation: LANDSCAPE",
                                               "205 5|Boot Settings:",
                                               "205 19|Screen: 1280x720 (window)",
                                               "205 33|Autoscaling",
                                               "205 47|Scale X 0.938",
                                               "205 61|Scale Y 0.938",
                                               "205 75|Offset X 160.000",
                                               "205 89|Offset Y 0.000",
                                               "205 103|",
                                               "205 117|Overlay Zoom",
                                               "205 131|Zoom 0.500",
                                               "205 145|Offset X 320.000",
                                               "205 159|Offset Y 180.000",
                                               "405 5|Program:",
                                               "405 19|Current size 1024x768",
                                               "405 33|Ref size 1024x768",
                                               "405 47|Validated size 1280x720",
                                               "405 61|Title: Demo",
                                               "405 75|Version: 1.2",
                                               "605 5|System:",
                                               "605 19|Native platform: WINDOWS",
                                               "605 33|Mouse 7, 9"};
    EXPECT_EQ(spy.texts, expected);
    EXPECT_EQ(spy.fills, (std::vector<std::vector<float>>{
                             {0, 0, 1280, 210}, {190, 5, 1, 200}, {390, 5, 1, 200}, {590, 5, 1, 200}}));
}

TEST_F(AutoscaleTest, ConsoleSlidesOverTheVideoMode) {
    UseSpyTable();
    zn_video_mode.width = 640;  // the screen record stays 800 x 600
    zn_video_mode.height = 480;
    zn_console.started = 1;
    zn_console.open = 1;
    ZNI_DrawOverlays(0.25f);  // a whole slide
    EXPECT_EQ(zn_console.slide, 1.0f);
    ASSERT_FALSE(spy.fills.empty());
    // The console fill spans the video mode's 640 width, not the screen's, and 384 is 0.8 of its
    // 480 height.
    EXPECT_EQ(spy.fills[0][2], 640.0f);
    EXPECT_NEAR(spy.fills[0][3], 384.0f, 0.01f);
}
