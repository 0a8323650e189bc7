// The font pool: 32 named records shared by reference count, the five engine table slots, the
// load dispatch (font file, source description, empty font), the size override of the
// manifest, releasing a font and the pool walks of start-up and shutdown.
//
// GET_FONT guards names and counts. A record is handed out under its pixel lock, marked as
// loading; another thread that finds it waits until the loader's glyphs and atlas are complete,
// and pool walks skip it. Font calls read a loaded font's fields without a lock: nothing writes
// them until the font is released, and from the exit's release on a release writes nothing a
// font call reads and no record is handed out again, so a thread still holding a font reads
// the font it holds until shutdown knows no thread is left.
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

// ---- What the exit's release keeps -----------------------------------------------------------

// What a release frees, taken off the record.
struct OwnedMemory {
    char* name = nullptr;
    znGlyph* glyphs = nullptr;
    int32_t glyph_count = 0;
    znBitmap atlas{};
};

// Takes what the record owns off it and leaves the record free; its lock byte stays as it is.
OwnedMemory TakeOwned(znFont* font) {
    OwnedMemory owned{font->name, font->glyphs, font->glyph_count, font->atlas};
    ZNI_ClearRecordKeepingLock(font);
    font->scale = 1.0f;
    return owned;
}

void FreeOwned(OwnedMemory owned) {
    ZNI_FreeGlyphArray(owned.glyphs, owned.glyph_count);
    ZNI_FreeBitmapPixels(&owned.atlas);
    std::free(owned.atlas.name);
    std::free(owned.atlas.file_name);
    std::free(owned.name);
}

// From the exit's release on (both set under GET_FONT): loads answer null until the next engine
// start, and until ZNI_FreeFontsKeptAtExit a release retires its record, which keeps everything
// it owns and is never looked up, walked or handed out again.
std::atomic<bool> closed{false};
std::atomic<bool> keeping{false};
std::atomic<bool> retired[ZN_MAX_FONTS];

bool IsRetired(const znFont* font) {
    const int32_t slot = SlotOf(font);
    return slot >= 0 && retired[slot].load(std::memory_order_acquire);
}

// ---- Helpers --------------------------------------------------------------------------------

bool PrintCounts() {
    return zn_shared.print_reference_changes != 0;
}

// Caller holds GET_FONT.
znFont* FindByName(const char* name) {
    for (int32_t i = 0; i < zn_font_pool_used; ++i)
        if (zn_font_pool[i].name && !retired[i].load() && std::strcmp(zn_font_pool[i].name, name) == 0)
            return &zn_font_pool[i];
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
    if (closed) {
        // The engine is shutting down: a thread still running gets no font.
        ZNI_UnlockNamedLock(ZN_LOCK_GET_FONT);
        return nullptr;
    }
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
    // Written under the record's pixel lock and marked as loading before the lock goes: a
    // thread that holds the lock (the frame's queue, a renderer walk) sees the record free or
    // being loaded, never half written. The lock byte itself is left alone.
    ZNI_LockPixelFlag(&font->locked);
    ZNI_ClearRecordKeepingLock(font);
    font->name = strdup(name ? name : "");
    font->scale = 1.0f;
    font->ref_count = 1;
    MarkLoading(font);
    ZNI_UnlockPixelFlag(&font->locked);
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
    if (IsRetired(font)) {  // the exit released it already
        ZNI_UnlockNamedLock(ZN_LOCK_GET_FONT);
        return;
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
    if (!font->name || IsRetired(font)) return;  // a free or retired record owns nothing
    ZN_LogEx(ZN_LOG_INFO, "Releasing font '%s'...\n", font->name);
    // The pixel lock keeps the frame's queue from uploading the font while it goes.
    ZNI_LockPixelFlag(&font->locked);
    if (ZNI_RemoveQueuedFontUpload(font))
        ZN_LogEx(ZN_LOG_WARNING, "Font '%s' still in upload queue. Removing it.", font->name);
    ZNI_DropPendingFontAtlas(font);
    ZNI_FreeFontGpuBlocks(font);
    ZNI_ReleaseFallbackGlyphCache(font);
    font->ref_count = 0;
    font->flags = 0;
    const int32_t slot = SlotOf(font);
    if (keeping && slot >= 0) {
        // A thread still running may be measuring or saving it: its fields stay as they are.
        retired[slot].store(true, std::memory_order_release);
        ZNI_UnlockPixelFlag(&font->locked);
        return;
    }
    const OwnedMemory owned = TakeOwned(font);
    ZNI_UnlockPixelFlag(&font->locked);
    FreeOwned(owned);
}

bool ZNI_KeepsReleasedFonts() {
    return keeping;
}

bool ZNI_IsFontReady(const znFont* font) {
    return font && font->name && !IsRetired(font) && !ZNI_IsFontLoadingElsewhere(font);
}

// ---- Pool walks -----------------------------------------------------------------------------

znFont* ZNI_GetFontInUse(int32_t index) {
    if (index < 0 || index >= ZN_MAX_FONTS) return nullptr;
    // The count and the names change under GET_FONT, on whichever thread allocates or frees.
    ZNI_ScopedLock pool(ZN_LOCK_GET_FONT);
    if (index >= zn_font_pool_used) return nullptr;
    znFont* font = &zn_font_pool[index];
    if (!font->name || IsLoading(index) || retired[index].load()) return nullptr;
    return font;
}

void ZNI_StartFontPool() {
    ZNI_SetConsoleFontPool(FirstFont);
}

void ZNI_OpenFontPool() {
    ZNI_ScopedLock pool(ZN_LOCK_GET_FONT);
    closed = false;
    keeping = false;
}

void ZNI_ReleaseFontsAtExit() {
    // Threads that hold a font may go on measuring, saving or re-making its atlas through the
    // exit and after; whether any is left is known only once the devices are gone.
    {
        ZNI_ScopedLock pool(ZN_LOCK_GET_FONT);
        closed = true;
        keeping = true;
    }
    znInterface* table = zn_shared.engine;
    const bool counting = zn_shared.ref_counting;
    for (int32_t i = 0; i < ZN_MAX_FONTS; ++i) {
        // A thread still running may release meanwhile: the count changes under GET_FONT, as a
        // release on any thread changes it.
        ZNI_ScopedLock pool(ZN_LOCK_GET_FONT);
        if (i >= zn_font_pool_used) break;
        znFont* font = &zn_font_pool[i];
        if (!font->name || IsLoading(i) || retired[i].load()) continue;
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
    ZNI_ScopedLock pool(ZN_LOCK_GET_FONT);
    // Released fallback glyphs are freed from here on; loads still answer null (a global's
    // destructor may load after main has returned) until the next engine start.
    keeping = false;
    for (int32_t i = 0; i < zn_font_pool_used; ++i) {
        if (!retired[i].load()) continue;
        znFont* font = &zn_font_pool[i];
        // Glyphs a thread rendered from the fallback font after the release.
        ZNI_ReleaseFallbackGlyphCache(font);
        FreeOwned(TakeOwned(font));
        retired[i].store(false);
    }
    pool.Unlock();
    ZNI_FreeKeptFallbackGlyphs();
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
