// GPU upload and release queues: only the renderer thread (the main thread) creates or frees
// textures unless the renderer is thread-safe. Other threads put bitmaps to upload and GPU
// blocks to free on queues that the frame drains within a 50 ms budget; on the renderer thread
// the same calls act at once. Also the two bridges to the renderer's upload and free slots,
// which every other piece of the engine goes through, and the wait for a missing renderer.
// Lock order: a bitmap's pixel lock, then RESOURCE_QUEUE.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_hooks.h"
#include "bitmap/bitmap_pool.h"
#include "core/core.h"
#include "font/font.h"
#include "render/render.h"

namespace bitmap_hooks {

// All three under RESOURCE_QUEUE.
znArray<znBitmap*> upload_queue;
znArray<znFont*> font_queue;
znArray<znBitmapHardwareData*> release_queue;

}  // namespace bitmap_hooks

using namespace bitmap_hooks;

namespace {

constexpr int kQueueBudgetMs = 50;
constexpr int kRegainTries = 10;
constexpr int kRegainSleepMs = 100;

template <typename T>
int32_t IndexOf(const znArray<T*>& queue, const T* item) {
    for (int32_t i = 0; i < queue.count; ++i)
        if (queue.data[i] == item) return i;
    return -1;
}

// Caller holds RESOURCE_QUEUE.
void AppendUploadOnce(znBitmap* b) {
    if (IndexOf(upload_queue, b) < 0) upload_queue.Append(b);
}

// Takes every upload request of b off the queue.
void DropUploadRequests(const znBitmap* b) {
    ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    for (int32_t queued; (queued = IndexOf(upload_queue, b)) >= 0;) upload_queue.RemoveAt(queued);
    ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
}

// A heap copy of the block goes on the release queue and the block is zeroed, so nothing of
// the caller's still names the texture. Caller holds RESOURCE_QUEUE.
void QueueBlockRelease(znBitmapHardwareData* hw) {
    auto* copy = static_cast<znBitmapHardwareData*>(std::malloc(sizeof(znBitmapHardwareData)));
    if (!copy) return;
    *copy = *hw;
    release_queue.Append(copy);
    *hw = znBitmapHardwareData{};
}

// A block that borrowed a texture (a frame from its atlas or an equal frame) forgets it; its
// rectangle in that texture stays for the next upload.
void ForgetBorrowedTexture(znBitmapHardwareData* hw) {
    hw->loaded = 0;
    hw->texture = nullptr;
    hw->texture_width = 0;
    hw->texture_height = 0;
}

const char* NameOf(const znBitmap* b) {
    return b && b->name ? b->name : "";
}

bool RendererReady() {
    return zn_shared.renderer && zn_render.renderer_ready;
}

}  // namespace

bool ZNI_IsOffRendererThread() {
    if (ZN_IsMainThread()) return false;
    RendererImplementation* renderer = ZNI_LoadRenderer();
    return !renderer || !renderer->IsThreadSafe();
}

// ---- Renderer bridges ---------------------------------------------------------------------

bool ZNI_RegainRenderer() {
    if (zn_shared.renderer) return true;
    ZN_Log("Renderer implementation lost, trying to regain...\n");
    for (int attempt = 1; attempt <= kRegainTries; ++attempt) {
        ZN_Sleep(kRegainSleepMs);
        if (RendererReady()) {
            ZN_Log("Renderer reclaimed at try #%d.\n", attempt);
            return true;
        }
    }
    return zn_shared.renderer != nullptr;
}

bool ZNI_CallRendererToLoadBitmap(znBitmap* b) {
    bool off_main = !ZN_IsMainThread();
    if (off_main && zn_shared.developer_mode)
        ZN_Popup(ZN_POPUP_WARNING,
                 "ZNI_CallRendererToLoadBitmap from non-renderer thread. Code fix required.");
    if (ZNI_IsOffRendererThread()) {
        // Textures are only ever made on the renderer thread: the next frame uploads it.
        if (b) {
            ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
            AppendUploadOnce(b);
            ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        }
        return false;
    }
    if (off_main && zn_shared.developer_mode) return false;
    if (!b) {
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_CallRendererToLoadBitmap: parameter is null bitmap.");
        return false;
    }
    if (!b->pixels) {
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_CallRendererToLoadBitmap: Bitmap '%s' missing pixels.",
                 b->name ? b->name : "null");
        return false;
    }
    Flush();
    if (b->hw.loaded) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "ZNI_CallRendererToLoadBitmap: Bitmap '%s' already loaded to gpu. Freeing...", NameOf(b));
        ZNI_CallRendererToFreeBitmap(&b->hw);
    }
    RendererImplementation* renderer = zn_shared.renderer;
    if (!renderer || !renderer->UploadBitmap(b)) return false;
    b->hw.loaded = 1;
    return true;
}

void ZNI_CallRendererToFreeBitmap(znBitmapHardwareData* hw) {
    bool off_main = !ZN_IsMainThread();
    if (off_main && zn_shared.developer_mode)
        ZN_Popup(ZN_POPUP_WARNING,
                 "ZNI_CallRendererToFreeBitmap from non-renderer thread. Code fix required.");
    if (ZNI_IsOffRendererThread()) {
        // Freed by the next frame instead.
        if (hw && hw->loaded) {
            ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
            QueueBlockRelease(hw);
            ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        }
        return;
    }
    if (off_main && zn_shared.developer_mode) return;
    if (!hw) {
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_CallRendererToFreeBitmap: parameter is null bitmap hw data.");
        return;
    }
    if (!hw->loaded) {
        // The low 32 bits of the address: %x takes an unsigned.
        if (hw->texture)
            ZN_Popup(
                ZN_POPUP_WARNING,
                "ZNI_CallRendererToFreeBitmap: Bitmap %x not loaded to gpu but implementation data exists.",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(hw)));
        return;
    }
    Flush();
    if (zn_shared.renderer) zn_shared.renderer->FreeBitmapTexture(hw);
    *hw = znBitmapHardwareData{};
}

// ---- Upload and release -------------------------------------------------------------------

// Renderer thread: uploads b, or a sequence's atlas or frames.
static void UploadNow(znBitmap* b) {
    if (b->frame_count > 0 && b->frames) {
        znBitmap* atlas = b->atlas;
        if (atlas) UploadNow(atlas);
        for (int32_t i = 0; i < b->frame_count; ++i) {
            znBitmap* f = &b->frames[i];
            if (atlas) {
                f->hw.texture = atlas->hw.texture;
                f->hw.texture_width = atlas->hw.texture_width;
                f->hw.texture_height = atlas->hw.texture_height;
                f->hw.loaded = atlas->hw.loaded;
            } else if (!f->same_as) {
                UploadNow(f);
            }
        }
        for (int32_t i = 0; i < b->frame_count; ++i) {
            znBitmap* f = &b->frames[i];
            if (f->same_as) f->hw = f->same_as->hw;
        }
        ZNI_ShowBitmapFrame(b, b->frame);
        return;
    }
    if (b->width != 0 && b->height != 0 && ZNI_CallRendererToLoadBitmap(b)) return;
    ZN_LogEx(ZN_LOG_WARNING, "Unable to upload bitmap '%s' (%dx%d) to renderer.\n", NameOf(b), b->width,
             b->height);
}

void ZNI_UploadBitmapHardwareData(znBitmap* b) {
    if (!b) return;
    if (ZNI_IsOffRendererThread()) {
        ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        AppendUploadOnce(b);
        ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        return;
    }
    if (!zn_shared.renderer && (!ZNI_RegainRenderer() || !zn_shared.renderer)) return;
    // An upload a worker asked for is served by this one (a refresh, a cache-mode change on
    // this thread): left queued beside the new texture, the frame would upload it again.
    DropUploadRequests(b);
    UploadNow(b);
}

void ZNI_QueueBitmapHardwareDataRelease(znBitmap* b) {
    if (!b) return;
    if (!b->hw.loaded) {
        ZN_Popup(
            ZN_POPUP_WARNING,
            "ZNI_QueueBitmapHardwareDataRelease: Bitmap '%s' hw data is not ready. No reason to release.",
            NameOf(b));
        return;
    }
    QueueBlockRelease(&b->hw);
}

// After a release no block of b, its frames or its atlas is loaded or names a texture.
static void ForgetFrameTextures(znBitmap* b) {
    for (int32_t i = 0; b->frames && i < b->frame_count; ++i) ForgetBorrowedTexture(&b->frames[i].hw);
    b->hw = znBitmapHardwareData{};
}

void ZNI_ReleaseBitmapHardwareData(znBitmap* b) {
    if (!b || ZNI_IsPlaceholderName(b->name)) return;

    if (ZNI_IsOffRendererThread()) {
        ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        const int32_t queued = IndexOf(upload_queue, b);
        if (queued >= 0) upload_queue.RemoveAt(queued);
        // Still queued, it may yet hold a texture made before the request: that goes too, or
        // nothing would name it any more. Only an unqueued record warns that it held none.
        if (b->atlas) {
            if (queued < 0 || b->atlas->hw.loaded) ZNI_QueueBitmapHardwareDataRelease(b->atlas);
            ForgetFrameTextures(b);
        } else if (b->frames && b->frame_count > 0) {
            for (int32_t i = 0; i < b->frame_count; ++i) {
                znBitmap* f = &b->frames[i];
                if (!f->same_as && f->hw.loaded) QueueBlockRelease(&f->hw);
            }
            ForgetFrameTextures(b);
        } else if (queued < 0 || b->hw.loaded) {
            ZNI_QueueBitmapHardwareDataRelease(b);
        }
        ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        if (queued >= 0)
            ZN_LogEx(ZN_LOG_WARNING, "Bitmap '%s' still in hardware upload queue. Removing it.", b->name);
        return;
    }

    // A worker's upload request still queued goes with the data it would have made: a record
    // released before the frame must never get a texture that nothing frees.
    DropUploadRequests(b);

    if (!ZNI_RegainRenderer() || !RendererReady()) return;
    if (b->atlas) {
        if (b->atlas->hw.loaded) ZNI_ReleaseBitmapHardwareData(b->atlas);
        ForgetFrameTextures(b);
    } else if (b->frames && b->frame_count > 0) {
        b->pixels = nullptr;
        for (int32_t i = 0; i < b->frame_count; ++i) {
            znBitmap* f = &b->frames[i];
            if (!f->same_as && f->hw.loaded) ZNI_CallRendererToFreeBitmap(&f->hw);
        }
        ForgetFrameTextures(b);
    } else if (b->hw.loaded) {
        ZNI_CallRendererToFreeBitmap(&b->hw);
    }
}

// ---- Queue access for the renderer start and fonts ----------------------------------------

bool ZNI_IsBitmapQueuedForUpload(znBitmap* b) {
    return IndexOf(upload_queue, b) >= 0;
}

void ZNI_QueueBitmapForUpload(znBitmap* b) {
    ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    upload_queue.Append(b);
    ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
}

void ZNI_QueueFontUpload(znFont* font) {
    if (!font) return;
    ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    const bool queued = IndexOf(font_queue, font) >= 0;
    if (!queued) font_queue.Append(font);
    ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    if (queued)
        ZN_LogEx(ZN_LOG_WARNING, "Font '%s' already exists in upload queue, not adding twice.\n",
                 font->name ? font->name : "");
}

bool ZNI_RemoveQueuedFontUpload(znFont* font) {
    ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    const int32_t index = IndexOf(font_queue, font);
    if (index >= 0) font_queue.RemoveAt(index);
    ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    return index >= 0;
}

// ---- Once a frame -------------------------------------------------------------------------

template <typename T>
static void RemoveFirst(znArray<T*>& queue, T* item) {
    ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    queue.RemoveAt(IndexOf(queue, item));
    ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
}

// Whether the live queue still holds the entry. A release takes its record off the queue under
// the record's lock, which the caller holds: an entry no longer queued was released since the
// frame copied the queue, and its record may already be another's, still loading.
template <typename T>
static bool StillQueued(znArray<T*>& queue, T* item) {
    ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    const bool queued = IndexOf(queue, item) >= 0;
    ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    return queued;
}

static bool BudgetSpent(int start) {
    return ZN_GetTime() - start > kQueueBudgetMs;
}

static void FreeReleases(const znArray<znBitmapHardwareData*>& releases) {
    for (int32_t i = 0; i < releases.count; ++i) {
        znBitmapHardwareData* hw = releases.data[i];
        ZN_Log("Freeing bitmap hardware data %dx%d.", hw->texture_width, hw->texture_height);
        ZNI_CallRendererToFreeBitmap(hw);
        std::free(hw);
    }
}

void ZNI_FreeQueuedBitmapReleases() {
    ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    znArray<znBitmapHardwareData*> releases = release_queue;
    release_queue.count = 0;
    ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    FreeReleases(releases);
}

void ZNI_ProcessResourceQueue() {
    // Copies keep RESOURCE_QUEUE short: it is never held during an upload.
    ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    znArray<znBitmapHardwareData*> releases = release_queue;
    release_queue.count = 0;
    znArray<znFont*> fonts = font_queue;
    znArray<znBitmap*> bitmaps = upload_queue;
    ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);

    // The clock is read only when there is something to upload: an idle frame costs nothing.
    int start = fonts.count + bitmaps.count > 0 ? ZN_GetTime() : 0;
    FreeReleases(releases);

    for (int32_t i = 0; i < fonts.count; ++i) {
        znFont* font = fonts.data[i];
        if (!font) continue;
        ZNI_LockPixelFlag(&font->locked);
        if (!StillQueued(font_queue, font)) {
            ZNI_UnlockPixelFlag(&font->locked);
            continue;
        }
        ZNI_UploadFontAtlas(font);
        // Off the queue before its lock is given up, as a bitmap leaves it below; the name is
        // kept for the warning, which comes once the font is no longer ours to read.
        RemoveFirst(font_queue, font);
        const std::string name = font->name ? font->name : "";
        if (!ZNI_UnlockPixelFlag(&font->locked) && zn_shared.developer_mode)
            ZN_Popup(ZN_POPUP_WARNING, "ZNI_UnlockFont called on unlocked font ('%s').", name.c_str());
        if (BudgetSpent(start)) break;
    }

    // Every entry still queued is handled and removed, named or not (a glyph, a record emptied
    // without a release).
    for (int32_t i = 0; i < bitmaps.count; ++i) {
        znBitmap* b = bitmaps.data[i];
        if (!b) continue;
        ZNI_LockBitmap(b);
        if (!StillQueued(upload_queue, b)) {
            ZNI_UnlockBitmap(b);
            continue;
        }
        if (ZNI_LoadBitmapFlags(b) & ZN_BITMAP_RENDER_TARGET) {
            if (RendererReady()) zn_shared.renderer->CreateRenderTargetTexture(b);
        } else if (!b->pixels && !b->frames) {
            ZN_LogEx(
                ZN_LOG_WARNING,
                "ResourceQueue unpacking Bitmap '%s' data is not valid anymore. Most likely it has just been "
                "released.",
                NameOf(b));
        } else {
            ZNI_UploadBitmapHardwareData(b);
            if (!(b->cache_mode & ZN_CACHE_PIXELS)) ZNI_FreeBitmapPixels(b);
        }
        // Leaves the queue before its lock is given up (an upload above took it off already),
        // so no later frame makes it a second texture.
        RemoveFirst(upload_queue, b);
        ZNI_UnlockBitmap(b);
        if (BudgetSpent(start)) break;
    }
}
