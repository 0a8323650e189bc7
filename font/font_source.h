// Font generation and the fallback font: what the pool, the font files and the text drawer
// ask of the generator (source descriptions, glyph sheets, TrueType) and of the fallback
// TrueType font. Glyph arrays, kerning rows and glyph pixel blocks are malloc blocks.
#pragma once

#include <cstdint>

#include "zanth.h"

// Builds the font's glyphs from the source description named by its name + ".xml".
bool ZNI_GenerateFontFromSource(znFont* font, double scale);
// UTF-8 glyph lookup: the font's first glyph with this code point, else the fallback font's.
znGlyph* ZNI_FindGlyph(znFont* font, uint32_t code_point);
// A fully released font's fallback glyphs go with it, so a font taking over its slot never
// draws them.
void ZNI_ReleaseFallbackGlyphCache(znFont* font);

// Glyph records as generation, the font files and the pool make and free them.
// A zeroed array of count glyphs; null for count <= 0 or no memory.
znGlyph* ZNI_NewGlyphArray(int32_t count);
// Frees every glyph's pixels (a block several glyphs share once) and kerning row, then the array.
void ZNI_FreeGlyphArray(znGlyph* glyphs, int32_t count);
// Gives the glyph's bitmap a zeroed pixel block of width x height and makes it a complete bitmap
// record (pixel size, has-alpha, done, pixels kept after upload). False, leaving it empty, for a
// size outside the image size limit or no memory.
bool ZNI_SetGlyphImage(znBitmap* bitmap, int32_t width, int32_t height);
