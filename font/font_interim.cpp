// Interim bodies of the font generator's and the fallback font's calls, until they exist: no
// source description builds a font, a UTF-8 lookup finds only the font's own glyphs, and there
// are no fallback glyphs to upload or free.
#include "font/font.h"
#include "font/font_source.h"

void ZNI_UploadGlobalFontGlyphs() {}
void ZNI_FreeGlobalFontGlyphs() {}

bool ZNI_GenerateFontFromSource(znFont*, double) {
    return false;
}
znGlyph* ZNI_FindGlyph(znFont* font, uint32_t code_point) {
    for (int32_t i = 0; font && i < font->glyph_count; ++i)
        if (font->glyphs[i].code_point == code_point) return &font->glyphs[i];
    return nullptr;
}
void ZNI_ReleaseFallbackGlyphCache(znFont*) {}
