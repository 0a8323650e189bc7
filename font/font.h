// Font module: the calls other modules make into the font pool, the font atlases and the
// fallback font. Until those pieces exist each call does the neutral thing
// (font/font_interim.cpp).
#pragma once

#include <cstdint>

#include "font/font_source.h"
#include "zanth.h"

constexpr int ZN_MAX_FONTS = 32;
constexpr int ZN_TEXT_FORMAT_SIZE = 2048;

// ---- Text state: the drawing front end's text settings and format buffer, and the size the
// last text measuring gave
struct znTextState {
    int32_t text_alignment = 0;
    float text_wrap_width = 64000.0f;  // 64000: no wrapping
    float text_scale_x = 1.0f;
    float text_scale_y = 1.0f;
    float text_angle = 0.0f;
    float last_text_width = 0.0f;  // written by text measuring
    float last_text_height = 0.0f;
    char text_format_buffer[ZN_TEXT_FORMAT_SIZE] = {};  // the formatted text of DrawText
};

// The text group of zn_core (defined with it in core/core_state.cpp).
extern znTextState& zn_text;

// The font in pool slot index when that slot is in use, else null.
znFont* ZNI_GetFontInUse(int32_t index);
// Engine start: opens the fallback TrueType font, "global.ttf" or else "fonts/global.ttf",
// through the engine's file layer. False, without a message, when neither opens.
bool InitializeGlobalFont();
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
