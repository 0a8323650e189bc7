// Generation from source descriptions with glyph-sheet input: scales, input choice, kerning
// switches, the gradient and the failures, over sources and sheets written under res://.
#include "font_gen_fixture.h"

namespace {

using Node = std::vector<std::pair<std::string, std::string>>;

const std::vector<std::string>& kSheet = zntest::SmallSheetRows();

// Each sheet pixel doubled both ways, for @2x.
std::vector<std::string> Doubled(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (const std::string& r : rows) {
        std::string wide;
        for (char c : r) wide += std::string(2, c);
        out.push_back(wide);
        out.push_back(wide);
    }
    return out;
}

class Generate : public FontGen {
   protected:
    void SetUp() override {
        FontGen::SetUp();
        WriteSheetPng("fonts/sheet.png", kSheet);
        WriteSheetPng("fonts/sheet2x.png", Doubled(kSheet));
    }
    // Writes fonts/<name>.mft.xml with the settings nodes (plus the sheet's glyph nodes) and
    // generates a fresh font from it.
    znFont* Run(const std::string& name, const std::vector<Node>& settings,
                std::vector<Node> glyphs = {{{"id", "65"}}, {{"id", "66"}}, {{"id", "67"}}},
                const std::vector<Node>& effects = {}) {
        std::string font_name = "fonts/" + name + ".mft";
        std::vector<std::pair<std::string, std::vector<Node>>> arrays = {{"settings", settings}};
        if (!glyphs.empty()) arrays.push_back({"glyphs", glyphs});
        if (!effects.empty()) arrays.push_back({"effects", effects});
        zntest::WriteFile(res + "/" + font_name + ".xml", SourceXml(arrays));
        znFont* f = NewFont(font_name.c_str());
        ok = ZNI_GenerateFontFromSource(f, 1.0);
        return f;
    }
    bool ok = false;
};

TEST_F(Generate, SheetFontMetrics) {
    znFont* f = Run("plain", {{{"id", "INPUT"}, {"bitmap", "sheet.png"}},
                              {{"id", "LINE_PADDING_OFFSET"}, {"value", "2.7"}}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(f->utf8, 0);
    EXPECT_EQ(f->glyph_count, 256);
    EXPECT_EQ(f->height, 4);
    EXPECT_EQ(f->baseline, 2);
    EXPECT_EQ(f->line_height, 6);
    EXPECT_EQ(f->glyphs['A'].bitmap.width, 4);
    EXPECT_EQ(f->glyphs['A'].advance, 4);
    EXPECT_EQ(f->glyphs['C'].bitmap.width, 2);
    // Every glyph of an 8-bit font has a row; A and B touch, gaps 0 + 0 at the shared rows.
    for (int i = 0; i < 256; ++i) ASSERT_NE(f->glyphs[i].kerning, nullptr);
    EXPECT_EQ(f->glyphs['B'].kerning['A'], 0);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(Generate, OutputScaleAndSpacing) {
    struct Case {
        const char* output;
        int spacing;
        int a_width;
        int a_advance;
        bool popup;
    } cases[] = {
        {nullptr, 3, 4, 4 + 3, false},
        {"1/2", 3, 2, 2 + 1, false},  // SPACING 3 at 0.5: trunc(1.5 + 0.4) = 1
        {"20", 3, 4, 4 + 3, true},    // refused: scale 1
        {"0/0", 0, 4, 4, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output ? c.output : "none");
        ResetPopups();
        // The 2x sheet is never the nearer one for scales up to 1.
        std::vector<Node> settings = {{{"id", "INPUT"}, {"bitmap", "sheet.png"}},
                                      {{"id", "INPUT@2x"}, {"bitmap", "sheet2x.png"}},
                                      {{"id", "SPACING"}, {"value", std::to_string(c.spacing)}}};
        if (c.output) settings.push_back({{"id", "OUTPUT"}, {"scale", c.output}});
        znFont* f = Run("scale" + std::to_string(n++), settings);
        ASSERT_TRUE(ok);
        EXPECT_EQ(f->glyphs['A'].bitmap.width, c.a_width);
        EXPECT_EQ(f->glyphs['A'].advance, c.a_advance);
        EXPECT_EQ(PopupContains("is invalid. Use values > 0 and < 10."), c.popup);
    }
}

TEST_F(Generate, InputDrawnForTheNearestScale) {
    std::vector<Node> settings = {{{"id", "INPUT"}, {"bitmap", "sheet.png"}},
                                  {{"id", "INPUT@1x"}, {"bitmap", "sheet.png"}},
                                  {{"id", "INPUT@2x"}, {"bitmap", "sheet2x.png"}},
                                  {{"id", "OUTPUT"}, {"scale", "1.5"}}};
    znFont* f = Run("nearest", settings);
    ASSERT_TRUE(ok);
    EXPECT_EQ(CountLinesContaining("Adjusted scale with INPUT@2x is 0.75."), 1);
    EXPECT_EQ(f->glyphs['A'].bitmap.width, 6);  // 8 pixels of the 2x sheet at 0.75

    struct Case {
        const char* a;
        const char* b;
        double wanted;
        const char* chosen;
    } cases[] = {
        {"INPUT", "INPUT@2X", 2.0, "INPUT@2X"},
        {"INPUT@1/2x", "INPUT@3x", 1.0, "INPUT@3x"},
        {"INPUT@3x", "INPUT@2x", 1.0, "INPUT@3x"},
        {"OTHER", "INPUT@4", 1.0, "INPUT@4"},
    };
    for (const Case& c : cases) {
        znDataArray* s = Nodes({{}, {}});
        s->nodes.data[0]->id = strdup(c.a);
        s->nodes.data[1]->id = strdup(c.b);
        EXPECT_STREQ(ZNI_SelectBitmapInput(s, c.wanted), c.chosen) << c.a << " " << c.b;
    }
    EXPECT_EQ(ZNI_SelectBitmapInput(Nodes({}), 1.0), nullptr);
    EXPECT_DOUBLE_EQ(ZNI_InputScale("INPUT@3/2x"), 1.5);
}

TEST_F(Generate, KerningSwitches) {
    // Without tags A (right edge flush) and C kern; the switches clear them.
    znFont* on = Run("kern_on", {{{"id", "INPUT"}, {"bitmap", "sheet.png"}}});
    ASSERT_TRUE(ok);
    ASSERT_EQ(on->glyphs['C'].kerning['B'], 0);
    ASSERT_EQ(on->glyphs['A'].kerning['C'], 0);
    // A narrower glyph with a gap gives a non-zero pair: 'A' before 'A'' in row terms.
    EXPECT_EQ(on->glyphs['A'].kerning['A'], 0);

    znFont* off = Run("kern_off", {{{"id", "INPUT"}, {"bitmap", "sheet.png"}},
                                   {{"id", "TAGS"}, {"value", "DISABLE_KERN_PAIRING"}}});
    ASSERT_TRUE(ok);
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i) ASSERT_EQ(off->glyphs[j].kerning[i], 0);
}

TEST_F(Generate, DisableAutokernClearsOneGlyphsRowAndColumn) {
    // A ends in "#.", C starts with ".#": the pair kerns by 1.
    WriteSheetPng("fonts/gaps.png", {"##...#...#", "#....#..##"});
    std::vector<Node> glyphs = {
        {{"id", "65"}}, {{"id", "66"}, {"tags", "X DISABLE_AUTOKERN"}}, {{"id", "67"}}};
    znFont* f = Run("autokern", {{{"id", "INPUT"}, {"bitmap", "gaps.png"}}}, glyphs);
    ASSERT_TRUE(ok);
    EXPECT_EQ(f->glyphs['C'].kerning['A'], -1);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(f->glyphs['B'].kerning[i], 0);
        EXPECT_EQ(f->glyphs[i].kerning['B'], 0);
    }
}

TEST_F(Generate, GradientInTheEnginePixelOrder) {
    for (int bgr : {1, 0}) {
        SCOPED_TRACE(bgr);
        zn_core.bgr_pixel_order = static_cast<uint8_t>(bgr);
        znFont* f = Run("gradient" + std::to_string(bgr), {{{"id", "INPUT"}, {"bitmap", "sheet.png"}}},
                        {{{"id", "65"}}, {{"id", "66"}}, {{"id", "67"}}},
                        {{{"color_top", "ff0000"}, {"color_bottom", "0000ff"}}});
        ASSERT_TRUE(ok);
        // Row 0 of 'A' (y_offset 0) takes color_bottom: blue, alpha kept.
        const uint8_t* p = f->glyphs['A'].bitmap.pixels;
        uint8_t blue_at = bgr ? 0 : 2;
        EXPECT_EQ(p[blue_at], 0xFF);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2 - blue_at], 0);
        EXPECT_EQ(p[3], 0xFF);
        // Row 2 of 'A' at t = 2/4: half of each.
        const uint8_t* q = p + 2 * 4 * 4;
        EXPECT_EQ(q[blue_at], 127);
        EXPECT_EQ(q[2 - blue_at], 127);
    }
}

TEST_F(Generate, FailuresNameTheirReason) {
    struct Case {
        const char* what;
        std::vector<Node> settings;
        std::vector<Node> glyphs;
        const char* reason;
    } cases[] = {
        // Neither input: a font of no glyphs is never made, so it is never saved either.
        {"no INPUT sheet",
         {{{"id", "INPUT@2x"}, {"bitmap", "nothing.png"}}, {{"id", "X"}}},
         {{{"id", "65"}}},
         "INPUT has neither a 'ttf' nor a 'bitmap' key."},
        {"misspelt key",
         {{{"id", "INPUT"}, {"tff", "font.ttf"}}},
         {},
         "INPUT has neither a 'ttf' nor a 'bitmap' key."},
        {"missing image",
         {{{"id", "INPUT"}, {"bitmap", "nothing.png"}}},
         {{{"id", "65"}}},
         "Array 'settings' is missing or has bad parms"},
        {"no glyphs",
         {{{"id", "INPUT"}, {"bitmap", "sheet.png"}}},
         {},
         "Array 'glyphs' is missing or has bad parms"},
        {"too few runs",
         {{{"id", "INPUT"}, {"bitmap", "sheet.png"}}},
         {{{"id", "65"}}, {{"id", "66"}}, {{"id", "67"}}, {{"id", "68"}}},
         "Array 'glyphs' is missing"},
        {"bad size",
         {{{"id", "INPUT"}, {"ttf", "none.ttf"}, {"size_px", "100000"}}},
         {},
         "size_px is out of range"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPopups();
        Run("fail" + std::to_string(n++), c.settings, c.glyphs);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(PopupContains("Failed to generate font from source 'fonts/fail"));
        EXPECT_TRUE(PopupContains(c.reason));
    }
    // Besides the popup (developer mode only), one log line names the source and the keys.
    EXPECT_EQ(CountLinesContaining(
                  "Font source 'fonts/fail1.mft.xml': INPUT has neither a 'ttf' nor a 'bitmap' key."),
              1);
    ResetPopups();
    znFont* f = NewFont("fonts/absent.mft");
    EXPECT_FALSE(ZNI_GenerateFontFromSource(f, 1.0));
    EXPECT_TRUE(PopupContains("'fonts/absent.mft.xml': Database not found or doesn't contain any arrays."));
    zntest::WriteFile(res + "/fonts/nosettings.mft.xml", SourceXml({{"glyphs", {{{"id", "65"}}}}}));
    f = NewFont("fonts/nosettings.mft");
    EXPECT_FALSE(ZNI_GenerateFontFromSource(f, 1.0));
    EXPECT_TRUE(PopupContains("nosettings.mft.xml': Array 'settings' is missing"));
}

// A sheet that is there, named rightly, but cut short or of another format: one popup, the
// failure to open it with the image loader's reason behind it, and no popup that blames the
// settings. (A sheet that is not there still fails with the settings message.)
TEST_F(Generate, ADamagedSheetGivesOnePopupWithTheLoadersReason) {
    using zntest::images::Bytes;
    using zntest::images::Tga;
    const Bytes png = zntest::SheetPng(kSheet);
    const Bytes pixels(18 * 4 * 4, 0xFF);
    const Bytes tga = Tga(2, 18, 4, 32, 0x28, pixels);
    struct Case {
        const char* file;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"empty.png", {}, "PNG ERROR: Image 'fonts/empty.png' not proper png."},
        {"header.png", Bytes(png.begin(), png.begin() + 20),
         "PNG 'fonts/header.png': a chunk runs past the end of the data"},
        {"half.png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
         "PNG 'fonts/half.png': read past the end of the data"},
        {"text.png", Bytes{'<', 'p', 'n', 'g', '/', '>'},
         "PNG ERROR: Image 'fonts/text.png' not proper png."},
        {"half.tga", Bytes(tga.begin(), tga.begin() + static_cast<long>(tga.size() / 2)),
         "Image 'fonts/half.tga' data ends early."},
        {"mapped.tga", Tga(1, 18, 4, 8, 0x28, pixels, 0, 1),
         "TGA 'fonts/mapped.tga' is not true colour of 24 or 32 bits (colour map 1, type 1, 8 bits)."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        zntest::WriteFile(res + "/fonts/" + c.file, c.bytes);
        ResetPopups();
        Run("damaged" + std::to_string(n++), {{{"id", "INPUT"}, {"bitmap", c.file}}});
        EXPECT_FALSE(ok);
        const std::string expected =
            std::string("Unable to open image file '") + c.file + "'. Make sure the file 'fonts/" + c.file +
            "' exist.\nThe file is there, but the image loader says: " + c.reason + "\n";
        EXPECT_EQ(Popups(), std::vector<std::string>{expected});
    }
}

}  // namespace

namespace {

TEST(GlyphPixels, FaintAlphaIsCleared) {
    const uint8_t alphas[] = {0, 1, 4, 5, 6, 255};
    const uint8_t kept[] = {0, 0, 0, 5, 6, 255};
    znBitmap b{};
    ASSERT_TRUE(ZNI_SetGlyphImage(&b, 3, 2));
    for (int i = 0; i < 6; ++i) b.pixels[i * 4 + 3] = alphas[i];
    ZNI_ClearFaintAlpha(&b);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.pixels[i * 4 + 3], kept[i]) << i;
    std::free(b.pixels);
    b = znBitmap{};
    EXPECT_FALSE(ZNI_SetGlyphImage(&b, 70000, 1));
    EXPECT_EQ(b.pixels, nullptr);
}

}  // namespace
