// Interim bodies of the font calls other modules make, until the font pool exists: no font
// is ever in use, so there is nothing to upload or free.
#include "core/core.h"
#include "font/font.h"
#include "font/font_source.h"

znFont* ZNI_GetFontInUse(int32_t) {
    return nullptr;
}
void ZNI_UploadGlobalFontGlyphs() {}
void ZNI_UploadFontAtlas(znFont*) {}
void ZNI_FreeFontGpuData() {}
void ZNI_FreeGlobalFontGlyphs() {}
// No font draws or measures anything yet: the last text size is 0 x 0.
float ZNI_DrawText(znFont*, float, float) {
    zn_text.last_text_width = 0.0f;
    zn_text.last_text_height = 0.0f;
    return 0.0f;
}
void ZNI_MeasureText(znFont*, const char*) {
    zn_text.last_text_width = 0.0f;
    zn_text.last_text_height = 0.0f;
}

// Until the generator and the fallback font exist: no source description builds a font, and
// a UTF-8 lookup finds only the font's own glyphs.
bool ZNI_GenerateFontFromSource(znFont*, double) {
    return false;
}
znGlyph* ZNI_FindGlyph(znFont* font, uint32_t code_point) {
    for (int32_t i = 0; font && i < font->glyph_count; ++i)
        if (font->glyphs[i].code_point == code_point) return &font->glyphs[i];
    return nullptr;
}
void ZNI_ReleaseFallbackGlyphCache(znFont*) {}
