// Font module: the font pool and its engine table slots, the font atlases, text drawing and
// measuring, and the fallback font's renderer walks.
#pragma once

#include <cstdint>

#include "font/font_source.h"
#include "zanth.h"

constexpr int ZN_MAX_FONTS = 32;
constexpr int ZN_TEXT_FORMAT_SIZE = 2048;

// ---- Text state: the drawing front end's text settings and format buffer. Measuring answers
// its size to the caller and writes nothing here, so threads measuring at once never share a
// written cache line.
struct znTextState {
    int32_t text_alignment = 0;
    float text_wrap_width = 64000.0f;  // 64000: no wrapping
    float text_scale_x = 1.0f;
    float text_scale_y = 1.0f;
    float text_angle = 0.0f;
    char text_format_buffer[ZN_TEXT_FORMAT_SIZE] = {};  // the formatted text of DrawText
};

// The text group of zn_core (defined with it in core/core_state.cpp).
extern znTextState& zn_text;

// ---- Font pool (font/font_pool.cpp): engine table slots 16 to 20

znFont* ZN_GetFont(const char* name);
znFont* ZN_LoadFont(const char* name);
void ZN_RecreateFontAtlas(znFont* font);
void ZN_ReleaseFont(znFont* font);
bool ZN_SaveFont(znFont* font, const char* path);

// Frees everything the font owns and frees its slot. Off the renderer thread its GPU blocks
// go to the release queue; a font waiting in the font upload queue leaves it.
void ZNI_FONTS_ReleaseFont(znFont* font);
// Shutdown: releases every font through the table; with reference counting a font still held
// is reported and released once with its count at 1. From then on loads answer null, and a
// release leaves the record as it is (glyphs, kerning rows, pixels, atlas, name, fallback
// glyphs; only its GPU data goes) and retires it: a thread still running may be measuring,
// saving or re-making the atlas of a font it holds, and no record is handed out again.
void ZNI_ReleaseFontsAtExit();
// Shutdown, once no thread is left: frees what retired records kept and makes them free. Loads
// still answer null until the next engine start.
void ZNI_FreeFontsKeptAtExit();
// The font in pool slot index when that slot is in use and not being loaded, else null. Slot 0
// is "the first font" of the overlays and the console.
znFont* ZNI_GetFontInUse(int32_t index);
// Engine start: the console's first-font fallback.
void ZNI_StartFontPool();
// Engine start: loads work again after an earlier run's exit (ZNI_ReleaseFontsAtExit).
void ZNI_OpenFontPool();

// ---- Atlases (font/font_atlas.cpp)

// Resource queue: uploads a queued font's atlas (the caller holds the font's pixel lock).
void ZNI_UploadFontAtlas(znFont* font);
// Renderer shutdown: frees the GPU data of every font (atlas or single glyphs).
void ZNI_FreeFontGpuData();

// ---- Fallback font (font generator): engine start opens it; the renderer walks
bool InitializeGlobalFont();
void ZNI_UploadGlobalFontGlyphs();
void ZNI_FreeGlobalFontGlyphs();

// ---- Text drawing and measuring (font/font_text.cpp)

// Draws the front end's format buffer at (x, y); answers the widest line's width in the
// font's own pixels. Main thread only.
float ZNI_DrawText(znFont* font, float x, float y);
struct znTextSize {
    float width;
    float height;
};
// Measures text (any thread): answers its size; writes nothing shared.
znTextSize ZNI_MeasureText(znFont* font, const char* text);
