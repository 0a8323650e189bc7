// Fonts made by the tests in memory: block fonts with chosen metrics whose glyph images are
// solid blocks, optionally already on the GPU (a distinct texture token and a rectangle).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/font_files.h"
#include "zanth.h"

namespace zntest {

struct BlockFontSpec {
    bool utf8 = false;
    int width = 8;  // image width of every glyph but the line feed
    int height = 16;
    int advance = 10;
    int line_height = 18;
    int baseline = 14;
    bool kerning = false;  // 8-bit: a zeroed row for every glyph
    bool ready = true;     // glyphs carry GPU data
    // UTF-8 fonts: the code points they hold (default: 0x20..0x7E and '\n').
    std::vector<uint32_t> code_points;
};

inline void* TextureToken(int i) {
    static char tokens[70000];
    return &tokens[i];
}

// Fills one glyph: a solid w x h block, advance, GPU data when asked.
inline void BlockGlyph(znGlyph* g, int index, int w, int h, int advance, bool ready, uint8_t fill = 0xFF) {
    g->advance = static_cast<int16_t>(advance);
    znBitmap* b = &g->bitmap;
    b->width = b->pixel_width = w;
    b->height = b->pixel_height = h;
    b->flags = ZN_BITMAP_HAS_ALPHA;
    b->state = ZN_BITMAP_DONE;
    b->cache_mode = ZN_CACHE_PIXELS_AND_LOADED;
    if (w > 0 && h > 0) {
        b->pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
        std::memset(b->pixels, fill, static_cast<size_t>(w) * h * 4);
    }
    if (ready && w > 0) {
        b->hw.loaded = 1;
        b->hw.texture = TextureToken(1);  // one atlas for the whole font
        b->hw.u_min = 0.01f * (index % 50);
        b->hw.v_min = 0.02f * (index / 50);
        b->hw.u_max = b->hw.u_min + 0.005f;
        b->hw.v_max = b->hw.v_min + 0.01f;
    }
}

// A block font in `font` (a record made by the test, not in the pool).
inline void MakeBlockFont(znFont* font, const BlockFontSpec& spec, const char* name = "block") {
    *font = znFont{};
    font->name = strdup(name);
    font->utf8 = spec.utf8 ? 1 : 0;
    font->height = spec.height;
    font->line_height = spec.line_height;
    font->baseline = spec.baseline;
    font->scale = 1.0f;
    std::vector<uint32_t> cps = spec.code_points;
    if (spec.utf8 && cps.empty()) {
        for (uint32_t c = 0x20; c < 0x7F; ++c) cps.push_back(c);
        cps.push_back('\n');
    }
    font->glyph_count = spec.utf8 ? static_cast<int32_t>(cps.size()) : 256;
    font->glyphs =
        static_cast<znGlyph*>(std::calloc(static_cast<size_t>(font->glyph_count), sizeof(znGlyph)));
    for (int32_t i = 0; i < font->glyph_count; ++i) {
        znGlyph* g = &font->glyphs[i];
        const uint32_t c = spec.utf8 ? cps[static_cast<size_t>(i)] : static_cast<uint32_t>(i);
        if (spec.utf8) g->code_point = c;
        const bool feed = c == '\n';
        BlockGlyph(g, i, feed || c == ' ' ? 0 : spec.width, spec.height, feed ? 0 : spec.advance, spec.ready);
        if (spec.kerning)
            g->kerning = static_cast<int8_t*>(std::calloc(static_cast<size_t>(font->glyph_count), 1));
    }
}

inline void FreeBlockFont(znFont* font) {
    for (int32_t i = 0; font->glyphs && i < font->glyph_count; ++i) {
        std::free(font->glyphs[i].kerning);
        std::free(font->glyphs[i].bitmap.pixels);
    }
    std::free(font->glyphs);
    std::free(font->name);
    *font = znFont{};
}

}  // namespace zntest
