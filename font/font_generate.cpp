// Font generation from a source description: the DataManager database named like the font with
// ".xml" appended chooses a glyph sheet (cut by font/font_sheet.cpp) or a TrueType file
// (font/font_ttf.cpp) and the spacing, kerning, line and effect settings applied afterwards.
// Also the glyph-record helpers the generator, the sheet cutter and the fallback font share.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font_gen_internal.h"
#include "font/font_source.h"
#include "fs/fs.h"
#include "sys/win32/win32_file.h"

namespace {

constexpr const char* kNoDatabase = "Database not found or doesn't contain any arrays.";
constexpr const char* kBadSettings = "Array 'settings' is missing or has bad parms - see specifications.";
constexpr const char* kBadGlyphs = "Array 'glyphs' is missing or has bad parms - see specifications.";
constexpr const char* kBadSize = "INPUT size_px is out of range.";
constexpr const char* kNoInput = "INPUT has neither a 'ttf' nor a 'bitmap' key.";
constexpr int32_t kDefaultPixelSize = 22;
// Larger TrueType sizes would rasterise glyphs of many megabytes each.
constexpr int32_t kMaxPixelSize = 1024;
constexpr int kMaxSourceName = 259;

// "a/b" as a / b, anything else as a float.
double ParseFraction(const char* text) {
    if (!text) return 0.0;
    const char* slash = std::strchr(text, '/');
    if (!slash) return std::strtod(text, nullptr);
    return std::strtod(text, nullptr) / std::strtod(slash + 1, nullptr);
}

const char* SettingParam(const znDataArray* settings, const char* id, const char* name) {
    return znDataArray::GetNodeParam(settings, id, name);
}

// The folder of a name ("" for a bare name), with the file name of `value` appended.
znString BesideSource(const char* source, const char* value) {
    znString folder;
    DirectoryOfPath(folder, source);
    if (!folder.text || !folder.text[0]) return znString(value);
    folder.Append("/");
    folder.Append(value);
    return folder;
}

bool Fail(const char* source, const char* reason) {
    ZN_Popup(ZN_POPUP_WARNING, "Failed to generate font from source '%s': %s\n", source, reason);
    return false;
}

// The 8-bit glyphs of TrueType input without strings: the "glyphs" ids (1 to 255) name the
// characters; without nodes every index is its own character.
bool MakeTrueTypeLatinGlyphs(znFont* font, const znDataArray* glyphs) {
    if (!ZNI_ResetFontGlyphs(font, 256)) return false;
    font->utf8 = 0;
    if (glyphs && glyphs->nodes.count > 0) {
        for (int32_t i = 0; i < glyphs->nodes.count; ++i) {
            const char* id_text = znDataNode::GetParam(glyphs->nodes.data[i], "id");
            long id = id_text ? std::strtol(id_text, nullptr, 10) : 0;
            if (id >= 1 && id <= 255) font->glyphs[id].code_point = static_cast<uint32_t>(id);
        }
    } else {
        for (int32_t i = 0; i < 256; ++i) font->glyphs[i].code_point = static_cast<uint32_t>(i);
    }
    return true;
}

// The strings file as the source names it: "../" is taken from the source's folder in the
// search paths, and a file missing there is looked for beside the TrueType file.
znString StringsFileName(const char* source, const char* value, const char* ttf_path) {
    znString name;
    name.Set(value);
    if (StrStartsWith(value, "../")) {
        const char* found = ZNFS_FindInSearchPaths(source, false);
        if (!found) {
            ZN_Popup(ZN_POPUP_WARNING, "Unable to locate file '%s' in file system.", source);
        } else {
            znString joined = BesideSource(found, value);
            NormalizePath(name, joined.text);
        }
    }
    if (!FileExists(name.text)) {
        znString beside = BesideSource(ttf_path, value);
        if (FileExists(beside.text)) {
            name.Set(beside.text);
        } else {
            ZN_Popup(ZN_POPUP_ERROR, "Unable to find font language strings xml source file %s\n", value);
        }
    }
    return name;
}

// The native file FreeType opens for a TrueType name: the name's own root ("res://a.ttf"), or
// the first search path under which something of that name exists. FreeType opens whatever it
// is handed, so only the game's root folders are tried (a relative native path, as http://
// gives, would be the working folder's), and anything there that is not a regular file is
// refused: a FIFO would block FreeType for good. False, with one line, when there is none.
bool TrueTypeNativePath(const char* name, znString& out) {
    if (!ZNFS_CheckEntryName("GenerateFont", name)) return false;
    std::vector<std::string> candidates;
    if (HasValidRoot(name)) {
        candidates.emplace_back(name);
    } else {
        for (const std::string& path : ZNFS_CopySearchPaths()) candidates.push_back(path + name);
    }
    for (const std::string& candidate : candidates) {
        char* native = ZNFS_ResolvePath(candidate.c_str());
        DWORD attributes = INVALID_FILE_ATTRIBUTES;
        if (native && native[0] == '/') attributes = GetFileAttributesA(native);
        if (attributes == FILE_ATTRIBUTE_NORMAL) out.Set(native);
        std::free(native);
        if (attributes == FILE_ATTRIBUTE_NORMAL) return true;
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            ZN_LogEx(ZN_LOG_WARNING, "GenerateFont: '%s' is not a regular file; refused.", candidate.c_str());
            return false;
        }
    }
    ZN_LogEx(ZN_LOG_WARNING, "GenerateFont: TrueType file '%s' is in none of the game's folders.", name);
    return false;
}

bool GenerateFromTrueType(znFont* font, const char* source, const znDataArray* settings, const znDatabase* db,
                          const znDataArray* glyphs, const char* ttf, int32_t spacing_read, double scale) {
    znString ttf_path;
    ttf_path.Set(ttf);
    if (!FileExists(ttf)) {
        ttf_path = BesideSource(source, ttf);
        if (!FileExists(ttf_path.text))
            ZN_Popup(ZN_POPUP_WARNING, "Unable to find font source file %s\n", ttf_path.text);
    }

    const char* strings = SettingParam(settings, "INPUT", "strings");
    if (strings) {
        const znDataArray* additional = znDatabase::GetArray(db, "additional_utf_characters");
        if (strings[0] == '!') {
            ZNI_CreateFontGlyphsArrayFromStrings(font, strings, additional);
        } else {
            znString name = StringsFileName(source, strings, ttf_path.text);
            ZNI_CreateFontGlyphsArrayFromStrings(font, name.text, additional);
        }
        if (!font->glyphs) return Fail(source, kBadSettings);
    } else if (!MakeTrueTypeLatinGlyphs(font, glyphs)) {
        return Fail(source, kBadSettings);
    }

    const char* size_text = SettingParam(settings, "INPUT", "size_px");
    const double size_px = size_text ? std::atoi(size_text) : kDefaultPixelSize;
    const int32_t size = ZNI_FloatToInt(size_px * scale + 0.5);
    if (size < 1 || size > kMaxPixelSize) return Fail(source, kBadSize);

    znString os_path;
    if (!TrueTypeNativePath(ttf_path.text, os_path)) return false;
    if (!ZNI_CreateFontGlyphBitmapsFromTTF(font, os_path.text, size,
                                           SettingParam(settings, "INPUT", "style")))
        return false;
    ZNI_ApplyGlyphParams(font, glyphs, spacing_read, scale);
    return true;
}

bool GenerateFromSheet(znFont* font, const char* source, const znDataArray* settings,
                       const znDataArray* glyphs, int32_t spacing, double scale) {
    const char* id = ZNI_SelectBitmapInput(settings, scale);
    if (!id) return Fail(source, kBadSettings);
    scale /= ZNI_InputScale(id);
    if (std::fabs(scale - 1.0) < 0.01) scale = 1.0;
    ZN_Log("Adjusted scale with %s is %g.\n", id, scale);

    const char* image = SettingParam(settings, id, "bitmap");
    if (!image) return Fail(source, kBadSettings);
    znString path;
    path.Set(image);
    if (!FileExists(image)) path = BesideSource(source, image);
    znBitmap sheet{};
    if (!zn_shared.image_loader || !zn_shared.image_loader->LoadImage(&sheet, path.text) || !sheet.pixels) {
        std::free(sheet.pixels);
        if (!FileExists(path.text)) {
            ZN_Popup(ZN_POPUP_WARNING, "Unable to open image file '%s'. Make sure the file '%s' exist.\n",
                     image, path.text);
            return Fail(source, kBadSettings);
        }
        // The sheet is there and the settings name it rightly: the one popup says why it does not
        // load, and generation ends with it.
        const char* reason = ZNI_ImageLoadFailure();
        ZN_Popup(ZN_POPUP_WARNING,
                 "Unable to open image file '%s'. Make sure the file '%s' exist.\nThe file is there, but the "
                 "image loader says: %s\n",
                 image, path.text, reason[0] ? reason : "it is no image it reads.");
        return false;
    }
    sheet.flags |= ZN_BITMAP_HAS_ALPHA;
    if (std::fabs(scale - 1.0) > 1e-6) {
        znBitmap resized{};
        bool ok = ZNI_CreateImageResized(&sheet, &resized, ZNI_FloatToInt(sheet.width * scale),
                                         ZNI_FloatToInt(sheet.height * scale));
        std::free(sheet.pixels);
        if (!ok) {
            std::free(resized.pixels);
            return Fail(source, kBadSettings);
        }
        sheet = resized;
        sheet.flags |= ZN_BITMAP_HAS_ALPHA;
    }
    bool ok = glyphs && ZNI_ResetFontGlyphs(font, 256);
    if (ok) {
        font->utf8 = 0;
        ok = ZNI_CutBitmapGlyphs(font, &sheet, glyphs, spacing, static_cast<float>(scale));
    }
    std::free(sheet.pixels);
    return ok ? true : Fail(source, kBadGlyphs);
}

// The glyph's own row and its entry in every other row become 0.
void ClearKerningOf(znFont* font, int32_t index) {
    if (font->glyphs[index].kerning)
        std::memset(font->glyphs[index].kerning, 0, static_cast<size_t>(font->glyph_count));
    for (int32_t i = 0; i < font->glyph_count; ++i)
        if (font->glyphs[i].kerning) font->glyphs[i].kerning[index] = 0;
}

}  // namespace

// ---- Glyph records ------------------------------------------------------------------------

znGlyph* ZNI_NewGlyphArray(int32_t count) {
    if (count <= 0) return nullptr;
    return static_cast<znGlyph*>(std::calloc(static_cast<size_t>(count), sizeof(znGlyph)));
}

void ZNI_FreeGlyphArray(znGlyph* glyphs, int32_t count) {
    if (!glyphs) return;
    std::unordered_set<uint8_t*> freed;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* pixels = glyphs[i].bitmap.pixels;
        if (pixels && freed.insert(pixels).second) std::free(pixels);
        std::free(glyphs[i].kerning);
    }
    std::free(glyphs);
}

bool ZNI_ResetFontGlyphs(znFont* font, int32_t count) {
    znGlyph* fresh = ZNI_NewGlyphArray(count);
    if (!fresh) return false;
    ZNI_FreeGlyphArray(font->glyphs, font->glyph_count);
    font->glyphs = fresh;
    font->glyph_count = count;
    return true;
}

bool ZNI_SetGlyphImage(znBitmap* bitmap, int32_t width, int32_t height) {
    if (!bitmap || !ZNI_IsImageSizeAllowed(width, height)) return false;
    auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 4));
    if (!pixels) return false;
    bitmap->pixels = pixels;
    bitmap->width = bitmap->pixel_width = width;
    bitmap->height = bitmap->pixel_height = height;
    bitmap->flags |= ZN_BITMAP_HAS_ALPHA;
    bitmap->state = ZN_BITMAP_DONE;
    // The pixels stay after upload: a font is saved from them and uploaded again after a
    // renderer restart.
    bitmap->cache_mode = ZN_CACHE_PIXELS_AND_LOADED;
    return true;
}

// ---- Bitmap inputs ------------------------------------------------------------------------

double ZNI_InputScale(const char* id) {
    if (!StrStartsWith(id, "INPUT@")) return 1.0;
    char text[64];
    int n = 0;
    for (const char* p = id + 6; *p && n < static_cast<int>(sizeof text) - 1; ++p)
        if (*p != 'x' && *p != 'X') text[n++] = *p;
    text[n] = '\0';
    return ParseFraction(text);
}

const char* ZNI_SelectBitmapInput(const znDataArray* settings, double scale) {
    const char* taken = nullptr;
    double taken_scale = 0.0;
    for (int32_t i = 0; settings && i < settings->nodes.count; ++i) {
        const char* id = settings->nodes.data[i]->id;
        if (!StrStartsWith(id, "INPUT")) continue;
        double s = ZNI_InputScale(id);
        if (std::fabs(scale - s) < 0.01) return id;
        if (!taken || (taken_scale < s && taken_scale < scale)) {
            taken = id;
            taken_scale = s;
        }
    }
    ZN_Log("Selecting bitmap input '%s' for scale %.2fx (closest match).\n", taken ? taken : "", scale);
    return taken;
}

// ---- Generation ---------------------------------------------------------------------------

bool ZNI_GenerateFontFromSource(znFont* font, double scale) {
    if (!font) return false;
    char source[kMaxSourceName + 1];
    StrFormat(source, sizeof source, "%s.xml", font->name ? font->name : "");
    ZN_Log("Attempting to generate font from source '%s'\n", source);
    const znDatabase* db = DataManager::GetDatabase(source);
    if (!db || db->arrays.count == 0) return Fail(source, kNoDatabase);
    const znDataArray* settings = znDatabase::GetArray(db, "settings");
    if (!settings) return Fail(source, kBadSettings);
    const znDataArray* glyphs = znDatabase::GetArray(db, "glyphs");
    const znDataArray* effects = znDatabase::GetArray(db, "effects");

    const char* tags = SettingParam(settings, "TAGS", "value");
    const char* spacing_text = SettingParam(settings, "SPACING", "value");
    const int32_t spacing_read = spacing_text ? std::atoi(spacing_text) : 0;
    int32_t spacing = spacing_read;
    const char* threshold_text = SettingParam(settings, "AUTO_KERN_THRESHOLD", "value");
    const float threshold = threshold_text ? StrToFloat(threshold_text, 0.75f) : 0.75f;
    const char* padding_text = SettingParam(settings, "LINE_PADDING_OFFSET", "value");
    const int32_t line_padding = padding_text ? ZNI_FloatToInt(StrToFloat(padding_text, 0.0f)) : 0;
    const char* output = SettingParam(settings, "OUTPUT", "scale");
    if (output) {
        scale *= ParseFraction(output);
        // Also refuses NaN, which every comparison fails.
        if (!(scale >= 0.001 && scale <= 10.0)) {
            ZN_Popup(ZN_POPUP_WARNING,
                     "ZNI_GenerateFontFromSource: scale factor %g for font %s is invalid. Use values > 0 and "
                     "< 10.\n",
                     scale, font->name ? font->name : "");
            scale = 1.0;
        }
        spacing = ZNI_FloatToInt(spacing_read * scale + 0.4);
        if (spacing_read > 0 && spacing < 1) spacing = 1;
    }

    const char* ttf = SettingParam(settings, "INPUT", "ttf");
    const bool truetype = ttf != nullptr;
    if (truetype) {
        if (!GenerateFromTrueType(font, source, settings, db, glyphs, ttf, spacing_read, scale)) return false;
    } else if (SettingParam(settings, "INPUT", "bitmap")) {
        if (!GenerateFromSheet(font, source, settings, glyphs, spacing, scale)) return false;
    } else {
        // A font of no glyphs would be saved and read back from then on, and the source's fix
        // never seen: fail, so nothing is saved and the next load tries again.
        ZN_LogEx(ZN_LOG_WARNING, "Font source '%s': %s", source, kNoInput);
        return Fail(source, kNoInput);
    }

    for (int32_t i = 0; i < font->glyph_count; ++i) {
        znGlyph* g = &font->glyphs[i];
        ZNI_BleedTransparentPixels(&g->bitmap);
        ZNI_ClearFaintAlpha(&g->bitmap);
        std::free(g->kerning);
        g->kerning = nullptr;
        if (!font->utf8)
            g->kerning = static_cast<int8_t*>(std::calloc(static_cast<size_t>(font->glyph_count), 1));
    }
    if (!ListContainsWord(tags, "DISABLE_KERN_PAIRING")) ZNI_DetermineKernPairs(font, threshold);
    if (font->utf8)
        for (int32_t i = 0; i < font->glyph_count; ++i)
            if (font->glyphs[i].code_point > 0xFF)
                font->glyphs[i].advance = static_cast<int16_t>(font->glyphs[i].advance + spacing);
    for (int32_t i = 0; i < font->glyph_count; ++i)
        if (font->glyphs[i].bitmap.height > font->height) font->height = font->glyphs[i].bitmap.height;
    for (int32_t i = 0; effects && i < effects->nodes.count; ++i)
        ZNI_ApplyGradientEffect(effects->nodes.data[i], font);
    for (int32_t i = 0; glyphs && i < glyphs->nodes.count; ++i) {
        const znDataNode* node = glyphs->nodes.data[i];
        const char* id_text = znDataNode::GetParam(node, "id");
        if (!id_text || !ListContainsWord(znDataNode::GetParam(node, "tags"), "DISABLE_AUTOKERN")) continue;
        long id = std::strtol(id_text, nullptr, 10);
        if (id >= 0 && id < font->glyph_count) ClearKerningOf(font, static_cast<int32_t>(id));
    }
    font->baseline = truetype ? ZNI_FloatToInt(font->height * 0.9 + 0.5) : font->height - 2;
    font->line_height = font->height + line_padding;
    return true;
}
