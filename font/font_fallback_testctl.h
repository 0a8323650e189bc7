// Test controls of the fallback TrueType font. Tests include this; the engine never does.
#pragma once

#include "zanth.h"

// Drops every cached fallback glyph and closes the font; the next InitializeGlobalFont opens
// it again. Clears the injected load error.
void FontTest_ResetFallbackFont();
// Non-zero: glyph loads of the fallback font fail with this FreeType error; 0 renders again.
void FontTest_FailGlyphLoads(int error);
// Fallback glyphs cached for the font.
int FontTest_FallbackGlyphCount(znFont* font);
