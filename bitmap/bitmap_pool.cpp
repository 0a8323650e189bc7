// The bitmap pool: the fixed record array, the record initialiser, the per-bitmap pixel lock
// and the freeing of a record's pixels, frames and atlas. The interface operations that
// hand out and take back references live in bitmap_slots.cpp.
#include "bitmap/bitmap_pool.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "core/core.h"

znBitmap zn_bitmap_pool[ZN_MAX_BITMAPS];
int32_t zn_bitmap_pool_used = 0;

// ---- Records ------------------------------------------------------------------------------

void ZNI_InitBitmap(znBitmap* b, const char* name) {
    if (!b) return;
    // The frame's queue may still lock a record a release just freed.
    ZNI_ClearRecordKeepingLock(b);
    b->name = StrDup(name);
    b->state = ZN_BITMAP_NOT_LOADED;
    b->ref_count = 1;
}

bool ZNI_IsPlaceholderName(const char* name) {
    return !name || name[0] == '!';
}

// ---- Pixel lock ---------------------------------------------------------------------------
// The flag is read outside SHARED_BITMAP while spinning, so every access is atomic.

static uint8_t ReadFlag(uint8_t* flag) {
    return std::atomic_ref<uint8_t>(*flag).load(std::memory_order_acquire);
}

bool ZNI_TryLockPixelFlag(uint8_t* flag) {
    ZNI_LockNamedLock(ZN_LOCK_SHARED_BITMAP);
    const bool taken = !ReadFlag(flag);
    if (taken) std::atomic_ref<uint8_t>(*flag).store(1, std::memory_order_release);
    ZNI_UnlockNamedLock(ZN_LOCK_SHARED_BITMAP);
    return taken;
}

void ZNI_LockPixelFlag(uint8_t* flag) {
    for (;;) {
        while (ReadFlag(flag)) ZN_Sleep(1);
        if (ZNI_TryLockPixelFlag(flag)) return;
    }
}

bool ZNI_UnlockPixelFlag(uint8_t* flag) {
    if (!ReadFlag(flag)) return false;
    ZNI_LockNamedLock(ZN_LOCK_SHARED_BITMAP);
    std::atomic_ref<uint8_t>(*flag).store(0, std::memory_order_release);
    ZNI_UnlockNamedLock(ZN_LOCK_SHARED_BITMAP);
    return true;
}

bool ZNI_LockBitmap(znBitmap* b) {
    if (!b) return false;
    ZNI_LockPixelFlag(&b->locked);
    return true;
}

void ZNI_UnlockBitmap(znBitmap* b) {
    if (!b) return;
    if (!ZNI_UnlockPixelFlag(&b->locked) && zn_shared.developer_mode)
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_UnlockBitmap called on unlocked bitmap ('%s').",
                 b->name ? b->name : "NULL");
}

// ---- Freeing ------------------------------------------------------------------------------

// Frees the pixels a record owns: each frame's own block (b's pointer only borrows one of
// them), or b's block when it has no frames.
static void FreeOwnPixels(znBitmap* b) {
    if (b->frames) {
        for (int32_t i = 0; i < b->frame_count; ++i) ZNI_FreeImagePixels(&b->frames[i]);
        b->pixels = nullptr;
        return;
    }
    ZNI_FreeImagePixels(b);
}

void ZNI_FreeBitmapPixels(znBitmap* b) {
    if (!b || ZNI_IsPlaceholderName(b->name)) return;
    // An unnamed or placeholder atlas anywhere in the chain leaves everything as it is.
    for (znBitmap* a = b->atlas; a; a = a->atlas)
        if (ZNI_IsPlaceholderName(a->name)) return;
    for (znBitmap* a = b->atlas; a; a = a->atlas) FreeOwnPixels(a);
    FreeOwnPixels(b);
}

void ZNI_FreeBitmapFrames(znBitmap* b) {
    if (!b || ZNI_IsPlaceholderName(b->name)) return;
    if (b->frames) {
        for (int32_t i = 0; i < b->frame_count; ++i) {
            znBitmap* f = &b->frames[i];
            f->atlas = nullptr;
            ZNI_FreeBitmapFrames(f);
            // b's pixel pointer may borrow this frame's block.
            if (f->pixels && b->pixels == f->pixels) b->pixels = nullptr;
            ZNI_FreeImagePixels(f);
            std::free(f->name);
            std::free(f->file_name);
            *f = znBitmap{};
        }
        std::free(b->frames);
    }
    b->frames = nullptr;
    b->frame_count = 0;
    b->hw = znBitmapHardwareData{};
    if (b->atlas) {
        znBitmap* atlas = b->atlas;
        ZNI_FreeBitmapFrames(atlas);
        ZNI_FreeImagePixels(atlas);
        std::free(atlas->name);
        std::free(atlas->file_name);
        std::free(atlas);
        b->atlas = nullptr;
    }
}
