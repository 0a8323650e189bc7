// The fallback TrueType font: characters a UTF-8 font lacks are rendered on demand from
// global.ttf (or fonts/global.ttf) at the font's pixel size and kept per font. One lock guards
// the FreeType face, the cache list and every cache; while a thread holds it, it takes no lock
// but RESOURCE_QUEUE, and only the main thread's renderer walks log under it. Lock order:
// PRINT, GET_FONT, this lock, a bitmap's lock, RESOURCE_QUEUE.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font.h"
#include "font/font_fallback_hooks.h"
#include "font/font_gen_internal.h"
#include "font/font_internal.h"
#include "font/font_source.h"
#include "fs/fs.h"

namespace {

constexpr uint32_t kIdeographicFullStop = 0x3002;
constexpr uint32_t kFullwidthComma = 0xFF0C;
// Font files beyond this are not fonts anyone ships as a fallback.
constexpr int32_t kMaxFontFileBytes = 64 << 20;
// Glyphs larger than this would cost megabytes each; a font file may claim any height.
constexpr int32_t kMaxPixelSize = 2048;

struct FallbackGlyphCache {
    const znFont* font;
    std::vector<znGlyph*> glyphs;
};

struct GlobalFontState {
    std::recursive_mutex lock;
    std::vector<FallbackGlyphCache*> caches;
    // Glyphs of released fonts still waiting in the upload queue: freed once they left it.
    std::vector<znGlyph*> retired;
    // Glyphs of fonts released since the exit began, no longer queued: a thread still measuring
    // may read them, so they are freed only once shutdown knows no thread is left.
    std::vector<znGlyph*> kept;
    std::atomic<bool> enabled{false};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    char* file_name = nullptr;
    uint8_t* data = nullptr;
    int32_t data_size = 0;
};

GlobalFontState& Global() {
    static GlobalFontState* state = new GlobalFontState;  // lives to the end of the process
    return *state;
}

// What rendering a glyph under the lock had to say, said after the lock is released.
struct GlyphReport {
    int size_error = 0;
    int load_error = 0;
};

void CloseFace(GlobalFontState& g) {
    if (g.face) FT_Done_Face(g.face);
    if (g.library) FT_Done_FreeType(g.library);
    std::free(g.data);
    std::free(g.file_name);
    g.face = nullptr;
    g.library = nullptr;
    g.data = nullptr;
    g.file_name = nullptr;
    g.data_size = 0;
    g.enabled = false;
}

// The whole file through the engine's file layer; null when it does not open or read.
uint8_t* ReadWholeFile(const char* name, int32_t* size) {
    znFileHandle* file = ZNI_EngineOpenFile(name, "rb");
    if (!file) return nullptr;
    int32_t n = file->size;
    uint8_t* data = nullptr;
    if (n > 0 && n <= kMaxFontFileBytes) {
        data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
        if (data && ZNI_EngineReadFile(data, n, file) != n) {
            std::free(data);
            data = nullptr;
        }
    }
    ZNI_EngineCloseFile(file);
    *size = data ? n : 0;
    return data;
}

// Caller holds the lock.
FallbackGlyphCache* CacheOf(GlobalFontState& g, const znFont* font) {
    for (FallbackGlyphCache* c : g.caches)
        if (c->font == font) return c;
    auto* c = new FallbackGlyphCache{font, {}};
    g.caches.push_back(c);
    return c;
}

// Renders one code point (caller holds the lock); never logs. A failed load gives an empty
// glyph, so nothing of the previous character is cached under this one.
znGlyph* RenderGlyph(GlobalFontState& g, uint32_t code_point, float size, GlyphReport* report) {
    auto* glyph = static_cast<znGlyph*>(std::calloc(1, sizeof(znGlyph)));
    if (!glyph) return nullptr;
    glyph->code_point = code_point;
    int32_t p = ZNI_FloatToInt(size);
    p = p < 1 ? 1 : p > kMaxPixelSize ? kMaxPixelSize : p;
    FT_Error error = FT_Set_Pixel_Sizes(g.face, static_cast<FT_UInt>(p), static_cast<FT_UInt>(p));
    if (error) report->size_error = error;
    FT_Set_Transform(g.face, nullptr, nullptr);
    const int injected = font_fallback_hooks::fail_load_char.load();
    error = injected ? injected : FT_Load_Char(g.face, code_point, FT_LOAD_RENDER);
    if (error) {
        report->load_error = error;
        return glyph;
    }
    FT_GlyphSlot slot = g.face->glyph;
    ZNI_CoverageToGlyphBitmap(&glyph->bitmap, &slot->bitmap, g.library);
    const int32_t width = glyph->bitmap.pixels ? glyph->bitmap.width : 0;
    glyph->x_offset = 0;
    glyph->y_offset = static_cast<int16_t>(ZNI_FloatToInt(size - slot->bitmap_top));
    const double narrowing =
        code_point == kIdeographicFullStop || code_point == kFullwidthComma ? 0.4 : 0.025;
    glyph->advance = static_cast<int16_t>(width + 1 - ZNI_FloatToInt(size * narrowing));
    return glyph;
}

void FreeGlyph(znGlyph* glyph) {
    std::free(glyph->bitmap.pixels);
    std::free(glyph);
}

// Frees retired glyphs that the upload queue no longer holds (caller holds the lock). Their
// GPU data goes now on the main thread, else through the release queue.
void SweepRetired(GlobalFontState& g) {
    const bool on_main = ZN_IsMainThread();
    std::vector<znGlyph*> kept;
    for (znGlyph* glyph : g.retired) {
        ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        bool queued = ZNI_IsBitmapQueuedForUpload(&glyph->bitmap);
        if (!queued && !on_main && glyph->bitmap.hw.loaded)
            ZNI_QueueBitmapHardwareDataRelease(&glyph->bitmap);
        ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        if (queued) {
            kept.push_back(glyph);
            continue;
        }
        if (glyph->bitmap.hw.loaded) ZNI_CallRendererToFreeBitmap(&glyph->bitmap.hw);
        if (ZNI_KeepsReleasedFonts())
            g.kept.push_back(glyph);
        else
            FreeGlyph(glyph);
    }
    g.retired.swap(kept);
}

}  // namespace

// ---- Start-up -----------------------------------------------------------------------------

bool InitializeGlobalFont() {
    GlobalFontState& g = Global();
    std::lock_guard<std::recursive_mutex> hold(g.lock);
    if (g.face) return g.enabled;
    const char* name = "global.ttf";
    znFileHandle* probe = ZNI_EngineOpenFile(name, "rb");
    if (!probe) {
        name = "fonts/global.ttf";
        probe = ZNI_EngineOpenFile(name, "rb");
    }
    if (!probe) return false;
    ZNI_EngineCloseFile(probe);

    const int start = ZN_GetTime();
    FT_Error error = FT_Init_FreeType(&g.library);
    if (error) {
        ZN_Popup(ZN_POPUP_WARNING, "InitializeGlobalFont::FT_Init_FreeType error %d\nFreeType: %s.\n", error,
                 ZNI_FreeTypeErrorText(error));
        g.library = nullptr;
    }
    g.file_name = StrDup(name);
    g.data = ReadWholeFile(name, &g.data_size);
    error = g.library && g.data ? FT_New_Memory_Face(g.library, g.data, g.data_size, 0, &g.face)
                                : FT_Err_Cannot_Open_Resource;
    if (error) {
        ZN_Popup(
            ZN_POPUP_WARNING,
            "InitializeGlobalFont::FT_New_Face error %d. Does the font file and path '%s' exist?\nFreeType: "
            "%s.%s\n",
            error, name, ZNI_FreeTypeErrorText(error), ZNI_FaceOpenHint(error));
        g.face = nullptr;
        CloseFace(g);
        return false;
    }
    error = FT_Select_Charmap(g.face, FT_ENCODING_UNICODE);
    if (error) {
        ZN_Popup(ZN_POPUP_WARNING, "InitializeGlobalFont::FT_Select_Charmap error %d\nFreeType: %s.\n", error,
                 ZNI_FreeTypeErrorText(error));
        CloseFace(g);
        return false;
    }
    g.enabled = true;
    ZN_Log("TrueType font '%s' rendering initialized. (%d msecs)", g.file_name, ZN_GetTime() - start);
    return true;
}

// ---- Lookup -------------------------------------------------------------------------------

znGlyph* ZNI_FindGlyph(znFont* font, uint32_t code_point) {
    return ZNI_FindGlyphIn(ZNI_ViewFont(font), code_point);
}

znGlyph* ZNI_FindGlyphIn(const znFontView& view, uint32_t code_point) {
    if (!view.font) return nullptr;
    for (int32_t i = 0; view.glyphs && i < view.glyph_count; ++i)
        if (view.glyphs[i].code_point == code_point) return &view.glyphs[i];

    GlobalFontState& g = Global();
    if (!g.enabled) {
        // Only a printable ASCII character is shown as itself.
        int shown = code_point >= 0x20 && code_point < 0x7F ? static_cast<int>(code_point) : '?';
        ZN_Popup(ZN_POPUP_WARNING, "Font '%s' Missing unicode %d (0x%x) ('%c')\n", view.name ? view.name : "",
                 static_cast<int>(code_point), code_point, shown);
        return nullptr;
    }
    GlyphReport report;
    znGlyph* glyph = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(g.lock);
        if (!g.face) return nullptr;
        FallbackGlyphCache* cache = CacheOf(g, view.font);
        for (znGlyph* cached : cache->glyphs)
            if (cached->code_point == code_point) return cached;
        glyph = RenderGlyph(g, code_point, static_cast<float>(view.height), &report);
        if (!glyph) return nullptr;
        cache->glyphs.push_back(glyph);
    }
    ZN_Log("Adding glyph unicode %d.", static_cast<int>(code_point));
    if (report.size_error)
        ZN_Popup(ZN_POPUP_WARNING, "GenerateGlobalFontGlyph::FT_Set_Pixel_Sizes error %d\nFreeType: %s.\n",
                 report.size_error, ZNI_FreeTypeErrorText(report.size_error));
    if (report.load_error)
        ZN_Popup(ZN_POPUP_WARNING,
                 "GenerateGlobalFontGlyph::FT_Load_Char unicode %d error %d\nFreeType: %s.\n",
                 static_cast<int>(code_point), report.load_error, ZNI_FreeTypeErrorText(report.load_error));
    // Without a renderer the main thread leaves it to the renderer start's upload walk.
    if (glyph->bitmap.pixels && (ZNI_LoadRenderer() || !ZN_IsMainThread()))
        ZNI_UploadBitmapHardwareData(&glyph->bitmap);
    return glyph;
}

void ZNI_ReleaseFallbackGlyphCache(znFont* font) {
    GlobalFontState& g = Global();
    std::lock_guard<std::recursive_mutex> hold(g.lock);
    for (FallbackGlyphCache* c : g.caches) {
        if (c->font != font) continue;
        g.retired.insert(g.retired.end(), c->glyphs.begin(), c->glyphs.end());
        c->glyphs.clear();
    }
    SweepRetired(g);
}

void ZNI_FreeKeptFallbackGlyphs() {
    GlobalFontState& g = Global();
    std::lock_guard<std::recursive_mutex> hold(g.lock);
    for (znGlyph* glyph : g.kept) FreeGlyph(glyph);
    g.kept.clear();
}

// ---- Renderer walks (main thread) ---------------------------------------------------------

void ZNI_FreeGlobalFontGlyphs() {
    GlobalFontState& g = Global();
    std::lock_guard<std::recursive_mutex> hold(g.lock);
    for (FallbackGlyphCache* c : g.caches)
        for (znGlyph* glyph : c->glyphs)
            if (glyph->bitmap.hw.loaded) ZNI_CallRendererToFreeBitmap(&glyph->bitmap.hw);
    SweepRetired(g);
}

void ZNI_UploadGlobalFontGlyphs() {
    GlobalFontState& g = Global();
    std::lock_guard<std::recursive_mutex> hold(g.lock);
    for (FallbackGlyphCache* c : g.caches)
        for (znGlyph* glyph : c->glyphs) {
            if (glyph->bitmap.hw.loaded || !glyph->bitmap.pixels) continue;
            // A glyph a worker queued is uploaded by the next frame.
            ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
            bool queued = ZNI_IsBitmapQueuedForUpload(&glyph->bitmap);
            ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
            if (!queued) ZNI_UploadBitmapHardwareData(&glyph->bitmap);
        }
}

// ---- Test hooks ---------------------------------------------------------------------------

namespace font_fallback_hooks {

std::atomic<int> fail_load_char{0};

void Reset() {
    GlobalFontState& g = Global();
    std::lock_guard<std::recursive_mutex> hold(g.lock);
    for (FallbackGlyphCache* c : g.caches) {
        for (znGlyph* glyph : c->glyphs) FreeGlyph(glyph);
        delete c;
    }
    g.caches.clear();
    for (znGlyph* glyph : g.retired) FreeGlyph(glyph);
    g.retired.clear();
    for (znGlyph* glyph : g.kept) FreeGlyph(glyph);
    g.kept.clear();
    CloseFace(g);
    fail_load_char = 0;
}

int CachedGlyphCount(znFont* font) {
    GlobalFontState& g = Global();
    std::lock_guard<std::recursive_mutex> hold(g.lock);
    for (FallbackGlyphCache* c : g.caches)
        if (c->font == font) return static_cast<int>(c->glyphs.size());
    return 0;
}

}  // namespace font_fallback_hooks
