// State of the fallback font that its test controls reach (font/font_fallback_testctl.cpp).
// Only font/font_fallback.cpp and those controls include this header.
#pragma once

#include <atomic>

#include "zanth.h"

namespace font_fallback_hooks {
// Non-zero: every glyph load answers this FreeType error instead of rendering.
extern std::atomic<int> fail_load_char;
// Frees every cache and retired glyph and closes the face, library and file data.
void Reset();
int CachedGlyphCount(znFont* font);
}  // namespace font_fallback_hooks
