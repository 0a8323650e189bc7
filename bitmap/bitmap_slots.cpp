// The bitmap interface operations, engine table slots 88 to 97: getting and loading bitmaps by
// name with counted references, creating bitmaps and render targets, cache modes with
// hibernation, release, frames, saving, refreshing and resizing.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_pool.h"
#include "core/core.h"
#include "render/render.h"

// ---- Interface operations (slots 88 to 97) ------------------------------------------------
// GET_BITMAP guards names and counts; a record's pixels and GPU data its pixel lock.

namespace {

constexpr int kMaxReferences = 4096;

// Set under GET_BITMAP by the exit's release: loads and creations answer null from then on.
std::atomic<bool> pool_closed{false};

// The operations reach one another through the engine table, so a program's replacement of a
// slot is honoured.
void CallSetCacheMode(znBitmap* b, int mode) {
    znInterface* table = zn_shared.engine;
    ZNI_CallEngineOr(table, &znInterface::SetBitmapCacheMode, ZN_SetBitmapCacheMode, b, mode);
}

void CallSetFrame(znBitmap* b, int frame) {
    znInterface* table = zn_shared.engine;
    ZNI_CallEngineOr(table, &znInterface::SetBitmapFrame, ZN_SetBitmapFrame, b, frame);
}

// The mode is written under the bitmap's pixel lock and read by gets under GET_BITMAP.
int LoadCacheMode(znBitmap* b) {
    return std::atomic_ref<int8_t>(b->cache_mode).load(std::memory_order_relaxed);
}

void StoreCacheMode(znBitmap* b, int mode) {
    std::atomic_ref<int8_t>(b->cache_mode).store(static_cast<int8_t>(mode), std::memory_order_relaxed);
}

const char* CheckedName(const char* name) {
    if (!name) return "!NONE";
    if (name[0] == '/') {
        ZN_Popup(ZN_POPUP_WARNING, "Bitmap '%s' name path starting with '/'. Not allowed.", name);
        return name + 1;
    }
    return name;
}

// Caller holds GET_BITMAP.
znBitmap* FindByName(const char* name) {
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i)
        if (zn_bitmap_pool[i].name && std::strcmp(zn_bitmap_pool[i].name, name) == 0)
            return &zn_bitmap_pool[i];
    return nullptr;
}

// The first free record, or null when the pool is full; caller holds GET_BITMAP.
znBitmap* TakeFreeRecord() {
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i)
        if (!zn_bitmap_pool[i].name) return &zn_bitmap_pool[i];
    if (zn_bitmap_pool_used >= ZN_MAX_BITMAPS) return nullptr;
    return &zn_bitmap_pool[zn_bitmap_pool_used++];
}

void OutOfBitmaps() {
    ZN_Popup(ZN_POPUP_WARNING, " ! Zanth out of free bitmaps.");
}

bool PrintCounts() {
    return zn_shared.print_reference_changes != 0;
}

// LoadBitmap and GetBitmapEx differ only in how an existing record gains its reference.
enum class GetKind { Load, Get };

znBitmap* GetOrLoad(const char* name, int mode, GetKind kind) {
    name = CheckedName(name);
    ZNI_LockNamedLock(ZN_LOCK_GET_BITMAP);
    if (pool_closed) {
        ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
        return nullptr;
    }
    znBitmap* b = FindByName(name);
    if (b) {
        if (mode == ZN_CACHE_FIND_ONLY) {
            ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
            return b;
        }
        bool counts = mode != ZN_CACHE_NOTHING && name[0] != '!';
        if (counts && kind == GetKind::Load) {
            ++b->ref_count;
            if (PrintCounts()) ZN_Log("'%s' ref count++: now %d", b->name, b->ref_count);
            if (b->ref_count > kMaxReferences) {
                b->ref_count = kMaxReferences;
                ZN_Popup(ZN_POPUP_WARNING, "Bitmap '%s' reference count suspiciously high: capping at %d.",
                         b->name, kMaxReferences);
            }
        } else if (counts && !(ZNI_LoadBitmapFlags(b) & ZN_BITMAP_TAKEN_BY_GET)) {
            ZNI_SetBitmapFlag(b, ZN_BITMAP_TAKEN_BY_GET, true);
            ++b->ref_count;
            if (PrintCounts()) ZN_Log("'%s' ref count++ (GetBitmap): now %d", b->name, b->ref_count);
        }
        const int current = LoadCacheMode(b);
        const int wanted = current | mode;
        ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
        if (kind == GetKind::Load || wanted != current) CallSetCacheMode(b, wanted);
        return b;
    }
    if (mode == ZN_CACHE_FIND_ONLY) {
        ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
        return nullptr;
    }
    ZN_Log("..caching bitmap '%s'", name);
    b = TakeFreeRecord();
    if (!b) {
        ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
        OutOfBitmaps();
        return nullptr;
    }
    ZNI_InitBitmap(b, name);
    // The flags and the count are final before GET_BITMAP is left: from then on a get on
    // another thread can find the record and mark it.
    b->flags = ZN_BITMAP_RELOADABLE;
    if (kind == GetKind::Get && mode != ZN_CACHE_NOTHING) b->flags |= ZN_BITMAP_TAKEN_BY_GET;
    b->ref_count = mode == ZN_CACHE_NOTHING ? 0 : 1;
    ZNI_LockBitmap(b);
    ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
    StoreCacheMode(b, 0);
    b->pack_mode = static_cast<uint16_t>(zn_bitmaps.default_bitmap_pack_mode);
    if (mode == ZN_CACHE_NOTHING) {
        if (PrintCounts()) ZN_Log("'%s' ref count = 0 (CACHE_NOTHING)", b->name);
        ZNI_UnlockBitmap(b);
        return b;
    }
    if (PrintCounts()) ZN_Log("'%s' ref count = 1", b->name);
    ZNI_UnlockBitmap(b);
    CallSetCacheMode(b, mode);
    CallSetFrame(b, 0);
    return b;
}

// Whether the sequence's atlas or frames hold pixels to upload again.
bool SequenceHasPixels(const znBitmap* b) {
    if (b->atlas && b->atlas->pixels) return true;
    for (int32_t i = 0; b->frames && i < b->frame_count; ++i)
        if (b->frames[i].pixels) return true;
    return false;
}

}  // namespace

znBitmap* ZN_LoadBitmap(const char* name, int cache_mode) {
    return GetOrLoad(name, cache_mode, GetKind::Load);
}

znBitmap* ZN_GetBitmapEx(const char* name, int cache_mode) {
    return GetOrLoad(name, cache_mode, GetKind::Get);
}

znBitmap* ZN_GetBitmap(const char* name) {
    return ZN_GetBitmapEx(name, zn_bitmaps.default_bitmap_cache_mode);
}

znBitmap* ZN_CreateBitmap(const char* name, int width, int height, int render_target) {
    if (!name) name = "";
    ZNI_LockNamedLock(ZN_LOCK_GET_BITMAP);
    if (pool_closed) {
        ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
        return nullptr;
    }
    // Every record below the high-water count is looked at: a free record below an existing
    // bitmap of this name must not make a second one.
    znBitmap* free_record = nullptr;
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i) {
        znBitmap* r = &zn_bitmap_pool[i];
        if (!r->name) {
            if (!free_record) free_record = r;
            continue;
        }
        if (name[0] && std::strcmp(r->name, name) == 0) {
            if (r->ref_count < kMaxReferences) ++r->ref_count;
            if (PrintCounts()) ZN_Log("'%s' ref count++: now %d", r->name, r->ref_count);
            ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
            return r;
        }
    }
    ZN_Log("..creating bitmap '%s' (%dx%d)", name, width, height);
    uint8_t* pixels = nullptr;
    if (ZNI_IsImageSizeAllowed(width, height) && render_target != 1)
        pixels = ZNI_AllocatePixelBlock(width, height);
    if (!ZNI_IsImageSizeAllowed(width, height) || (render_target != 1 && !pixels)) {
        ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
        ZN_LogEx(ZN_LOG_WARNING, "Unable to create bitmap '%s' (%dx%d).", name, width, height);
        ZN_Popup(ZN_POPUP_WARNING, "Unable to create bitmap '%s' (%dx%d).", name, width, height);
        return nullptr;
    }
    znBitmap* b = free_record;
    if (!b && zn_bitmap_pool_used < ZN_MAX_BITMAPS) b = &zn_bitmap_pool[zn_bitmap_pool_used++];
    if (!b) {
        ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
        std::free(pixels);
        OutOfBitmaps();
        return nullptr;
    }
    ZNI_InitBitmap(b, name);
    b->ref_count = 1;
    // Not reloadable; the flags are final before another thread can find the name.
    b->flags = render_target == 1 ? ZN_BITMAP_RENDER_TARGET : 0;
    if (PrintCounts()) ZN_Log("'%s' ref count = 1", b->name);
    ZNI_LockBitmap(b);
    ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
    b->width = b->pixel_width = width;
    b->height = b->pixel_height = height;
    b->pack_mode = ZN_NO_PADDING;
    if (render_target == 1) {
        RendererImplementation* renderer = zn_shared.renderer;
        if (ZNI_IsOffRendererThread())
            ZNI_QueueBitmapForUpload(b);
        else if (renderer && zn_render.renderer_ready)
            renderer->CreateRenderTargetTexture(b);
        StoreCacheMode(b, 0);
    } else {
        b->pixels = pixels;
        StoreCacheMode(b, ZN_CACHE_PIXELS_AND_LOADED);
    }
    b->state = ZN_BITMAP_DONE;
    ZNI_UnlockBitmap(b);
    return b;
}

void ZN_SetBitmapCacheMode(znBitmap* b, int mode) {
    if (!b) return;
    // The count is guarded by GET_BITMAP, everything else by the pixel lock: both are read
    // under their lock, so a mode change on one thread and a get on another never race. The
    // name is looked at under each: a release on another thread (or the exit's) frees it.
    ZNI_LockNamedLock(ZN_LOCK_GET_BITMAP);
    const bool placeholder = ZNI_IsPlaceholderName(b->name);
    const int references = b->ref_count;
    ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
    if (placeholder) return;
    ZNI_LockBitmap(b);
    if (!b->name || b->same_as || mode == b->cache_mode) {
        ZNI_UnlockBitmap(b);
        return;
    }
    bool reloadable = (ZNI_LoadBitmapFlags(b) & ZN_BITMAP_RELOADABLE) != 0;
    if (!reloadable && !b->pixels) {
        ZNI_UnlockBitmap(b);
        ZN_LogEx(ZN_LOG_WARNING, "Bitmap '%s' not reloadable, can't change cache mode.", b->name);
        return;
    }
    if (zn_shared.ref_counting && references <= 0) StoreCacheMode(b, mode);
    bool keeps_something = (mode & (ZN_CACHE_PIXELS | ZN_CACHE_LOADED)) != 0;
    if (zn_shared.unlimited_memory && keeps_something && !(ZNI_LoadBitmapFlags(b) & ZN_BITMAP_TAKEN_BY_GET)) {
        // Never given back, so the bitmap never hibernates.
        ZNI_SetBitmapFlag(b, ZN_BITMAP_TAKEN_BY_GET, true);
        ++b->ref_count;
    }
    if (reloadable && keeps_something && !b->pixels && (!b->atlas || !b->atlas->pixels)) {
        b->state = ZN_BITMAP_NOT_LOADED;
        ZNI_LoadBitmapByName(b);
    }
    // A name that matched no file stays unloaded, silently, until the next mode change.
    bool unloaded = reloadable && b->state == ZN_BITMAP_NOT_LOADED;
    if ((mode & ZN_CACHE_LOADED) && !b->hw.loaded && !unloaded) ZNI_UploadBitmapHardwareData(b);
    // A queued upload keeps its pixels until the resource queue has uploaded them.
    if (reloadable && !(mode & ZN_CACHE_PIXELS) && (b->hw.loaded || !(mode & ZN_CACHE_LOADED)))
        ZNI_FreeBitmapPixels(b);
    if (b->hw.loaded && !(mode & ZN_CACHE_LOADED)) ZNI_ReleaseBitmapHardwareData(b);
    if (mode == ZN_CACHE_NOTHING) {
        ZNI_FreeBitmapFrames(b);
        b->state = ZN_BITMAP_NOT_LOADED;
    }
    StoreCacheMode(b, mode);
    ZNI_UnlockBitmap(b);
}

static void FullRelease(znBitmap* b) {
    // Caller holds GET_BITMAP; it is left here.
    ZN_Log("Releasing bitmap '%s'..", b->name);
    if (ZNI_IsOffRendererThread()) {
        // The name is copied first: once GET_BITMAP is left the main thread may free it.
        const std::string name = b->name;
        ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
        ZN_Popup(ZN_POPUP_ERROR,
                 "ZN_ReleaseBitmap '%s' without reference counting is not possible from non-main thread.",
                 name.c_str());
        return;
    }
    // Pushed further down the target stack: the screen takes its place there.
    ZNI_ForgetRenderTarget(b);
    // The state is read under the pixel lock, under which a load on another thread writes it.
    ZNI_LockBitmap(b);
    if (b->state == ZN_BITMAP_RELEASED) {
        ZNI_UnlockBitmap(b);
        ZN_LogEx(ZN_LOG_WARNING, "Trying to release null bitmap.");
        ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
        return;
    }
    b->state = ZN_BITMAP_RELEASED;
    ZNI_ReleaseBitmapHardwareData(b);
    ZNI_FreeBitmapPixels(b);
    ZNI_FreeBitmapFrames(b);
    std::free(b->name);
    b->name = nullptr;
    std::free(b->file_name);
    b->file_name = nullptr;
    ZNI_UnlockBitmap(b);
    ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
}

void ZN_ReleaseBitmap(znBitmap* b) {
    if (!b) return;
    if (ZNI_IsCurrentRenderTarget(b)) {
        ZN_Popup(
            ZN_POPUP_WARNING,
            "ZN_ReleaseBitmap: Releasing current render target bitmap '%s' is not allowed. Please fix your "
            "application code to first set the render target to NULL.",
            b->name);
        ZNI_ForgetRenderTarget(b);
    }
    ZNI_LockNamedLock(ZN_LOCK_GET_BITMAP);
    // Looked at under the lock: another thread, or the exit, may have released the record.
    if (ZNI_IsPlaceholderName(b->name)) {
        ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
        return;
    }
    if (zn_shared.ref_counting) {
        bool popups = !ZNI_HasFeature("DISABLE_REFERENCE_COUNT_ERROR_POPUPS");
        --b->ref_count;
        if (PrintCounts()) ZN_Log("ReleaseBitmap: '%s' ref count--: now %d", b->name, b->ref_count);
        if ((ZNI_LoadBitmapFlags(b) & ZN_BITMAP_TAKEN_BY_GET) && b->ref_count == 0 && popups)
            ZN_Popup(ZN_POPUP_WARNING,
                     "Releasing bitmap '%s' too many times: ref counting will get messed up. NOTE: bitmap "
                     "has been "
                     "accessed using GetBitmap which increses ref count by 1 once.",
                     b->name);
        if (b->ref_count > 0) {
            ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
            return;
        }
        if (b->ref_count < 0) {
            b->ref_count = 0;
            if (popups) ZN_Popup(ZN_POPUP_WARNING, "Bitmap '%s' reference count less than zero.", b->name);
            ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
            return;
        }
        if (ZNI_LoadBitmapFlags(b) & ZN_BITMAP_RELOADABLE) {
            ZN_Log("Hibernating bitmap '%s'..", b->name);
            ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
            CallSetCacheMode(b, ZN_CACHE_NOTHING);
            return;
        }
    }
    FullRelease(b);
}

void ZN_SetBitmapFrame(znBitmap* b, int frame) {
    if (!b) return;
    // A cache-mode change or a release on another thread, the exit's too, frees the frames
    // under the pixel lock; a record released meanwhile has none left to show.
    ZNI_LockBitmap(b);
    ZNI_ShowBitmapFrame(b, frame);
    ZNI_UnlockBitmap(b);
}

void ZNI_ShowBitmapFrame(znBitmap* b, int frame) {
    if (!b || !b->frames || b->frame_count <= 0) return;
    if (frame < 0) frame = 0;
    const znBitmap& f = b->frames[frame % b->frame_count];
    b->width = f.width;
    b->height = f.height;
    ZNI_SetBitmapFlag(b, ZN_BITMAP_HAS_ALPHA, (f.flags & ZN_BITMAP_HAS_ALPHA) != 0);
    b->pixels = f.pixels;
    b->hw = f.hw;
}

bool ZN_SaveBitmap(znBitmap* b, const char* path, int quality) {
    if (!b) return false;
    ZNI_LockBitmap(b);
    ImageLoaderImp* loader = zn_shared.image_loader;
    bool saved = loader && loader->SaveImage(b, path, quality);
    ZNI_UnlockBitmap(b);
    return saved;
}

void ZN_RefreshBitmap(znBitmap* b) {
    if (!b) return;
    // The name is read under GET_BITMAP: a release on another thread, or the exit's, frees it.
    std::string url;
    {
        ZNI_ScopedLock pool(ZN_LOCK_GET_BITMAP);
        if (!b->name) return;
        if (StrStartsWith(b->name, "http://")) url = b->name;
    }
    if (!url.empty()) {
        ZNI_DeleteBitmapCacheFiles(url.c_str());
        const int former = LoadCacheMode(b);
        ZN_SetBitmapCacheMode(b, ZN_CACHE_NOTHING);
        ZN_SetBitmapCacheMode(b, former);
        return;
    }
    if (ZNI_IsOffRendererThread()) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "Refreshing bitmaps from another thread than main has not been tested properly yet. Not "
                 "refreshing "
                 "bitmap.");
        return;
    }
    Flush();
    if (ZNI_LoadBitmapFlags(b) & ZN_BITMAP_RENDER_TARGET) {
        if (zn_shared.renderer) zn_shared.renderer->CopyRenderTargetToBitmapPixels(b);
        return;
    }
    ZNI_LockBitmap(b);
    if (!b->name) {  // released meanwhile
        ZNI_UnlockBitmap(b);
        return;
    }
    bool sequence = b->atlas || (b->frames && b->frame_count > 0);
    if (sequence ? !SequenceHasPixels(b) : !b->pixels) {
        // Freeing the texture would leave nothing to draw.
        ZN_LogEx(ZN_LOG_WARNING, "Bitmap '%s' has no pixels to refresh. Keeping its texture.", b->name);
        ZNI_UnlockBitmap(b);
        return;
    }
    b->state = ZN_BITMAP_LOADING;
    if (sequence)
        ZNI_ReleaseBitmapHardwareData(b);
    else if (b->hw.loaded)
        ZNI_CallRendererToFreeBitmap(&b->hw);
    ZNI_UploadBitmapHardwareData(b);
    b->state = ZN_BITMAP_DONE;
    ZNI_UnlockBitmap(b);
}
void ZN_ResizeBitmap(znBitmap* b, int width, int height) {
    if (b && (b->atlas || b->frames)) {
        // A sequence's pixels belong to its frames.
        ZN_Popup(ZN_POPUP_WARNING, "ZN_ResizeBitmap: bitmap sequence '%s' cannot be resized.",
                 b->name ? b->name : "");
        return;
    }
    if (b) ZNI_LockBitmap(b);
    znBitmap scratch{};
    if (ZNI_CreateImageResized(b, &scratch, width, height)) {
        std::swap(b->width, scratch.width);
        std::swap(b->height, scratch.height);
        std::swap(b->pixel_width, scratch.pixel_width);
        std::swap(b->pixel_height, scratch.pixel_height);
        std::swap(b->pixels, scratch.pixels);
        ZNI_FreeImagePixels(&scratch);
    }
    if (b) ZNI_UnlockBitmap(b);
}

// ---- Pool walks of the engine core --------------------------------------------------------

void ZNI_ReleaseBitmapsAtExit() {
    znInterface* table = zn_shared.engine;
    znProgram* program = zn_shared.program;
    bool counting = program && program->parameters.ref_counted_resources;
    {
        ZNI_ScopedLock pool(ZN_LOCK_GET_BITMAP);
        pool_closed = true;
    }
    // A thread still running may release meanwhile: each record is read and changed under
    // GET_BITMAP, as a release on any thread does.
    for (int32_t i = 0;; ++i) {
        ZNI_ScopedLock pool(ZN_LOCK_GET_BITMAP);
        if (i >= zn_bitmap_pool_used) break;
        znBitmap* b = &zn_bitmap_pool[i];
        if (!b->name) continue;
        if (counting) {
            // Records at a count of 0 are already hibernating.
            if (b->ref_count == 0) continue;
            ZN_LogEx(ZN_LOG_WARNING, "Bitmap '%s' Reference count %d at exit, releasing...", b->name,
                     b->ref_count);
            ZNI_SetBitmapFlag(b, ZN_BITMAP_TAKEN_BY_GET, false);
            b->ref_count = 1;
        }
        pool.Unlock();
        ZNI_CallEngineOr(table, &znInterface::ReleaseBitmap, ZN_ReleaseBitmap, b);
    }
}

void ZNI_OpenBitmapPool() {
    ZNI_ScopedLock pool(ZN_LOCK_GET_BITMAP);
    pool_closed = false;
}

void ZNI_RecacheReferencedBitmaps() {
    // Threads may load and release meanwhile: each record is looked at under GET_BITMAP, as the
    // exit's walk does, and the lock is left before the reload, which takes the pixel lock.
    for (int32_t i = 0;; ++i) {
        ZNI_ScopedLock pool(ZN_LOCK_GET_BITMAP);
        if (i >= zn_bitmap_pool_used) break;
        znBitmap* b = &zn_bitmap_pool[i];
        if (!b->name || b->ref_count <= 0) continue;
        const int mode = LoadCacheMode(b);
        pool.Unlock();
        CallSetCacheMode(b, ZN_CACHE_NOTHING);
        CallSetCacheMode(b, mode);
    }
}
