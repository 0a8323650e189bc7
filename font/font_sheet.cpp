// Glyph sheets and automatic kerning: cutting the glyphs of an 8-bit font out of an artist's
// sheet (glyphs side by side, in the order of the source's "glyphs" array) and a kerning value
// for every pair of glyphs from the shapes of their ink. Only the alpha channel is read.
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font_gen_internal.h"
#include "fs/fs.h"

namespace {

// Kerning values beyond plus or minus this bring a warning in ZNI_DetermineKernPairs; the signed
// byte that stores them holds -128 to 127.
constexpr int32_t kMaxKern = 120;

uint8_t AlphaAt(const znBitmap* b, int32_t x, int32_t y) {
    // Pixels are four bytes each, in rows of width pixels with no padding, and alpha is the fourth
    // byte. For example, x 2 and y 1 in a 10-wide bitmap read byte (10 + 2) * 4 + 3 = 51. Nothing
    // checks bounds, so x and y must lie inside the bitmap.
    return b->pixels[(static_cast<size_t>(y) * b->width + x) * 4 + 3];
}

const char* NameOrUnknown(const znFont* font) {
    return font->name ? font->name : "unknown";
}

// The number of runs of non-empty columns from x to the right edge.
int32_t CountRuns(const znBitmap* sheet, int32_t x) {
    // A run is a group of adjacent non-empty columns: the columns empty, ink, ink, empty, ink
    // count as 2 runs.
    int32_t runs = 0;
    bool in_run = false;
    for (; x < sheet->width; ++x) {
        bool empty = ZNI_IsColumnEmpty(sheet, x);
        if (!empty && !in_run) ++runs;
        in_run = !empty;
    }
    return runs;
}

// Integer parameter of a node; fallback when absent.
int32_t IntParam(const znDataNode* node, const char* name, int32_t fallback) {
    const char* v = znDataNode::GetParam(node, name);
    // std::atoi gives 0 for text that is not a number, so a parameter that is present but
    // unreadable yields 0, not the fallback.
    return v ? std::atoi(v) : fallback;
}

}  // namespace

bool ZNI_IsColumnEmpty(const znBitmap* sheet, int32_t x) {
    // Any alpha above zero counts as ink here; the kerning threshold plays no part in cutting.
    for (int32_t y = 0; y < sheet->height; ++y)
        if (AlphaAt(sheet, x, y) != 0) return false;
    return true;
}

bool ZNI_IsRowSpanEmpty(const znBitmap* sheet, int32_t y, int32_t x0, int32_t x1) {
    // Covers columns x0 up to but not including x1.
    for (int32_t x = x0; x < x1; ++x)
        if (AlphaAt(sheet, x, y) != 0) return false;
    return true;
}

// Walks the sheet left to right with one column cursor, x, and hands each glyph node, in order,
// the next run or runs of ink. Rows are trimmed for each glyph, and every y offset is measured
// from the topmost ink row of the whole sheet.
bool ZNI_CutBitmapGlyphs(znFont* font, znBitmap* sheet, const znDataArray* glyphs, int32_t spacing,
                         float scale) {
    if (!font || !sheet || !sheet->pixels || sheet->width < 1 || sheet->height < 1 || !glyphs) return false;
    // Ids reach 255 and index the glyph array directly, so a font with fewer than 256 records is
    // refused.
    if (!font->glyphs || font->glyph_count < 256) return false;
    ZNI_BleedTransparentPixels(sheet);
    const int32_t w = sheet->width;
    const int32_t h = sheet->height;

    // top is the first row with any ink and bottom is one past the last; a sheet with no ink at
    // all is refused.
    int32_t top = -1;
    int32_t bottom = -1;
    for (int32_t y = 0; y < h; ++y) {
        if (ZNI_IsRowSpanEmpty(sheet, y, 0, w)) continue;
        if (top < 0) top = y;
        bottom = y + 1;
    }
    if (top < 0) {
        ZN_Popup(ZN_POPUP_WARNING, "No pixels found in font '%s' input bitmap.\n", NameOrUnknown(font));
        return false;
    }

    // x only moves forward, so each glyph node takes the ink that follows the previous node's ink.
    const int32_t count = glyphs->nodes.count;
    int32_t x = 0;
    for (int32_t i = 0; i < count; ++i) {
        const znDataNode* node = glyphs->nodes.data[i];
        const char* id_text = znDataNode::GetParam(node, "id");
        if (!id_text) {
            ZN_Popup(ZN_POPUP_WARNING, "No id defined for glyph #%d in font '%s'\n", i, NameOrUnknown(font));
            continue;
        }
        int32_t id = std::atoi(id_text);
        // Only ids 32 to 255 are cut; any other id is skipped with a warning and consumes no
        // columns.
        if (id < 32 || id > 255) {
            ZN_Popup(ZN_POPUP_WARNING, "Font '%s' Glyph #%d index %d is out of bounds\n", NameOrUnknown(font),
                     i, id);
            continue;
        }
        int32_t node_spacing = IntParam(node, "spacing", 0);
        // The glyph's own spacing is scaled and rounded. A positive spacing never drops below 1,
        // so spacing 1 at scale 0.25 still gives 1.
        int32_t sp = ZNI_FloatToInt(node_spacing * static_cast<double>(scale) + 0.5);
        if (node_spacing > 0 && sp < 1) sp = 1;
        // span counts the ink runs that one glyph takes, for glyphs made of separate marks. A span
        // of 0 gives the glyph only an advance, with no image, and x stays where it is.
        int32_t span = IntParam(node, "span", 1);
        znGlyph* g = &font->glyphs[id];
        if (span == 0) {
            g->x_offset = 0;
            g->advance = static_cast<int16_t>(spacing + sp);
            continue;
        }
        // The columns ran out before this node, so the sheet holds fewer glyphs than the source
        // lists.
        if (x >= w) {
            ZN_Popup(ZN_POPUP_WARNING,
                     "Input bitmap for '%s' contains %d glyphs LESS than the XML definition file!\n",
                     NameOrUnknown(font), count - i);
            return false;
        }
        while (x < w - 1 && ZNI_IsColumnEmpty(sheet, x)) ++x;
        // x0 is the first ink column after the gap; the skip above stops at the last column so
        // that x0 stays inside the sheet.
        const int32_t x0 = x;
        // Each step of span passes one gap and then one run, so x1 ends one past the last ink
        // column of the last run.
        for (int32_t s = 0; s < span; ++s) {
            while (x < w && ZNI_IsColumnEmpty(sheet, x)) ++x;
            while (x < w && !ZNI_IsColumnEmpty(sheet, x)) ++x;
        }
        const int32_t x1 = x;
        // Rows are trimmed within the glyph's own columns, from both ends; y1 is then made
        // exclusive.
        int32_t y0 = top;
        while (y0 < h && ZNI_IsRowSpanEmpty(sheet, y0, x0, x1)) ++y0;
        int32_t y1 = bottom - 1;
        while (y1 > 0 && ZNI_IsRowSpanEmpty(sheet, y1, x0, x1)) --y1;
        y1 += 1;
        // The trimmed rows cross when the columns x0 to x1 hold no ink, for instance when x0
        // equals x1.
        if (y1 <= y0) {
            ZN_Popup(ZN_POPUP_WARNING,
                     "Sanity check failed for glyph (%d/%d): glyph_end_y <= glyph_start_y (%d <= %d). X0=%d "
                     "X1=%d. "
                     "Hint: check the (\") character on different inputs.\n",
                     i + 1, count, y1, y0, x0, x1);
            return false;
        }
        const int32_t gw = x1 - x0;
        const int32_t gh = y1 - y0;
        // A glyph named twice keeps the later image.
        std::free(g->bitmap.pixels);
        // The glyph's earlier image is freed above, so a glyph named twice keeps only its later
        // image.
        g->bitmap = znBitmap{};
        if (!ZNI_SetGlyphImage(&g->bitmap, gw, gh)) return false;
        // The image is copied row by row because a glyph row is gw * 4 bytes while a sheet row is
        // w * 4 bytes.
        for (int32_t row = 0; row < gh; ++row)
            std::memcpy(g->bitmap.pixels + static_cast<size_t>(row) * gw * 4,
                        sheet->pixels + (static_cast<size_t>(y0 + row) * w + x0) * 4,
                        static_cast<size_t>(gw) * 4);
        g->x_offset = 0;
        // The offset keeps each glyph's height on the sheet: ink that starts 3 rows below top
        // gives y_offset 3.
        g->y_offset = static_cast<int16_t>(y0 - top);
        // The advance is the image width plus the font's spacing plus the glyph's scaled spacing,
        // for example 7 + 1 + 1 = 9.
        g->advance = static_cast<int16_t>(gw + spacing + sp);
    }

    // Ink left over after the last glyph only brings a warning; the cut still succeeds.
    int32_t unused = CountRuns(sheet, x);
    if (unused > 0)
        ZN_Popup(
            ZN_POPUP_WARNING,
            "Input bitmap for '%s' has %d unused pixel blocks - all glyphs may not have been read properly! "
            "Hint: check the (\") character on different inputs.\n",
            NameOrUnknown(font), unused);
    return true;
}

// ---- Kerning ------------------------------------------------------------------------------

bool ZNI_IsKernable(int32_t index) {
    // These three indices always get kerning 0 from ZNI_DetermineKernPairs, whether they come
    // first or second.
    return index != 32 && index != 45 && index != 95;
}

// For each row, with the two glyphs lined up by y offset, adds the transparent columns at the
// right of first to those at the left of second. The smallest sum over all rows, capped at the
// narrower width minus 1, is how far second may move left, and it is returned negative. For
// example, widths 5 and 6 give a cap of 4, and row sums of 3, 3 and 2 give -2.
int32_t ZNI_ComputeKernPair(const znFont* font, int32_t first, int32_t second, float threshold) {
    if (!font || !font->glyphs || first < 0 || second < 0 || first >= font->glyph_count ||
        second >= font->glyph_count)
        return 0;
    const znGlyph& a = font->glyphs[first];
    const znGlyph& b = font->glyphs[second];
    const znBitmap& ab = a.bitmap;
    const znBitmap& bb = b.bitmap;
    if (!ab.pixels || !bb.pixels || ab.width <= 0 || ab.height <= 0 || bb.width <= 0 || bb.height <= 0)
        return 0;

    const int32_t lines = ab.height > bb.height ? ab.height : bb.height;
    const int32_t limit = (ab.width < bb.width ? ab.width : bb.width) - 1;
    // Rows are counted from the higher of the two glyph tops. A glyph with no ink in a row, or no
    // row at r, counts the cap as its gap.
    const int32_t t = a.y_offset < b.y_offset ? a.y_offset : b.y_offset;
    int32_t best = limit;
    // A pixel is ink from the threshold on (alpha in 0..1).
    auto is_ink = [threshold](uint8_t alpha) { return alpha / 255.0f >= threshold; };
    for (int32_t r = 0; r < lines; ++r) {
        int32_t row_a = r - a.y_offset + t;
        int32_t row_b = r - b.y_offset + t;
        int32_t gap_a = limit;
        if (row_a >= 0 && row_a < ab.height)
            for (int32_t k = 0; k < ab.width; ++k)
                if (is_ink(AlphaAt(&ab, ab.width - 1 - k, row_a))) {
                    gap_a = k;
                    break;
                }
        int32_t gap_b = limit;
        if (row_b >= 0 && row_b < bb.height)
            for (int32_t k = 0; k < bb.width; ++k)
                if (is_ink(AlphaAt(&bb, k, row_b))) {
                    gap_b = k;
                    break;
                }
        if (gap_a + gap_b < best) best = gap_a + gap_b;
    }
    return -best;
}

void ZNI_DetermineKernPairs(znFont* font, float threshold) {
    if (!font || !font->glyphs) return;
    const int32_t n = font->glyph_count;
    for (int32_t j = 0; j < n; ++j) {
        // Glyph j's row holds the kerning of j after each glyph i, as the text drawer reads
        // kerning[previous]. Glyphs without a row are skipped on both sides, and their entries are
        // left as they are.
        int8_t* row = font->glyphs[j].kerning;
        if (!row) continue;
        for (int32_t i = 0; i < n; ++i) {
            if (!font->glyphs[i].kerning) continue;
            int32_t k =
                ZNI_IsKernable(i) && ZNI_IsKernable(j) ? ZNI_ComputeKernPair(font, i, j, threshold) : 0;
            // Values out of range are still stored after the warning: -130 is stored as 126.
            if (k > kMaxKern || k < -kMaxKern)
                ZN_Popup(
                    ZN_POPUP_WARNING,
                    "Sanity check fail: ZNI_DetermineKernPairs for chars #%d and #%d has too large padding "
                    "(%d) "
                    "and kern_padding (%d) total. Total needs to fit into 8-bit signed int in selected mft "
                    "format!\n",
                    i, j, k, 0);
            // Two's-complement wrap, as the file's signed byte holds it.
            row[i] = static_cast<int8_t>(static_cast<uint8_t>(k & 0xFF));
        }
    }
}
