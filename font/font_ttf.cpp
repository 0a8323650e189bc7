// TrueType input and glyph effects for font generation: FreeType coverage to glyph pixels, the
// glyphs of a TrueType file at one pixel size, the glyph set of UTF-8 fonts from language
// strings, per-glyph spacing, the vertical colour gradient and the clean-up of faint alpha.
// Each generation opens its own FreeType library and face and closes both on every return. Every
// FreeType error popup ends with FreeType's text for the error.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font_gen_internal.h"
#include "fs/fs.h"
#include "render/render.h"

namespace {

constexpr uint32_t kIdeographicFullStop = 0x3002;
constexpr uint32_t kFullwidthComma = 0xFF0C;
// One flag per code point from 0 to 0xFFFF; translated code points at or above this are reported
// and left out of the glyph set.
constexpr int32_t kCodePoints = 0x10000;

// The default glyph set of UTF-8 fonts: printable ASCII without % : ; @ ` { | } ~.
bool InDefaultSet(uint32_t c) {
    // The gaps between the ranges leave out 0x25 '%', 0x3A ':', 0x3B ';', 0x40 '@', 0x60 '`' and
    // 0x7B to 0x7E, so InDefaultSet('%') is false and InDefaultSet('A'), 0x41, is true.
    return (c >= 0x20 && c <= 0x24) || (c >= 0x26 && c <= 0x39) || (c >= 0x3C && c <= 0x3F) ||
           (c >= 0x41 && c <= 0x5F) || (c >= 0x61 && c <= 0x7A);
}

// Copies 8-bit coverage rows (any pitch sign) as white pixels with alpha = 1.5 x value
// scaled from 0..max_value to 0..255.
void WriteCoverage(znBitmap* bitmap, const FT_Bitmap* src, int max_value, bool one_bit) {
    const int32_t w = static_cast<int32_t>(src->width);
    const int32_t h = static_cast<int32_t>(src->rows);
    const int pitch = src->pitch;
    // A negative pitch stores the rows bottom-up: the top row is the last in memory.
    const unsigned char* first =
        pitch >= 0 ? src->buffer : src->buffer + static_cast<ptrdiff_t>(-pitch) * (h - 1);
    for (int32_t y = 0; y < h; ++y) {
        // Stepping by the signed pitch walks upward in memory for bottom-up rows, so y = 0 is
        // always the top row on screen; any row padding is skipped by the pitch.
        const unsigned char* row = first + static_cast<ptrdiff_t>(pitch) * y;
        // Output rows are packed at four bytes a pixel with no padding, so the caller must already
        // have sized the bitmap to w x h.
        uint8_t* out = bitmap->pixels + static_cast<size_t>(y) * w * 4;
        for (int32_t x = 0; x < w; ++x) {
            int value;
            if (one_bit)
                value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else
                value = max_value == 255 ? row[x] : row[x] * 255 / max_value;
            // Alpha is 1.5 times coverage and is then clamped, so 100 gives 150 and anything from
            // 170 up gives 255.
            int alpha = ZNI_FloatToInt(value * 1.5);
            // Only alpha carries the glyph's shape; the colour bytes are plain white until the
            // gradient effect overwrites them.
            out[x * 4 + 0] = 255;
            out[x * 4 + 1] = 255;
            out[x * 4 + 2] = 255;
            out[x * 4 + 3] = static_cast<uint8_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
        }
    }
}

// A missing font or name gives an empty string, so the result can always go straight into a %s
// popup.
const char* NameOf(const znFont* font) {
    return font && font->name ? font->name : "";
}

// FreeType's error texts, made from its own list of errors: FT_Error_String answers null unless
// the library was built with FT_CONFIG_OPTION_ERROR_STRINGS, which distributions leave out.
struct FreeTypeErrorText {
    int code;
    const char* text;
};
// clang-format off
#undef FTERRORS_H_
// FT_ERRORS_H expands each FT_ERRORDEF into one {code, text} initializer. Undefining its include
// guard lets it be included again here. The list closes with a null-text entry, which stops the
// lookup loop.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const FreeTypeErrorText kFreeTypeErrors[] =
#include FT_ERRORS_H
// clang-format on

}  // namespace

// ---- FreeType errors ----------------------------------------------------------------------

const char* ZNI_FreeTypeErrorText(int error) {
    // Linear search up to the null-text sentinel; FT_ERROR_BASE strips the module bits, so a
    // module-specific code still matches its generic entry.
    for (const FreeTypeErrorText* e = kFreeTypeErrors; e->text; ++e)
        if (e->code == FT_ERROR_BASE(error)) return e->text;
    return "unknown error";
}

// The hint starts with a space so it can be appended directly after the FreeType text; any other
// error adds nothing.
const char* ZNI_FaceOpenHint(int error) {
    // FreeType read the file and either no font driver took it or its data ended before what a
    // driver read: a file cut short gives either.
    switch (FT_ERROR_BASE(error)) {
        case FT_Err_Unknown_File_Format:
        case FT_Err_Invalid_Stream_Seek:
        case FT_Err_Invalid_Stream_Skip:
        case FT_Err_Invalid_Stream_Read:
        case FT_Err_Invalid_Stream_Operation:
        case FT_Err_Invalid_Frame_Operation:
        case FT_Err_Invalid_Frame_Read:
            return " The file is there, but it is damaged, cut short or not a font.";
        default:
            return "";
    }
}

// ---- Coverage -----------------------------------------------------------------------------

bool ZNI_CoverageToGlyphBitmap(znBitmap* bitmap, const FT_Bitmap_* coverage, FT_LibraryRec_* library) {
    // A zero width or row count, a missing buffer or a size the image limits reject all return
    // false, leaving the target bitmap as it was.
    if (!bitmap || !coverage || coverage->width == 0 || coverage->rows == 0 || !coverage->buffer)
        return false;
    if (!ZNI_IsImageSizeAllowed(coverage->width, coverage->rows)) return false;
    const FT_Bitmap* src = coverage;
    // converted is initialised even when unused, so releasing it on the conversion-failure path is
    // valid.
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    int max_value = 255;
    bool one_bit = false;
    switch (src->pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
            // num_grays counts levels, so 256 levels give max_value 255; a count of 0 or 1 falls
            // back to 255.
            max_value = src->num_grays > 1 ? src->num_grays - 1 : 255;
            break;
        case FT_PIXEL_MODE_MONO:
            one_bit = true;
            break;
        default:
            // 2- and 4-bit grey, LCD and colour: the library's conversion to one byte a pixel.
            if (!library || FT_Bitmap_Convert(library, src, &converted, 1) != 0 || !converted.buffer) {
                // A failed conversion may still leave a buffer in converted, so it is released
                // whenever a library was given.
                if (library) FT_Bitmap_Done(library, &converted);
                return false;
            }
            src = &converted;
            max_value = converted.num_grays > 1 ? converted.num_grays - 1 : 255;
            break;
    }
    // Any previous image is freed first, so a glyph rendered again replaces its pixels rather than
    // leaking them.
    std::free(bitmap->pixels);
    bitmap->pixels = nullptr;
    bool ok = ZNI_SetGlyphImage(bitmap, static_cast<int32_t>(src->width), static_cast<int32_t>(src->rows));
    if (ok) WriteCoverage(bitmap, src, max_value, one_bit);
    // Only the converted copy belongs to this function; the caller's coverage buffer stays
    // FreeType's.
    if (src == &converted) FT_Bitmap_Done(library, &converted);
    return ok;
}

// ---- TrueType glyphs ----------------------------------------------------------------------

bool ZNI_CreateFontGlyphBitmapsFromTTF(znFont* font, const char* path, int32_t size, const char* style) {
    if (!font) return false;
    FT_Library library = nullptr;
    FT_Error error = FT_Init_FreeType(&library);
    if (error) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "ZNI_CreateFontGlyphBitmapsFromTTF::FT_Init_FreeType error %d\nFreeType: %s.\n", error,
                 ZNI_FreeTypeErrorText(error));
        return false;
    }
    FT_Face face = nullptr;
    // A null path is passed as an empty one, so FreeType reports its own error and the popup can
    // still print the path.
    error = FT_New_Face(library, path ? path : "", 0, &face);
    if (error) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "ZNI_CreateFontGlyphBitmapsFromTTF::FT_New_Face error %d. Does the font file and path '%s' "
                 "exist?\nFreeType: %s.%s\n",
                 error, path ? path : "", ZNI_FreeTypeErrorText(error), ZNI_FaceOpenHint(error));
        FT_Done_FreeType(library);
        return false;
    }
    // A charmap failure ends the pass, whereas a pixel-size failure below only warns and the pass
    // goes on.
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "ZNI_CreateFontGlyphBitmapsFromTTF::FT_Select_Charmap error %d\nFreeType: %s.\n", error,
                 ZNI_FreeTypeErrorText(error));
        // Release the face before the library that owns it.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }
    error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    if (error)
        ZN_Popup(ZN_POPUP_WARNING,
                 "ZNI_CreateFontGlyphBitmapsFromTTF::FT_Set_Pixel_Sizes error %d\nFreeType: %s.\n", error,
                 ZNI_FreeTypeErrorText(error));
    // Null matrix and delta put the face back to the identity transform with no offset.
    FT_Set_Transform(face, nullptr, nullptr);

    // The style flags are recorded on the face; FreeType does not embolden or slant for them.
    if (ListContainsWord(style, "BOLD")) face->style_flags |= FT_STYLE_FLAG_BOLD;
    if (ListContainsWord(style, "ITALIC")) face->style_flags |= FT_STYLE_FLAG_ITALIC;
    const bool all_caps = ListContainsWord(style, "ALL_CAPS");
    // The space width is 0.4 x the pixel size, e.g. 10 for size 25.
    const int32_t space_advance = ZNI_FloatToInt(size * 0.4);

    for (int32_t i = 0; i < font->glyph_count; ++i) {
        znGlyph* g = &font->glyphs[i];
        const uint32_t own = g->code_point;
        // Under ALL_CAPS a lowercase ASCII letter takes its capital's shape, so 'a' (97) loads 'A'
        // (65), while the glyph keeps its own code point for lookups.
        const uint32_t shape = all_caps && own >= 'a' && own <= 'z' ? own - 32 : own;
        error = FT_Load_Char(face, shape, FT_LOAD_RENDER);
        if (error) {
            ZN_Popup(ZN_POPUP_WARNING,
                     "ZNI_CreateFontGlyphBitmapsFromTTF::FT_Load_Char unicode %d error %d\nFreeType: %s.\n",
                     static_cast<int>(own), error, ZNI_FreeTypeErrorText(error));
            // A glyph that fails to load keeps whatever bitmap and metrics it already had.
            continue;
        }
        // A code point with no glyph in the face (index 0) is skipped, even though FT_Load_Char
        // has already rendered the missing-glyph shape.
        if (FT_Get_Char_Index(face, own) == 0) continue;
        ZNI_CoverageToGlyphBitmap(&g->bitmap, &face->glyph->bitmap, library);
        // If copying the coverage failed, the advance is worked out from a width of 0.
        const int32_t width = g->bitmap.pixels ? g->bitmap.width : 0;
        g->x_offset = 0;
        // bitmap_top is the height of the bitmap's top row above the baseline, so the offset is
        // measured down from size pixels above the baseline: size 32 and bitmap_top 23 give 9.
        g->y_offset = static_cast<int16_t>(size - face->glyph->bitmap_top);
        // Codes below 0x100 advance one pixel less than their bitmap width and all others one
        // more: a 12-wide 'A' advances 11, a 12-wide ideograph 13.
        g->advance = static_cast<int16_t>(own < 0x100 ? width - 1 : width + 1);
        g->kerning = nullptr;
        // The space takes this fixed advance whatever its bitmap holds.
        if (own == 0x20) g->advance = static_cast<int16_t>(space_advance);
        // These two marks get one space width on top of their own advance, e.g. 10 extra at size
        // 25.
        if (own == kIdeographicFullStop || own == kFullwidthComma)
            g->advance = static_cast<int16_t>(g->advance + space_advance);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

// ---- Glyph set of UTF-8 fonts -------------------------------------------------------------

void ZNI_CreateFontGlyphsArrayFromStrings(znFont* font, const char* strings_file,
                                          const znDataArray* additional) {
    if (!font) return;
    // The glyph array is later built from these flags in ascending code-point order.
    std::vector<uint8_t> flags(kCodePoints, 0);
    font->utf8 = 1;
    // A name starting with '!' skips the strings database, leaving only the default set and the
    // additional ids.
    if (strings_file && strings_file[0] != '!') {
        const znDatabase* db = DataManager::GetDatabase(strings_file);
        const znDataArray* strings = znDatabase::GetArray(db, "STRINGS");
        for (int32_t i = 0; strings && i < strings->nodes.count; ++i) {
            const znDataNode* node = strings->nodes.data[i];
            const char* text = znDataNode::GetParam(node, "from");
            if (!text) text = node->id;
            if (!text) {
                ZN_Popup(ZN_POPUP_WARNING,
                         "XML '%s' array 'STRINGS' doesn't contain nodes with id and to parameters.",
                         strings_file);
                continue;
            }
            // Only ASCII bytes name a character by themselves.
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
                if (*p < 0x80) flags[*p] = 1;
            const char* to = znDataNode::GetParam(node, "to");
            if (!to) continue;
            // Only the translation in 'to' is decoded as UTF-8; a null result skips that node's
            // translation but keeps the ASCII already marked.
            uint32_t* code_points = Utf8ToUtf32Checked(to, 0);
            if (!code_points) continue;
            // The decoded array ends at a zero code point and is freed below.
            for (const uint32_t* c = code_points; *c; ++c) {
                if (*c < static_cast<uint32_t>(kCodePoints))
                    flags[*c] = 1;
                else
                    ZN_Popup(
                        ZN_POPUP_WARNING,
                        "UTF32 %d out of range in ZNI_CreateFontGlyphsArrayFromStrings in translation '%s'\n",
                        static_cast<int>(*c), text);
            }
            std::free(code_points);
        }
    }
    // The default set is added whatever the database held, or when it was skipped.
    for (uint32_t c = 0; c < 0x80; ++c)
        if (InDefaultSet(c)) flags[c] = 1;
    for (int32_t i = 0; additional && i < additional->nodes.count; ++i) {
        const char* id = znDataNode::GetParam(additional->nodes.data[i], "id");
        if (!id) id = additional->nodes.data[i]->id;
        if (!id) continue;
        int pos = 0;
        // Only the first UTF-8 character of each id counts: the id "ab" adds just 'a'.
        uint32_t c = DecodeUtf8Char(id, &pos);
        if (c < static_cast<uint32_t>(kCodePoints)) flags[c] = 1;
    }
    // The terminator is never a character.
    flags[0] = 0;
    int32_t count = 0;
    for (uint8_t f : flags) count += f;
    // If the reset fails, no code points are written.
    if (!ZNI_ResetFontGlyphs(font, count)) return;
    int32_t k = 0;
    // An ascending scan, so the glyphs come out sorted by code point and k ends exactly at count.
    for (int32_t c = 0; c < kCodePoints; ++c)
        if (flags[c]) font->glyphs[k++].code_point = static_cast<uint32_t>(c);
}

// ---- Per-glyph spacing --------------------------------------------------------------------

bool ZNI_ApplyGlyphParams(znFont* font, const znDataArray* glyphs, int32_t spacing, double scale) {
    if (!font || !glyphs) return false;
    for (int32_t i = 0; i < glyphs->nodes.count; ++i) {
        const znDataNode* node = glyphs->nodes.data[i];
        const char* id_text = znDataNode::GetParam(node, "id");
        if (!id_text) {
            ZN_Popup(ZN_POPUP_WARNING, "No id defined for glyph #%d in font '%s'\n", i, NameOf(font));
            continue;
        }
        // Ids are decimal; text that is not a number parses as 0, which an 8-bit font then drops.
        long id = std::strtol(id_text, nullptr, 10);
        // 8-bit TrueType fonts hold the characters 1 to 255.
        if (id < 0 || (!font->utf8 && (id < 1 || id > 255))) continue;
        znGlyph* g = nullptr;
        // The first glyph with that code point is used; an id with no glyph is skipped without a
        // popup.
        for (int32_t k = 0; k < font->glyph_count && !g; ++k)
            if (font->glyphs[k].code_point == static_cast<uint32_t>(id)) g = &font->glyphs[k];
        if (!g) continue;
        const char* spacing_text = znDataNode::GetParam(node, "spacing");
        // The node's own spacing adds to the font-wide spacing before scaling.
        int32_t total = (spacing_text ? std::atoi(spacing_text) : 0) + spacing;
        int32_t v = ZNI_FloatToInt(total * scale + 0.6);
        // A positive total never scales to less than one pixel: a total of 1 at scale 0.2 is
        // raised to 1.
        if (total > 0 && v < 1) v = 1;
        const char* span = znDataNode::GetParam(node, "span");
        // span="0" makes the spacing the whole advance and zeroes x_offset; a missing or non-zero
        // span adds it to the rendered advance. With advance 11 and v 2 the result is 13, or 2
        // under span 0.
        if (span && std::atoi(span) == 0) {
            g->x_offset = 0;
            g->advance = static_cast<int16_t>(v);
        } else {
            g->advance = static_cast<int16_t>(g->advance + v);
        }
    }
    return true;
}

// ---- Effects ------------------------------------------------------------------------------

void ZNI_ApplyGradientEffect(const znDataNode* effect, znFont* font) {
    // Rows are placed by dividing by the font height, so that height must be positive.
    if (!effect || !font || !font->glyphs || font->height <= 0) return;
    const char* top_text = znDataNode::GetParam(effect, "color_top");
    const char* bottom_text = znDataNode::GetParam(effect, "color_bottom");
    // Each colour must be at least six characters, read as RRGGBB hex pairs; shorter text leaves
    // every glyph unchanged.
    if (StrLen(top_text) < 6 || StrLen(bottom_text) < 6) return;
    double top[3];
    double bottom[3];
    for (int c = 0; c < 3; ++c) {
        top[c] = HexPairToByte(top_text[c * 2], top_text[c * 2 + 1]) / 255.0;
        bottom[c] = HexPairToByte(bottom_text[c * 2], bottom_text[c * 2 + 1]) / 255.0;
    }
    // Bytes go in the engine's pixel order: red at 2 under B, G, R, A, else at 0.
    const int red = zn_render.bgr_pixel_order ? 2 : 0;
    const int blue = 2 - red;
    for (int32_t i = 0; i < font->glyph_count; ++i) {
        znGlyph* g = &font->glyphs[i];
        znBitmap* b = &g->bitmap;
        if (!b->pixels) continue;
        for (int32_t r = 0; r < b->height; ++r) {
            // t is the row's depth as a fraction of the font height: with height 40, a glyph whose
            // y_offset is 10 has t = 0.25 on its first row.
            const double t = static_cast<double>(g->y_offset + r) / font->height;
            uint8_t rgb[3];
            for (int c = 0; c < 3; ++c) {
                int v = ZNI_FloatToInt((top[c] * t + bottom[c] * (1.0 - t)) * 255.0);
                // The clamp keeps rows lying outside 0..height, where t leaves 0..1, inside a
                // byte.
                rgb[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
            uint8_t* p = b->pixels + static_cast<size_t>(r) * b->width * 4;
            // Byte 3, alpha, is not touched, so the glyph keeps its shape and only its colour
            // changes.
            for (int32_t x = 0; x < b->width; ++x, p += 4) {
                p[red] = rgb[0];
                p[1] = rgb[1];
                p[blue] = rgb[2];
            }
        }
    }
}

// Alpha below 5 becomes 0: a 4 drops to 0 while a 5 stays, and the colour bytes are untouched.
void ZNI_ClearFaintAlpha(znBitmap* bitmap) {
    if (!bitmap || !bitmap->pixels) return;
    const size_t n = static_cast<size_t>(bitmap->width) * bitmap->height;
    for (size_t i = 0; i < n; ++i)
        if (bitmap->pixels[i * 4 + 3] < 5) bitmap->pixels[i * 4 + 3] = 0;
}
