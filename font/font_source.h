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

// Engine start: opens the fallback TrueType font, "global.ttf" or else "fonts/global.ttf",
// through the engine's file layer. False, without a message, when neither opens.
bool InitializeGlobalFont();
