// Test controls of the fallback TrueType font (font/font_fallback_testctl.h).
#include "font/font_fallback_testctl.h"

#include "font/font_fallback_hooks.h"

void FontTest_ResetFallbackFont() {
    font_fallback_hooks::Reset();
}

void FontTest_FailGlyphLoads(int error) {
    font_fallback_hooks::fail_load_char = error;
}

int FontTest_FallbackGlyphCount(znFont* font) {
    return font_fallback_hooks::CachedGlyphCount(font);
}
