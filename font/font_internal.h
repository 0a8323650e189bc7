// Private to font/: the pool records, the file reader and writer, the atlas builder and the
// glyph helpers the pool, the files and the text drawer share. Other modules use font/font.h.
#pragma once

#include <cstdint>
#include <vector>

#include "font/font.h"
#include "font/font_gen_internal.h"
#include "zanth.h"

// What a font call reads of a font: one copy of the fields its text layout, saving and atlas
// building read. Nothing writes them while the font is loaded; from the exit's release on a
// release leaves them and the memory they point to as they are (ZNI_ReleaseFontsAtExit).
struct znFontView {
    const znFont* font = nullptr;  // the record itself: the key of its fallback glyphs
    const char* name = nullptr;
    znGlyph* glyphs = nullptr;
    int32_t glyph_count = 0;
    uint8_t utf8 = 0;
    int32_t baseline = 0;
    int32_t height = 0;
    int32_t line_height = 0;
    float scale = 1.0f;
};
// The copy; any thread.
inline znFontView ZNI_ViewFont(const znFont* font) {
    znFontView view;
    if (!font) return view;
    view.font = font;
    view.name = font->name;
    view.glyphs = font->glyphs;
    view.glyph_count = font->glyph_count;
    view.utf8 = font->utf8;
    view.baseline = font->baseline;
    view.height = font->height;
    view.line_height = font->line_height;
    view.scale = font->scale;
    return view;
}
// Whether released fonts' memory is kept rather than freed (from the exit's release on).
bool ZNI_KeepsReleasedFonts();
// Whether the font is in use, loaded and not released by the exit: what a thread other than
// its loader checks, under the font's pixel lock, before it reads a font it found earlier.
bool ZNI_IsFontReady(const znFont* font);
// UTF-8 glyph lookup in a copy: its first glyph with this code point, else the fallback font's.
znGlyph* ZNI_FindGlyphIn(const znFontView& view, uint32_t code_point);
// Frees the fallback glyphs of released fonts that were kept (ZNI_FreeFontsKeptAtExit).
void ZNI_FreeKeptFallbackGlyphs();

// The pool: a record with a null name is free; records at or above the high-water count have
// never been used. Names and counts are guarded by GET_FONT.
extern znFont zn_font_pool[ZN_MAX_FONTS];
extern int32_t zn_font_pool_used;

// Caller holds GET_FONT. The first free record below the high-water count, else the next one;
// zeroed but for its lock flag, with a copy of the name ("" for null), scale 1 and one
// reference, marked as being loaded by the caller. Full: popup, null.
znFont* ZNI_AllocateFont(const char* name);
// Reads the font file, or generates the font from its source (and saves it when the name
// holds ".mft"); see the load dispatch in font_pool.cpp.
bool ZNI_LoadFontData(znFont* font, const char* name);
// Scale and height from the manifest's "h" for the font's name.
void ZNI_ApplyFontSizeOverride(znFont* font);

// Font files (font_file.cpp). The reader reads the file named by the font's name; on any
// failure the font is left as it was.
bool ZNI_ReadFontFile(znFont* font);
bool ZNI_SaveFontFile(znFont* font, const char* path);
// The bytes of the version 6 file the writer saves.
std::vector<uint8_t> ZNI_EncodeFontFile(const znFont* font);

// Atlases (font_atlas.cpp).
bool ZNI_RecreateFontAtlas(znFont* font);
// Frees the font's GPU data: the atlas's, or each glyph's own when no atlas exists. Off the
// renderer thread the blocks wait in the release queue for the next frame.
void ZNI_FreeFontGpuBlocks(znFont* font);

// ZNI_FreeGlyphArray (font_gen_internal.h) frees glyph arrays: each shared pixel block once.
// Makes the glyph's bitmap a complete record for a w x h image: pixel size equal to the size,
// has-alpha, state done, pixels kept after upload. Pixels are left to the caller.
void ZNI_SetGlyphRecord(znBitmap* bitmap, int32_t width, int32_t height);
// Whether the font is being loaded by a thread other than the caller's, or by the caller.
bool ZNI_IsFontLoadingElsewhere(const znFont* font);
bool ZNI_IsFontLoadingHere(const znFont* font);
// The font's pool slot, or -1 for a record outside the pool.
int32_t ZNI_FontPoolSlot(const znFont* font);
// Drops an atlas rebuilt off the renderer thread that still waits for the frame's queue.
// Caller holds the font's pixel lock.
void ZNI_DropPendingFontAtlas(znFont* font);
