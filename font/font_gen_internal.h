// Font generation internals shared by the glyph-sheet cutter, the kerning pass, the TrueType
// rasteriser, the fallback font and the generator. Glyph arrays, kerning rows and pixel blocks
// are malloc blocks. Only font/ includes this header.
#pragma once

#include <cstdint>

#include "font/font_source.h"
#include "zanth.h"

struct znDataArray;
struct znDataNode;
struct FT_Bitmap_;
struct FT_LibraryRec_;

// ---- Glyph records (font/font_generate.cpp)

// Replaces the font's glyphs by count zeroed records.
bool ZNI_ResetFontGlyphs(znFont* font, int32_t count);

// ---- Glyph sheets and kerning (font/font_sheet.cpp)

bool ZNI_IsColumnEmpty(const znBitmap* sheet, int32_t x);
// Row y between columns x0 (included) and x1 (excluded).
bool ZNI_IsRowSpanEmpty(const znBitmap* sheet, int32_t y, int32_t x0, int32_t x1);
// Cuts the glyphs of an 8-bit font (256 records, index = character code) out of the sheet, in
// the order of the "glyphs" array.
bool ZNI_CutBitmapGlyphs(znFont* font, znBitmap* sheet, const znDataArray* glyphs, int32_t spacing,
                         float scale);
// The blank, '-' and '_' never kern.
bool ZNI_IsKernable(int32_t index);
// Minus the narrowest gap between the ink of glyph `first` (right edge) and glyph `second`
// (left edge), at most the narrower width - 1.
int32_t ZNI_ComputeKernPair(const znFont* font, int32_t first, int32_t second, float threshold);
// Fills entry i of glyph j's row for every pair of glyphs that both have rows.
void ZNI_DetermineKernPairs(znFont* font, float threshold);

// ---- TrueType and effects (font/font_ttf.cpp)

// White pixels whose alpha is 1.5 x the coverage, from any FreeType bitmap (pitch of either
// sign; 1-bit, 2-, 4- and 8-bit grey; other modes through the library's conversion, which needs
// `library`). False without input, for an empty bitmap or a size outside the image size limit.
bool ZNI_CoverageToGlyphBitmap(znBitmap* bitmap, const FT_Bitmap_* coverage, FT_LibraryRec_* library);
bool ZNI_CreateFontGlyphBitmapsFromTTF(znFont* font, const char* path, int32_t size, const char* style);
// FreeType's text for an error code; FreeType error popups end with it.
const char* ZNI_FreeTypeErrorText(int error);
// A sentence to add to the text of a face that did not open: a file FreeType read but no font
// driver took, or whose data ended early, is damaged, cut short or no font. "" for other errors.
const char* ZNI_FaceOpenHint(int error);
void ZNI_CreateFontGlyphsArrayFromStrings(znFont* font, const char* strings_file,
                                          const znDataArray* additional);
bool ZNI_ApplyGlyphParams(znFont* font, const znDataArray* glyphs, int32_t spacing, double scale);
void ZNI_ApplyGradientEffect(const znDataNode* effect, znFont* font);
void ZNI_ClearFaintAlpha(znBitmap* bitmap);

// ---- Source descriptions (font/font_generate.cpp)

// The id of the INPUT node drawn for the scale nearest the wanted one; null without any.
const char* ZNI_SelectBitmapInput(const znDataArray* settings, double scale);
// 1 for "INPUT"; the scale behind "INPUT@" (x and X dropped, a/b or a float) otherwise.
double ZNI_InputScale(const char* id);
