// The font pool: 32 named records shared by reference count, the five engine table slots, the
// load dispatch (font file, source description, empty font), the size override of the
// manifest, releasing a font and the pool walks of start-up and shutdown.
//
// GET_FONT guards names and counts. A record being loaded is marked under it; another thread
// that finds it waits until the loader's glyphs and atlas are complete, and pool walks skip it.
// The fields font calls read (glyphs, metrics, name) are copied and cleared under a field lock
// of each record's own, the innermost lock of all; from the exit's release on, what a released
// font owned is kept until shutdown knows no thread is left to read it.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font.h"
#include "font/font_internal.h"
#include "font/font_pool_hooks.h"
#include "font/font_source.h"
#include "fs/fs.h"

znFont zn_font_pool[ZN_MAX_FONTS];
int32_t zn_font_pool_used = 0;

// ---- Loading marks --------------------------------------------------------------------------

namespace font_pool_hooks {

std::mutex load_mutex;
bool loading[ZN_MAX_FONTS];

}  // namespace font_pool_hooks

using namespace font_pool_hooks;

namespace {

std::condition_variable load_done;
std::thread::id loader[ZN_MAX_FONTS];

int32_t SlotOf(const znFont* font) {
    if (font < zn_font_pool || font >= zn_font_pool + ZN_MAX_FONTS) return -1;
    return static_cast<int32_t>(font - zn_font_pool);
}

void MarkLoading(const znFont* font) {
    std::lock_guard<std::mutex> lock(load_mutex);
    loading[SlotOf(font)] = true;
    loader[SlotOf(font)] = std::this_thread::get_id();
}

void MarkLoaded(const znFont* font) {
    {
        std::lock_guard<std::mutex> lock(load_mutex);
        loading[SlotOf(font)] = false;
    }
    load_done.notify_all();
}

void WaitUntilLoaded(const znFont* font) {
    const int32_t slot = SlotOf(font);
    if (slot < 0) return;
    std::unique_lock<std::mutex> lock(load_mutex);
    if (loader[slot] == std::this_thread::get_id()) return;  // never wait on one's own load
    load_done.wait(lock, [slot] { return !loading[slot]; });
}

bool IsLoading(int32_t slot) {
    std::lock_guard<std::mutex> lock(load_mutex);
    return loading[slot];
}

// ---- Field locks and what releases keep -----------------------------------------------------

// One per pool record; the last serves records outside the pool. Held only to copy or clear.
std::mutex field_locks[ZN_MAX_FONTS + 1];

std::mutex& FieldLock(const znFont* font) {
    const int32_t slot = SlotOf(font);
    return field_locks[slot < 0 ? ZN_MAX_FONTS : slot];
}

// What a release frees, taken off the record.
struct OwnedMemory {
    char* name = nullptr;
    znGlyph* glyphs = nullptr;
    int32_t glyph_count = 0;
    znBitmap atlas{};
};

void FreeOwned(OwnedMemory& owned) {
    ZNI_FreeGlyphArray(owned.glyphs, owned.glyph_count);
    ZNI_FreeBitmapPixels(&owned.atlas);
    std::free(owned.atlas.name);
    std::free(owned.atlas.file_name);
    std::free(owned.name);
}

std::atomic<bool> keep_released{false};
std::mutex kept_mutex;
std::vector<OwnedMemory> kept;  // under kept_mutex

// ---- Helpers --------------------------------------------------------------------------------

bool PrintCounts() {
    return zn_shared.print_reference_changes != 0;
}

// Caller holds GET_FONT.
znFont* FindByName(const char* name) {
    for (int32_t i = 0; i < zn_font_pool_used; ++i)
        if (zn_font_pool[i].name && std::strcmp(zn_font_pool[i].name, name) == 0) return &zn_font_pool[i];
    return nullptr;
}

void AddReference(znFont* font) {
    if (font->ref_count < INT16_MAX) ++font->ref_count;
}

znFont* FirstFont() {
    return ZNI_GetFontInUse(0);
}

// GetFont (slot 16) and LoadFont (slot 17) differ only in how a reference is counted and in how
// the new font's atlas is built.
znFont* FetchFont(const char* name, bool by_getfont) {
    if (!name) name = "";
    ZNI_LockNamedLock(ZN_LOCK_GET_FONT);
    if (znFont* font = FindByName(name)) {
        if (by_getfont) {
            if (name[0] != '!' && !(font->flags & ZN_FONT_TAKEN_BY_GETFONT)) {
                AddReference(font);
                font->flags |= ZN_FONT_TAKEN_BY_GETFONT;
                if (PrintCounts()) ZN_Log("'%s' ref count++ (GetFont): now %d", font->name, font->ref_count);
            }
        } else if (name[0] != '!') {
            AddReference(font);
            if (PrintCounts()) ZN_Log("'%s' ref count++: now %d", font->name, font->ref_count);
        }
        ZNI_UnlockNamedLock(ZN_LOCK_GET_FONT);
        WaitUntilLoaded(font);
        return font;
    }
    znFont* font = ZNI_AllocateFont(name);
    if (!font) {
        ZNI_UnlockNamedLock(ZN_LOCK_GET_FONT);
        return nullptr;
    }
    if (by_getfont) {
        if (PrintCounts()) ZN_Log("'%s' ref count = 1 (GetFont)", font->name);
        font->flags |= ZN_FONT_TAKEN_BY_GETFONT;
    } else if (PrintCounts()) {
        ZN_Log("'%s' ref count = 1", font->name);
    }
    MarkLoading(font);
    ZNI_UnlockNamedLock(ZN_LOCK_GET_FONT);
    ZN_Log(by_getfont ? "..caching font '%s'" : "..caching font '%s' ", font->name);

    font->glyph_count = 256;
    font->glyphs = static_cast<znGlyph*>(std::calloc(256, sizeof(znGlyph)));
    if (!ZNI_LoadFontData(font, name)) ZN_Popup(ZN_POPUP_WARNING, "Unable to load font '%s'.", name);
    znInterface* table = zn_shared.engine;
    if (by_getfont)
        ZNI_RecreateFontAtlas(font);
    else if (table && table->RecreateFontAtlas)
        table->RecreateFontAtlas(font);
    MarkLoaded(font);
    return font;
}

}  // namespace

// ---- Pool operations ------------------------------------------------------------------------

znFont* ZNI_AllocateFont(const char* name) {
    znFont* font = nullptr;
    for (int32_t i = 0; i < zn_font_pool_used && !font; ++i)
        if (!zn_font_pool[i].name) font = &zn_font_pool[i];
    if (!font && zn_font_pool_used < ZN_MAX_FONTS) font = &zn_font_pool[zn_font_pool_used++];
    if (!font) {
        ZN_Popup(ZN_POPUP_WARNING, "Out of free fonts.");
        return nullptr;
    }
    *font = znFont{};
    font->name = strdup(name ? name : "");
    font->scale = 1.0f;
    font->ref_count = 1;
    return font;
}

void ZNI_ApplyFontSizeOverride(znFont* font) {
    if (!font) return;
    font->scale = 1.0f;
    if (font->height <= 1) return;
    const char* h = znDataNode::GetParam(ZNI_FindManifestNode(font->name), "h");
    if (!h) return;
    char* end = nullptr;
    const long value = std::strtol(h, &end, 10);
    if (end == h || value <= 1 || value > INT32_MAX) return;
    font->scale = static_cast<float>(value) / static_cast<float>(font->height);
    font->height = static_cast<int32_t>(value);
    font->line_height = ZNI_FloatToInt(static_cast<double>(font->line_height) * font->scale);
}

bool ZNI_LoadFontData(znFont* font, const char* name) {
    if (!font) return false;
    if (!name) name = "";
    const bool file_name = std::strstr(name, ".mft") != nullptr;
    bool generated = false;
    for (;;) {
        bool ok = false;
        if (std::strstr(name, "!NONE"))
            ok = true;
        else if (file_name)
            ok = ZNI_ReadFontFile(font);
        if (ok) {
            ZNI_ApplyFontSizeOverride(font);
            ZN_Log("(%dpx)\n", font->height);
            return true;
        }
        // Only a font file can be read back: any other name keeps the generated glyphs and is
        // never saved, so no other kind of file is overwritten with font data.
        if (generated || !ZNI_GenerateFontFromSource(font, 1.0) || !file_name) break;
        generated = true;
        const char* path = ZNFS_FindInSearchPaths(font->name, true);
        if (path) ZNI_AskEngine(zn_shared.engine, &znInterface::SaveFont, false, font, path);
    }
    ZN_Log("failed: bad or unfound file\n");
    return false;
}

// ---- Slots 16 to 20 ------------------------------------------------------------------------

znFont* ZN_GetFont(const char* name) {
    return FetchFont(name, true);
}

znFont* ZN_LoadFont(const char* name) {
    return FetchFont(name, false);
}

void ZN_RecreateFontAtlas(znFont* font) {
    ZNI_RecreateFontAtlas(font);
}

bool ZN_SaveFont(znFont* font, const char* path) {
    return ZNI_SaveFontFile(font, path);
}

void ZN_ReleaseFont(znFont* font) {
    if (!font) {
        ZN_Popup(ZN_POPUP_WARNING, "Trying to release a null font.");
        return;
    }
    // A font still being loaded by another thread is released once its loader is done. The
    // mark is looked at again under GET_FONT: a font freed meanwhile may be loading anew.
    for (;;) {
        WaitUntilLoaded(font);
        ZNI_LockNamedLock(ZN_LOCK_GET_FONT);
        if (!ZNI_IsFontLoadingElsewhere(font)) break;
        ZNI_UnlockNamedLock(ZN_LOCK_GET_FONT);
    }
    if (!zn_shared.ref_counting) {
        ZNI_FONTS_ReleaseFont(font);
        ZNI_UnlockNamedLock(ZN_LOCK_GET_FONT);
        return;
    }
    --font->ref_count;
    if (PrintCounts()) ZN_Log("ReleaseFont '%s' ref count--: now %d", font->name, font->ref_count);
    if ((font->flags & ZN_FONT_TAKEN_BY_GETFONT) && font->ref_count == 0)
        ZN_Popup(ZN_POPUP_WARNING,
                 "Releasing font '%s' too many times: ref counting will get messed up. NOTE: font has been "
                 "accessed using GetFont which increses ref count by 1 once.",
                 font->name);
    if (font->ref_count == 0) {
        ZN_Log("Hibernating Font '%s'..", font->name);
    } else if (font->ref_count < 0) {
        font->ref_count = 0;
        ZN_Popup(ZN_POPUP_WARNING, "Font '%s' reference count less than zero.", font->name);
    }
    ZNI_UnlockNamedLock(ZN_LOCK_GET_FONT);
}

void ZNI_FONTS_ReleaseFont(znFont* font) {
    if (!font) {
        ZN_Popup(ZN_POPUP_WARNING, "Trying to release null font in ZNI_FONTS_ReleaseFont.");
        return;
    }
    if (!font->name) return;  // a free slot owns nothing
    ZN_LogEx(ZN_LOG_INFO, "Releasing font '%s'...\n", font->name);
    // The pixel lock keeps the frame's queue from uploading the font while it goes.
    ZNI_LockPixelFlag(&font->locked);
    if (ZNI_RemoveQueuedFontUpload(font))
        ZN_LogEx(ZN_LOG_WARNING, "Font '%s' still in upload queue. Removing it.", font->name);
    ZNI_DropPendingFontAtlas(font);
    ZNI_FreeFontGpuBlocks(font);
    ZNI_ReleaseFallbackGlyphCache(font);
    OwnedMemory owned;
    {
        // A font call's copy is taken under the same lock: it sees the font whole or released.
        std::lock_guard<std::mutex> fields(FieldLock(font));
        owned.name = font->name;
        owned.glyphs = font->glyphs;
        owned.glyph_count = font->glyph_count;
        font->name = nullptr;
        font->glyphs = nullptr;
        font->glyph_count = 0;
        font->utf8 = 0;
        font->baseline = font->height = font->line_height = 0;
        font->scale = 1.0f;
    }
    owned.atlas = font->atlas;
    font->atlas = znBitmap{};
    font->ref_count = 0;
    font->flags = 0;
    if (keep_released) {
        std::lock_guard<std::mutex> lock(kept_mutex);
        kept.push_back(owned);
    } else {
        FreeOwned(owned);
    }
    ZNI_UnlockPixelFlag(&font->locked);
}

znFontView ZNI_ReadFontFields(const znFont* font) {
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

znFontView ZNI_ViewFont(const znFont* font) {
    if (!font) return znFontView{};
    std::lock_guard<std::mutex> fields(FieldLock(font));
    return ZNI_ReadFontFields(font);
}

int32_t ZNI_FontHeight(const znFont* font) {
    return ZNI_ViewFont(font).height;
}

bool ZNI_KeepsReleasedFonts() {
    return keep_released;
}

// ---- Pool walks -----------------------------------------------------------------------------

znFont* ZNI_GetFontInUse(int32_t index) {
    if (index < 0 || index >= ZN_MAX_FONTS) return nullptr;
    // The count and the names change under GET_FONT, on whichever thread allocates or frees.
    ZNI_ScopedLock pool(ZN_LOCK_GET_FONT);
    if (index >= zn_font_pool_used) return nullptr;
    znFont* font = &zn_font_pool[index];
    if (!font->name || IsLoading(index)) return nullptr;
    return font;
}

void ZNI_StartFontPool() {
    ZNI_SetConsoleFontPool(FirstFont);
}

void ZNI_ReleaseFontsAtExit() {
    // Threads that hold a font may go on measuring, saving or re-making its atlas through the
    // exit and after; whether any is left is known only once the devices are gone.
    keep_released = true;
    znInterface* table = zn_shared.engine;
    const bool counting = zn_shared.ref_counting;
    for (int32_t i = 0; i < ZN_MAX_FONTS; ++i) {
        // A thread still running may load and release meanwhile: the count changes under
        // GET_FONT, as a release on any thread changes it.
        ZNI_ScopedLock pool(ZN_LOCK_GET_FONT);
        if (i >= zn_font_pool_used) break;
        znFont* font = &zn_font_pool[i];
        if (!font->name || IsLoading(i)) continue;
        if (counting) {
            if (font->ref_count == 0) continue;  // hibernating
            ZN_LogEx(ZN_LOG_WARNING, "Font '%s' Reference count %d at exit, releasing...", font->name,
                     font->ref_count);
            font->flags &= ~ZN_FONT_TAKEN_BY_GETFONT;
            font->ref_count = 1;
        }
        pool.Unlock();
        if (table && table->ReleaseFont)
            table->ReleaseFont(font);
        else
            ZN_ReleaseFont(font);
    }
}

void ZNI_FreeFontsKeptAtExit() {
    std::vector<OwnedMemory> owned;
    {
        std::lock_guard<std::mutex> lock(kept_mutex);
        owned.swap(kept);
    }
    for (OwnedMemory& o : owned) FreeOwned(o);
    ZNI_FreeKeptFallbackGlyphs();
    keep_released = false;
}

// ---- Glyph helpers --------------------------------------------------------------------------

void ZNI_SetGlyphRecord(znBitmap* b, int32_t width, int32_t height) {
    b->width = b->pixel_width = width;
    b->height = b->pixel_height = height;
    b->flags |= ZN_BITMAP_HAS_ALPHA;
    b->state = ZN_BITMAP_DONE;
    b->cache_mode = ZN_CACHE_PIXELS_AND_LOADED;
}

bool ZNI_IsFontLoadingElsewhere(const znFont* font) {
    const int32_t slot = SlotOf(font);
    if (slot < 0) return false;
    std::lock_guard<std::mutex> lock(load_mutex);
    return loading[slot] && loader[slot] != std::this_thread::get_id();
}

bool ZNI_IsFontLoadingHere(const znFont* font) {
    const int32_t slot = SlotOf(font);
    if (slot < 0) return false;
    std::lock_guard<std::mutex> lock(load_mutex);
    return loading[slot] && loader[slot] == std::this_thread::get_id();
}

int32_t ZNI_FontPoolSlot(const znFont* font) {
    return SlotOf(font);
}
