// Glyph sheets and automatic kerning on sheets and glyphs built in memory.
#include "font_gen_fixture.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

class Sheet : public FontGen {
   protected:
    // Cuts `rows` with the glyph nodes into a fresh 8-bit font.
    bool Cut(const std::vector<std::string>& rows, const std::vector<Params>& nodes, int spacing = 0) {
        font = NewFont("fonts/sheet.mft");
        znBitmap sheet = MakeSheet(rows);
        bool ok = ZNI_CutBitmapGlyphs(font, &sheet, Nodes(nodes), spacing, 1.0f);
        std::free(sheet.pixels);
        return ok;
    }
    znFont* font = nullptr;
};

TEST_F(Sheet, CutsGlyphsInNodeOrder) {
    // '"' of two strokes (span 2), a blank without image, then 'A' lower down.
    ASSERT_TRUE(Cut(
        {"#.#..##", "#.#..##", ".....##"},
        {{{"id", "34"}, {"span", "2"}}, {{"id", "32"}, {"span", "0"}, {"spacing", "3"}}, {{"id", "65"}}}, 1));
    const znGlyph& quote = font->glyphs[34];
    EXPECT_EQ(quote.bitmap.width, 3);
    EXPECT_EQ(quote.bitmap.height, 2);
    EXPECT_EQ(quote.advance, 3 + 1);
    EXPECT_EQ(quote.bitmap.pixels[3], 0xFF);
    EXPECT_EQ(quote.bitmap.pixels[4 + 3], 0);
    const znGlyph& blank = font->glyphs[32];
    EXPECT_EQ(blank.bitmap.pixels, nullptr);
    EXPECT_EQ(blank.advance, 4);
    const znGlyph& a = font->glyphs[65];
    EXPECT_EQ(a.bitmap.width, 2);
    EXPECT_EQ(a.bitmap.height, 3);
    EXPECT_EQ(a.y_offset, 0);
    // A complete bitmap record that keeps its pixels after upload.
    EXPECT_EQ(a.bitmap.pixel_width, 2);
    EXPECT_EQ(a.bitmap.state, ZN_BITMAP_DONE);
    EXPECT_EQ(a.bitmap.cache_mode, ZN_CACHE_PIXELS_AND_LOADED);
    EXPECT_TRUE(a.bitmap.flags & ZN_BITMAP_HAS_ALPHA);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(Sheet, NodeAndRunCountsThatDoNotMatch) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<Params> nodes;
        bool ok;
        const char* popup;
    } cases[] = {
        {"one run too few",
         {"#.#"},
         {{{"id", "65"}}, {{"id", "66"}}, {{"id", "67"}}},
         false,
         "contains 1 glyphs LESS than the XML definition file!"},
        {"one run too many", {"#.#.#"}, {{{"id", "65"}}, {{"id", "66"}}}, true, "has 1 unused pixel blocks"},
        {"empty sheet", {"..."}, {{{"id", "65"}}}, false, "No pixels found in font 'fonts/sheet.mft'"},
        {"no id", {"#"}, {{{"span", "1"}}}, true, "No id defined for glyph #0"},
        {"id out of range", {"#"}, {{{"id", "300"}}}, true, "Glyph #0 index 300 is out of bounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPopups();
        EXPECT_EQ(Cut(c.rows, c.nodes), c.ok);
        EXPECT_TRUE(PopupContains(c.popup));
    }
}

TEST_F(Sheet, KerningFromTheGapBetweenInkEdges) {
    font = NewFont("fonts/kern.mft");
    auto glyph = [&](int index, const std::string& row) {
        znBitmap b = MakeSheet({row});
        font->glyphs[index].bitmap = b;
        font->glyphs[index].kerning = static_cast<int8_t*>(std::calloc(256, 1));
    };
    glyph('A', "######..");
    glyph('B', "...#####");
    glyph('a', "####");
    glyph(' ', "#.......");
    glyph('-', "#.......");
    glyph('_', "#.......");
    std::string wide(200, '.');
    wide[0] = '#';
    glyph('W', wide);
    std::string wide_b(200, '.');
    wide_b[199] = '#';
    glyph('V', wide_b);
    ZNI_DetermineKernPairs(font, 0.75f);
    auto kern = [&](int first, int second) { return font->glyphs[second].kerning[first]; };
    EXPECT_EQ(kern('A', 'B'), -5);
    EXPECT_EQ(kern('a', 'B'), -3);  // the narrower width - 1 caps it
    for (int c : {' ', '-', '_'}) {
        EXPECT_EQ(kern(c, 'B'), 0);
        EXPECT_EQ(kern('A', c), 0);
    }
    // 199 + 199 beyond the signed byte: the popup, and the value wrapped.
    EXPECT_EQ(kern('W', 'V'), static_cast<int8_t>(256 - 199));
    EXPECT_TRUE(PopupContains("chars #87 and #86 has too large padding (-199)"));
}

TEST_F(Sheet, KerningThresholdAndOffsets) {
    font = NewFont("fonts/kern.mft");
    // A: faint right column; B one row lower than A.
    znBitmap a = MakeSheet({"###.", "###."});
    a.pixels[(0 * 4 + 3) * 4 + 3] = 0x80;
    a.pixels[(1 * 4 + 3) * 4 + 3] = 0x80;
    znBitmap b = MakeSheet({"..##", "####"});
    font->glyphs[1].bitmap = a;
    font->glyphs[2].bitmap = b;
    font->glyphs[2].y_offset = 1;
    // Faint pixels are not ink at 0.75; row 1 of A meets row 0 of B: gaps 1 + 2.
    EXPECT_EQ(ZNI_ComputeKernPair(font, 1, 2, 0.75f), -3);
    // At 0.5 the faint column is ink: gap 0 + 2.
    EXPECT_EQ(ZNI_ComputeKernPair(font, 1, 2, 0.5f), -2);
    EXPECT_EQ(ZNI_ComputeKernPair(font, 1, 3, 0.5f), 0);  // no pixels
}

}  // namespace
