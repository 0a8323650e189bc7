// Text drawing and measuring with block fonts made in memory (8-bit and their UTF-8 twins:
// width 8, advance 10, line feed advance 0, line height 18, height 16) on the recording
// renderer's batch. Each case runs in its own process (CTest); SetUp resets the engine state.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/core_popup.h"
#include "core/core_state.h"
#include "core/core_test.h"
#include "core/core_thread.h"
#include "draw_fixture.h"
#include "font/font.h"
#include "font_builders.h"
#include "render/draw.h"

namespace {

// Holds four vertices in recorded order: top-left, top-right, bottom-left, bottom-right, as the
// corner checks in GlyphQuadCorners show (x 11, 19, 11, 19; y 21, 21, 37, 37).
struct Quad {
    znVertex v[4];
};

// Each spy call is stored as formatted text so the tests can compare exact strings; SetUp clears
// it, and so do the tag tests before each draw they check.
std::vector<std::string> g_spy;  // SetColor / SetAlpha / GetBitmap / DrawBitmapRotated calls
// The only bitmap the spy returns, under the name "icon"; SetUp resets it to 12 x 6 for each case.
znBitmap g_image{};

// Logs with three decimals, then forwards to the real setter so zn_core.draw_colour still changes;
// BarsColoursAndAlpha reads that colour after the draw.
void SpySetColor(float r, float g, float b) {
    char text[96];
    std::snprintf(text, sizeof text, "SetColor %.3f %.3f %.3f", r, g, b);
    g_spy.emplace_back(text);
    ZN_SetColorBGRA(r, g, b);
}
// Forwards after logging; a tag alpha of 0x80 shows as 128 / 255 = 0.502.
void SpySetAlpha(float a) {
    char text[64];
    std::snprintf(text, sizeof text, "SetAlpha %.3f", a);
    g_spy.emplace_back(text);
    ZN_SetAlpha(a);
}
// Returns a bitmap only for "icon" and nullptr for any other name, so "|i 'missing'|" runs the
// path with no image.
znBitmap* SpyGetBitmap(const char* name) {
    g_spy.push_back(std::string("GetBitmap ") + name);
    return std::string(name) == "icon" ? &g_image : nullptr;
}
// Only records the call and draws nothing, so image tags add no quads to the recorded batch.
void SpyDrawBitmapRotated(znBitmap*, float x, float y, float angle, float scale) {
    char text[128];
    std::snprintf(text, sizeof text, "DrawBitmapRotated %.2f %.2f %.3f %.3f", x, y, angle, scale);
    g_spy.emplace_back(text);
}

class TextTest : public DrawTest {
   protected:
    znFont font8{};
    znFont font_utf{};
    znProgram program{};

    // The engine hooks are swapped for the spies before the fonts are built, and developer mode is
    // on so that popups are raised.
    void SetUp() override {
        DrawTest::SetUp();
        zn_core.developer_mode = 1;
        zn_core.bound_program = &program;
        g_spy.clear();
        g_engine.SetColor = SpySetColor;
        g_engine.SetAlpha = SpySetAlpha;
        g_engine.GetBitmap = SpyGetBitmap;
        g_engine.DrawBitmapRotated = SpyDrawBitmapRotated;
        g_image = znBitmap{};
        g_image.width = 12;
        g_image.height = 6;
        zntest::MakeBlockFont(&font8, {});
        zntest::BlockFontSpec utf;
        utf.utf8 = true;
        zntest::MakeBlockFont(&font_utf, utf);
    }
    // Frees both fonts before the base teardown.
    void TearDown() override {
        zntest::FreeBlockFont(&font8);
        zntest::FreeBlockFont(&font_utf);
        DrawTest::TearDown();
    }

    // Clearing the recorded calls first leaves Quads only this draw's calls; Flush hands the batch
    // to the recorder. The text goes in through "%s" so that '|' or '%' in it are never read as
    // format directives.
    float Draw(znFont* f, float x, float y, const char* text) {
        rec->calls.clear();
        const float w = ZN_DrawText(f, x, y, "%s", text);
        Flush();
        return w;
    }

    // Keeps calls whose op starts with "DrawIndexed" (rfind at 0 tests the prefix) and cuts their
    // vertices into groups of four; the test i + 3 < size drops a trailing partial group.
    std::vector<Quad> Quads() const {
        std::vector<Quad> out;
        for (const DrawCall& c : rec->calls) {
            if (c.op.rfind("DrawIndexed", 0) != 0) continue;
            for (size_t i = 0; i + 3 < c.vertices.size(); i += 4) {
                Quad q;
                for (int k = 0; k < 4; ++k) q.v[k] = c.vertices[i + k];
                out.push_back(q);
            }
        }
        return out;
    }

    static znTextSize Measure(znFont* f, const char* text) { return ZNI_MeasureText(f, text); }
};

// ---- Measuring and breaking

TEST_F(TextTest, MeasuresLinesAndBreaksBothKindsOfFont) {
    // Sizes are glyphs x advance 10 and lines x 18: "x\n\nabc" has three lines (54) and is as wide
    // as "abc" (30).
    struct Case {
        const char* text;
        float wrap;
        float w8, h8;  // 8-bit font
        float wu, hu;  // UTF-8 twin
    } cases[] = {
        {"x\n\nabc", 64000, 30, 54, 30, 54},
        {"\nabc", 64000, 30, 18, 30, 36},  // 8-bit: a leading line feed is measured as a glyph
        // 8-bit: a blank that fits is measured, so line feeds right behind it end lines
        {"Score: 10 \nLives: 3", 64000, 100, 36, 100, 36},
        {"ab \ncd", 64000, 30, 36, 30, 36},
        {"a \n\nb", 64000, 20, 54, 20, 54},
        {"\n\nabc", 64000, 30, 36, 30, 54},
        {"aaaa bbbb", 90, 40, 36, 40, 36},
        {"aaaa bbbb", 91, 90, 18, 90, 18},
        {"a||b", 64000, 30, 18, 30, 18},
    };
    // Wrap 64000 never breaks these texts. The nine-glyph "aaaa bbbb" is 90 wide: at wrap 90 it
    // becomes two 40-wide lines (36 high), at 91 it stays one line.
    for (const Case& c : cases) {
        zn_core.text_wrap_width = c.wrap;
        znTextSize s8 = Measure(&font8, c.text);
        znTextSize su = Measure(&font_utf, c.text);
        EXPECT_EQ(s8.width, c.w8) << c.text << " wrap " << c.wrap;
        EXPECT_EQ(s8.height, c.h8) << c.text << " wrap " << c.wrap;
        EXPECT_EQ(su.width, c.wu) << c.text << " wrap " << c.wrap;
        EXPECT_EQ(su.height, c.hu) << c.text << " wrap " << c.wrap;
    }
}

// Width 30 x scale 2 = 60; three lines x line height 36 = 108.
TEST_F(TextTest, FontScaleAndSizeOverride) {
    font8.scale = 2.0f;  // an "h 32" override of the 16-pixel font: height 32, line height 36
    font8.height = 32;
    font8.line_height = 36;
    EXPECT_EQ(Draw(&font8, 0, 0, "abc"), 30.0f);  // unscaled
    EXPECT_EQ(ZN_GetTextWidth(&font8, "abc"), 60.0f);
    EXPECT_EQ(ZN_GetTextHeight(&font8, "a\nb\nc"), 108.0f);
}

TEST_F(TextTest, LongLinesKeepTheirWidth) {
    font8.glyphs['m'].advance = 20;
    std::string line(2047, 'm');
    // 2047 glyphs x advance 20 = 40940.
    EXPECT_EQ(Measure(&font8, line.c_str()).width, 40940.0f);
    zn_core.text_alignment = 1;
    EXPECT_EQ(Draw(&font8, 50000, 0, line.c_str()), 40940.0f);
    std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), 2047u);
    // Alignment 1 puts the line's end at the pen, so the first quad starts at 50000 - 40940 =
    // 9060.
    EXPECT_EQ(q[0].v[0].x, 50000.0f - 40940.0f);
}

TEST_F(TextTest, CharacterWrapOfScriptsWithoutBlanks) {
    zntest::BlockFontSpec spec;
    spec.utf8 = true;
    spec.code_points = {0x4E00, 0x4E01, 0x4E02, 0x3002, 0xFF0C, '.', ',', ' ', 0x4E03};
    znFont cjk{};
    zntest::MakeBlockFont(&cjk, spec);
    // The glyph index follows the order of code_points, so index 8 is U+4E03.
    cjk.glyphs[8].advance = 50;  // U+4E03 wider than the wrap
    zn_core.text_wrap_width = 30;
    struct Case {
        const char* text;
        float height;  // lines x 18
    } cases[] = {
        {"\xe4\xb8\x80\xe4\xb8\x81\xe4\xb8\x82", 36},  // 3 x 10 at wrap 30: 2 + 1
        {"\xe4\xb8\x80\xe4\xb8\x81\xe3\x80\x82", 18},  // never before U+3002
        {"\xe4\xb8\x80\xe4\xb8\x81\xef\xbc\x8c", 18},  // nor U+FF0C
        {"\xe4\xb8\x80\xe4\xb8\x81.", 18},             // nor '.'
        {"\xe4\xb8\x80\xe4\xb8\x81,", 18},             // nor ','
        {"\xe4\xb8\x83", 18},                          // wider than the wrap: alone
        {"\xe4\xb8\x80\xe4\xb8\x83\xe4\xb8\x80", 54},  // its own line
    };
    for (const Case& c : cases) EXPECT_EQ(Measure(&cjk, c.text).height, c.height) << c.text;
    std::string many;
    // 2047 / 3 = 682 copies of U+4E00; at wrap 10 each advance-10 glyph gets its own line, 682 x
    // 18 high.
    for (int i = 0; i < 2047 / 3; ++i) many += "\xe4\xb8\x80";
    zn_core.text_wrap_width = 10;
    EXPECT_EQ(Measure(&cjk, many.c_str()).height, 682.0f * 18.0f);
    zntest::FreeBlockFont(&cjk);
}

// A zero x scale gives zero width from both drawing and measuring, and a scale=0 tag in the text
// makes the height zero too; no quad reaches the batch either way.
TEST_F(TextTest, ZeroScalesDrawNothing) {
    zn_core.text_scale_x = 0.0f;
    EXPECT_EQ(Draw(&font8, 0, 0, "abc"), 0.0f);
    EXPECT_EQ(Measure(&font8, "abc").width, 0.0f);
    zn_core.text_scale_x = 1.0f;
    EXPECT_EQ(Draw(&font8, 0, 0, "ab|scale=0|c"), 0.0f);
    EXPECT_EQ(Measure(&font8, "ab|scale=0|c").height, 0.0f);
    EXPECT_TRUE(Quads().empty());
}

// Measuring runs on any thread as often as a game likes, so it writes nothing that threads
// share: neither the text state nor the font record, its glyphs or kerning rows change, whatever
// the text holds (breaks, tags, a blank that wraps) and through the measuring entries too.
TEST_F(TextTest, MeasuringWritesNeitherTheTextStateNorTheFont) {
    // font8 is rebuilt with kerning rows so the snapshot also covers them.
    zntest::FreeBlockFont(&font8);
    zntest::BlockFontSpec kerned;
    kerned.kerning = true;
    zntest::MakeBlockFont(&font8, kerned);
    zn_core.text_wrap_width = 45;
    auto bytes = [](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        return std::vector<unsigned char>(b, b + n);
    };
    // Concatenates the bytes of the text state (zn_core seen as its znTextState base), the font
    // record, the glyph array and each glyph's kerning row of glyph_count bytes; any write by a
    // measuring call changes the result.
    auto snapshot = [&](const znFont& f) {
        std::vector<unsigned char> out =
            bytes(&static_cast<const znTextState&>(zn_core), sizeof(znTextState));
        for (const auto& part : {bytes(&f, sizeof f), bytes(f.glyphs, sizeof(znGlyph) * f.glyph_count)})
            out.insert(out.end(), part.begin(), part.end());
        for (int32_t i = 0; i < f.glyph_count; ++i)
            if (f.glyphs[i].kerning) {
                const auto row = bytes(f.glyphs[i].kerning, static_cast<size_t>(f.glyph_count));
                out.insert(out.end(), row.begin(), row.end());
            }
        return out;
    };
    for (znFont* f : {&font8, &font_utf}) {
        SCOPED_TRACE(f->utf8 ? "UTF-8" : "8-bit");
        const std::vector<unsigned char> before = snapshot(*f);
        float w = 0, h = 0;
        // At wrap 45 "aaaa bbbb" breaks at its blank; the list also holds tags, an empty text and
        // leading line feeds.
        for (const char* text : {"Score 1234", "aaaa bbbb\ncc", "a||b |ff0000|red", "", "x\n\nabc"}) {
            Measure(f, text);
            ZN_GetTextSize(f, &w, &h, "%s", text);
            ZN_GetTextHeight(f, "%s", text);
        }
        EXPECT_EQ(w, 30.0f);  // the last text's widest line: "abc" behind two line feeds
        EXPECT_TRUE(snapshot(*f) == before);
    }
}

// ---- Placement

TEST_F(TextTest, AlignmentTable) {
    // Flag 1 ends each line at the pen (100 - 40 = 60), 8 centres it (100 - 40 / 2 = 80), 9
    // matches 1; flag 2 lifts the block by its height (98 - 36 = 62), 4 by half of it (80), 6
    // matches 2.
    struct Case {
        int flags;
        float x0, x1;  // starts of the 40- and 60-wide lines
        float y0;      // top of the first line (8-bit pen moved up by 2)
    } cases[] = {
        {0, 100, 100, 98}, {1, 60, 40, 98},   {8, 80, 70, 98},   {9, 60, 40, 98},
        {2, 100, 100, 62}, {4, 100, 100, 80}, {6, 100, 100, 62},
    };
    for (const Case& c : cases) {
        zn_core.text_alignment = c.flags;
        // Two lines of 4 and 6 glyphs give 10 quads; q[4] is the first glyph of the second line.
        Draw(&font8, 100, 100, "aaaa\naaaaaa");
        std::vector<Quad> q = Quads();
        ASSERT_EQ(q.size(), 10u) << c.flags;
        EXPECT_EQ(q[0].v[0].x, c.x0) << c.flags;
        EXPECT_EQ(q[4].v[0].x, c.x1) << c.flags;
        EXPECT_EQ(q[0].v[0].y, c.y0) << c.flags;
        EXPECT_EQ(q[4].v[0].y, c.y0 + 18) << c.flags;
    }
}

TEST_F(TextTest, GlyphQuadCornersAndTextureCoordinates) {
    int callbacks = 0;
    // The callback counts its calls through the context pointer; two quads give two calls.
    ZN_PushVertexCallback([](znVertex*, int, void* n) { ++*static_cast<int*>(n); }, &callbacks);
    font8.glyphs['a'].x_offset = 1;
    font8.glyphs['a'].y_offset = 3;
    Draw(&font8, 10, 20, "ab");
    ZN_PopVertexCallback();
    std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);  // one font, one batch
    EXPECT_EQ(callbacks, 2);
    const znBitmapHardwareData& hw = font8.glyphs['a'].bitmap.hw;
    // x is pen 10 + x_offset 1 to + width 8; y is pen 20 moved up 2, + y_offset 3 = 21, to +
    // height 16 = 37.
    const float xs[4] = {11, 19, 11, 19}, ys[4] = {21, 21, 37, 37};
    const float us[4] = {hw.u_min, hw.u_max, hw.u_min, hw.u_max},
                vs[4] = {hw.v_min, hw.v_min, hw.v_max, hw.v_max};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(q[0].v[k].x, xs[k]);
        EXPECT_EQ(q[0].v[k].y, ys[k]);
        EXPECT_EQ(q[0].v[k].u, us[k]);
        EXPECT_EQ(q[0].v[k].v, vs[k]);
    }
    EXPECT_EQ(q[1].v[0].x, 20.0f);  // advance 10 from the pen at 10
}

TEST_F(TextTest, RotationMapsCornersThroughTheMatrix) {
    // At pi / 2, each corner offset from the pen turns a quarter; EXPECT_NEAR allows for the float
    // error of cos and sin.
    zn_core.text_angle = static_cast<float>(M_PI / 2);
    Draw(&font8, 100, 100, "a");
    std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), 1u);
    // Origin (100, 98); corner (dx, dy) maps to (-dy, dx).
    const float dx[4] = {0, 8, 0, 8}, dy[4] = {0, 0, 16, 16};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(q[0].v[k].x, 100 - dy[k], 1e-4);
        EXPECT_NEAR(q[0].v[k].y, 98 + dx[k], 1e-4);
    }
}

TEST_F(TextTest, SkippedQuads) {
    // At alpha 0 no vertices are produced at all.
    ZN_SetAlpha(0.0f);
    Draw(&font8, 0, 0, "abc");
    EXPECT_TRUE(Quads().empty());  // untransformed at alpha 0
    ZN_SetAlpha(1.0f);
    // A zeroed hardware record skips 'b''s quad, yet its advance still counts: the second quad is
    // 'c' at 20.
    font8.glyphs['b'].bitmap.hw = znBitmapHardwareData{};  // not uploaded yet
    EXPECT_EQ(Draw(&font8, 0, 0, "abc"), 30.0f);
    std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1].v[0].x, 20.0f);  // 'b' advanced the pen
}

TEST_F(TextTest, KerningOnlyInEightBitFonts) {
    // A row belongs to the second glyph and is indexed by the first: "ab" is 10 - 3 + 10 = 17. The
    // UTF-8 twin indexes by code point - 0x20 and still measures 20.
    font8.glyphs['b'].kerning = static_cast<int8_t*>(std::calloc(256, 1));
    font8.glyphs['b'].kerning['a'] = -3;
    font_utf.glyphs['b' - 0x20].kerning = static_cast<int8_t*>(std::calloc(font_utf.glyph_count, 1));
    font_utf.glyphs['b' - 0x20].kerning['a' - 0x20] = -3;
    EXPECT_EQ(Measure(&font8, "ab").width, 17.0f);
    EXPECT_EQ(Measure(&font_utf, "ab").width, 20.0f);
}

// ---- Tags

TEST_F(TextTest, BarsColoursAndAlpha) {
    for (znFont* f : {&font8, &font_utf}) {
        // "||" draws one bar glyph, so "a||b" yields three quads in both fonts.
        Draw(f, 0, 0, "a||b");
        EXPECT_EQ(Quads().size(), 3u);
    }
    g_spy.clear();
    Draw(&font8, 0, 0, "|ff0000|a");
    ASSERT_FALSE(g_spy.empty());
    EXPECT_EQ(g_spy.back(), "SetColor 1.000 0.000 0.000");
    EXPECT_EQ(zn_core.draw_colour[0], 1.0f);  // stays in force
    EXPECT_EQ(zn_core.draw_colour[1], 0.0f);
    g_spy.clear();
    // The alpha byte 0x80 is set before the colour.
    Draw(&font8, 0, 0, "|#ff000080|a");
    ASSERT_EQ(g_spy.size(), 2u);
    EXPECT_EQ(g_spy[0], "SetAlpha 0.502");
    EXPECT_EQ(g_spy[1], "SetColor 1.000 0.000 0.000");
}

TEST_F(TextTest, ImageTags) {
    font8.glyphs['a'].y_offset = 2;  // reference glyph: h 16, y_offset 2
    // 'a' 10 + icon width 12 x scale 2 + 'b' 10 = 44.
    EXPECT_EQ(Measure(&font8, "a|i 'icon' scale=2 |b").width, 10.0f + 24.0f + 10.0f);
    g_spy.clear();
    Draw(&font8, 100, 100, "a|i 'icon' scale=2 |b");
    // Centre: pen 110 + 12 x 2 x 0.5; line y 98 + trunc((16 - 2) / 2 + 3 + 2 + 0).
    EXPECT_NE(std::find(g_spy.begin(), g_spy.end(), "DrawBitmapRotated 122.00 110.00 0.000 2.000"),
              g_spy.end());
    std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), 2u);
    // 'b' starts after the icon: 100 + 10 + 24 = 134.
    EXPECT_EQ(q[1].v[0].x, 134.0f);
    g_spy.clear();
    Draw(&font8, 0, 0, "a|i 'missing'|b");
    // The missing image draws nothing.
    for (const std::string& s : g_spy) EXPECT_EQ(s.rfind("DrawBitmapRotated", 0), std::string::npos);
    zn_core.text_wrap_width = 100;
    CoreTest_ResetPopups();
    // Wrap 100 halved by scale 2 breaks the eight-glyph line into two.
    EXPECT_EQ(Measure(&font8, "|scale=2|aaaa bbbb").height, 36.0f);  // wrap 100 / 2 = 50
    EXPECT_GT(zn_popup_shown.count, 0);
}

// ---- Threads

TEST(TextMT, WorkersMeasureTheirOwnTexts) {
    // The workers measure while the setter thread keeps writing the text state; each worker
    // expects 10 x its own length.
    ResetDrawEngine(800, 600);
    znFont f{};
    zntest::MakeBlockFont(&f, {});
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    // The main thread keeps setting the text state the workers read.
    std::thread setter([&] {
        while (!done) {
            ZN_SetTextWrapWidth(0);
            ZN_SetTextTransform(1, 1, 0);
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            std::string text(static_cast<size_t>(t + 1), 'a');
            for (int i = 0; i < 500; ++i)
                if (ZN_GetTextWidth(&f, "%s", text.c_str()) != 10.0f * (t + 1)) ++wrong;
        });
    // The workers are joined before done is set, so the setter keeps writing for the whole
    // measuring run.
    for (std::thread& w : workers) w.join();
    done = true;
    setter.join();
    EXPECT_EQ(wrong.load(), 0);
    zntest::FreeBlockFont(&f);
}

}  // namespace
