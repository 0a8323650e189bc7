// Font module: the calls other modules make into the font pool, the font atlases and the
// fallback font. Until those pieces exist each call does the neutral thing
// (font/font_interim.cpp).
#pragma once

#include <cstdint>

#include "zanth.h"

constexpr int ZN_MAX_FONTS = 32;

// The font in pool slot index when that slot is in use, else null.
znFont* ZNI_GetFontInUse(int32_t index);
// Re-uploads the fallback font's glyphs after a renderer start.
void ZNI_UploadGlobalFontGlyphs();
// Resource queue: uploads a queued font's atlas (the caller holds the font's pixel lock).
void ZNI_UploadFontAtlas(znFont* font);
// Renderer shutdown: free every font atlas texture, and the fallback glyphs' textures.
void ZNI_FreeFontGpuData();
void ZNI_FreeGlobalFontGlyphs();

// Text drawing and measuring, called by the drawing front end's text entries.
// Draws the front end's format buffer at (x, y); answers the widest line's width.
float ZNI_DrawText(znFont* font, float x, float y);
// Stores the measured width and height of text as the last text size.
void ZNI_MeasureText(znFont* font, const char* text);
