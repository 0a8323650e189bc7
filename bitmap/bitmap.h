// Bitmap module: the calls other modules make into the bitmap pool, its queues, the image
// loader, the image operations and the sequence files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zanth.h"

struct znDataNode;

// ---- Bitmap defaults
struct znBitmapState {
    int32_t default_bitmap_cache_mode = 4;  // of GetBitmap: ZN_CACHE_LOADED
    int32_t default_bitmap_pack_mode = 2;   // of bitmaps loaded by name: ZN_PAD_TRANSPARENT
};

// The bitmap group of zn_core (defined with it in core/core_state.cpp).
extern znBitmapState& zn_bitmaps;

// ---- Bitmap pool (bitmap/bitmap_pool.cpp)

// The pool: fixed records, a record with a null name is free. Records at or above the
// high-water count have never been used. Names and counts are guarded by GET_BITMAP.
constexpr int ZN_MAX_BITMAPS = 768;
extern znBitmap zn_bitmap_pool[ZN_MAX_BITMAPS];
extern int32_t zn_bitmap_pool_used;

// A pool record's flag byte holds bits of two lock domains: ZN_BITMAP_TAKEN_BY_GET under
// GET_BITMAP (a get marks an existing record while another thread may hold its pixel lock),
// the others under the record's pixel lock. Once a record can be found by name, every read and
// change of its flags goes through these, so the two never race.
inline uint8_t ZNI_LoadBitmapFlags(const znBitmap* b) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(b->flags)).load(std::memory_order_relaxed);
}
inline void ZNI_SetBitmapFlag(znBitmap* b, uint8_t bit, bool on) {
    std::atomic_ref<uint8_t> flags(b->flags);
    if (on)
        flags.fetch_or(bit, std::memory_order_relaxed);
    else
        flags.fetch_and(static_cast<uint8_t>(~bit), std::memory_order_relaxed);
}

// Engine table slots 88 to 97.
znBitmap* ZN_GetBitmap(const char* name);
znBitmap* ZN_GetBitmapEx(const char* name, int cache_mode);
znBitmap* ZN_LoadBitmap(const char* name, int cache_mode);
void ZN_ReleaseBitmap(znBitmap* bitmap);
bool ZN_SaveBitmap(znBitmap* bitmap, const char* path, int quality);
void ZN_RefreshBitmap(znBitmap* bitmap);
void ZN_ResizeBitmap(znBitmap* bitmap, int width, int height);
void ZN_SetBitmapCacheMode(znBitmap* bitmap, int cache_mode);
znBitmap* ZN_CreateBitmap(const char* name, int width, int height, int render_target);
void ZN_SetBitmapFrame(znBitmap* bitmap, int frame);
// SetBitmapFrame for a caller that holds the bitmap's pixel lock (or a record no other thread
// can reach): shows frame (negative as 0, modulo the count) of a sequence; nothing without frames.
void ZNI_ShowBitmapFrame(znBitmap* bitmap, int frame);

// Shutdown, after the program's Exit: releases every named bitmap through the table; with
// reference counting, a bitmap still held is reported and released once with its count at 1.
// From then on loads and creations answer null, so no record the exit released is handed out
// again under a pointer a thread still holds; engine start opens the pool again.
void ZNI_ReleaseBitmapsAtExit();
void ZNI_OpenBitmapPool();
// Developer F5: every referenced bitmap is dropped (cache mode 0) and loaded again.
// (ZNI_RecacheReferencedBitmaps, declared with the overlays below.)

// Zeroes the record and gives it a copy of the name ("" for null), state 1 and one reference.
void ZNI_InitBitmap(znBitmap* bitmap, const char* name);
// The per-bitmap pixel lock: waits (1 ms sleeps) while another holder has it. Not re-entrant
// and without an owner. Lock order: GET_BITMAP, a bitmap's lock, RESOURCE_QUEUE.
bool ZNI_LockBitmap(znBitmap* bitmap);
void ZNI_UnlockBitmap(znBitmap* bitmap);
// The pixel lock on a record's `locked` flag (bitmaps and fonts share it). Unlock answers
// false, changing nothing, when the flag was clear; TryLock takes it only when it is free.
void ZNI_LockPixelFlag(uint8_t* flag);
bool ZNI_TryLockPixelFlag(uint8_t* flag);
bool ZNI_UnlockPixelFlag(uint8_t* flag);
// Zeroes a pool record (znBitmap, znFont) but for its `locked` flag: a record handed out again
// never clears a lock that another thread holds or waits for.
template <typename Record>
void ZNI_ClearRecordKeepingLock(Record* record) {
    static_assert(std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record>);
    auto* bytes = reinterpret_cast<unsigned char*>(record);
    constexpr size_t lock = offsetof(Record, locked);
    std::memset(bytes, 0, lock);
    std::memset(bytes + lock + 1, 0, sizeof(Record) - lock - 1);
}
// Frees the pixels of the bitmap, of its atlas and of every frame, each once; the bitmap's own
// pointer (a frame's pixels in a sequence) becomes null. Nothing for a null or '!' name.
void ZNI_FreeBitmapPixels(znBitmap* bitmap);
// Frees the frames (with their names and pixels) and the atlas record (frames arrays and atlas
// records are malloc/calloc blocks, names heap texts); zeroes the GPU block,
// whose texture the caller has released. Nothing for a null or '!' name.
void ZNI_FreeBitmapFrames(znBitmap* bitmap);

// The manifest node of a bitmap or font name: the id itself, or for a name without extension
// the name with ".png", ".jpg", ".tga", ".bms" appended; null when no manifest array has one.
znDataNode* ZNI_FindManifestNode(const char* name);

// ---- Upload and release queues (bitmap/bitmap_queue.cpp)
// Off the renderer thread (not the main thread, and no renderer or one that is not
// thread-safe) GPU work is queued for the next frame; on it, it is done at once.

// Off the renderer thread: not the main thread, and no renderer or one that is not
// thread-safe. GPU work asked for there goes through the per-frame queues.
bool ZNI_IsOffRendererThread();
// Makes the bitmap drawable: uploads it (a sequence: its atlas or frames), or queues it once.
// An upload on the renderer thread takes a request still queued for the bitmap off the queue.
void ZNI_UploadBitmapHardwareData(znBitmap* bitmap);
// Drops the bitmap's GPU data (frames and atlas too), and takes it off the upload queue; a
// texture it holds is freed (or queued for freeing) whether or not an upload was still waiting.
// Afterwards no block of it names a texture.
void ZNI_ReleaseBitmapHardwareData(znBitmap* bitmap);
// Moves the bitmap's loaded GPU block onto the release queue (caller holds RESOURCE_QUEUE).
void ZNI_QueueBitmapHardwareDataRelease(znBitmap* bitmap);
// The only ways to the renderer's UploadBitmap and FreeBitmapTexture. Off the renderer thread
// the bitmap is queued for upload (false) and the block queued for freeing (then zeroed).
bool ZNI_CallRendererToLoadBitmap(znBitmap* bitmap);
void ZNI_CallRendererToFreeBitmap(znBitmapHardwareData* hw);
// True when a renderer exists; otherwise waits for one up to 10 x 100 ms (engine Sleep).
bool ZNI_RegainRenderer();
// Once a frame (frame function, renderer ready): frees every queued block, then uploads queued
// fonts and bitmaps until 50 ms have passed; the rest wait for the next frame, in order.
void ZNI_ProcessResourceQueue();
// Frees every block on the release queue now (renderer thread): the renderer's shutdown calls
// it after freeing every record's GPU data, since a worker's release after the last frame or
// during that walk would otherwise keep its texture, and with it the device.
void ZNI_FreeQueuedBitmapReleases();
// Fonts: queues the font's atlas for upload by the next frame (once; a second request logs
// a warning). A released font leaves the queue (true when it was there).
void ZNI_QueueFontUpload(znFont* font);
bool ZNI_RemoveQueuedFontUpload(znFont* font);

// Upload queue: whether the bitmap waits in the upload queue (caller holds RESOURCE_QUEUE).
bool ZNI_IsBitmapQueuedForUpload(znBitmap* bitmap);

// ---- Image loader (bitmap/bitmap_loader.cpp)

// Turns image files into bitmap pixels and back. The engine holds one, zn_shared.image_loader.
// Pixels are 4 bytes a pixel, rows top to bottom, B, G, R, A when zn_render.bgr_pixel_order is
// set, else R, G, B, A. Failures answer false with one log line (or a developer popup).
class ImageLoaderImp {
   public:
    virtual ~ImageLoaderImp();
    // Header only: width and height set, pixels freed. Null bitmap or path: true, nothing done.
    virtual bool GetImageDimensions(znBitmap* bitmap, const char* path) = 0;
    // Decodes a ".png", ".jpg" or ".tga" file (extension in any case) read through the engine
    // file functions. Null bitmap or path: true, nothing done. The bitmap's pixels must be null.
    virtual bool LoadImage(znBitmap* bitmap, const char* path) = 0;
    // Zeroed pixels of width x height. Sizes outside the image size limit give a popup and
    // leave the bitmap without pixels; existing pixels are freed first (with a popup).
    virtual void AllocateImagePixels(znBitmap* bitmap, int width, int height);
    virtual void FreeImagePixels(znBitmap* bitmap) = 0;
    // Writes ".png", ".jpg" (quality 1..100, clamped) or ".tga" at the pixel size. A path with
    // "://" is resolved to its native path; any other path is used as it is.
    virtual bool SaveImage(znBitmap* bitmap, const char* path, int quality) = 0;
};

// Pre-initialisation: the portable loader becomes zn_shared.image_loader (lives for the process).
void ZNI_CreateImageLoader();
// Why the calling thread's last image load or size read through the portable loader failed: the
// decoder's own log line (without its line feed); "" when it did not fail or named no reason.
// What calls the loader and reports a failure of its own shows it.
const char* ZNI_ImageLoadFailure();

// The image size limit every decoder and allocator checks before it allocates: each side
// 1..65535 and width x height at most 2^28 pixels.
bool ZNI_IsImageSizeAllowed(int64_t width, int64_t height);

// Through the engine's loader: pixels of width x height (4 bytes a pixel) for the bitmap,
// setting width, height, pixel_width and pixel_height; and freeing them again.
void ZNI_AllocateImagePixels(znBitmap* bitmap, int32_t width, int32_t height);
void ZNI_FreeImagePixels(znBitmap* bitmap);

// ---- Image operations (bitmap/bitmap_ops.cpp), on the pixel size W x H; byte 3 is alpha

// The pixel at (x, y) clamped into the bitmap; with has-alpha, a clamped read has alpha 0.
uint32_t ZNI_ReadPixelClamped(const znBitmap* bitmap, int x, int y);
// Gives each fully transparent pixel the colour of an opaque neighbour (alpha stays 0); the
// number of pixels changed. 0 without pixels or without has-alpha.
int ZNI_BleedTransparentPixels(znBitmap* bitmap);
// Fixed-point bilinear sample at (u, v) in 0..1 of the bitmap.
uint32_t ZNI_SampleBilinear(const znBitmap* bitmap, double u, double v);
// Average over du x dv source pixels from (u, v); colour from the opaque samples only.
uint32_t ZNI_SampleArea(const znBitmap* bitmap, double u, double v, double du, double dv);
// The source scaled into the target's new pixels (target's old pixels freed). Sizes outside
// 1..65534 or the image size limit: false, silently, target untouched.
bool ZNI_CreateImageResized(znBitmap* source, znBitmap* target, int width, int height);

// ---- Atlas packing (bitmap/bitmap_atlas.cpp)

// Copies the bitmaps (pixel sizes, in list order) onto shelves of one new power-of-two atlas of
// at most 2048 x 2048 and gives each its rectangle in hw. The atlas record's old texture, frames,
// pixels and name go first; it becomes "atlas", pack mode 3, with has-alpha. An empty list or a
// set too large answers false with its log line (and popup), the atlas record untouched.
bool ZNI_PackBitmaps(znBitmap* atlas, znBitmap** list, int count);

// Developer overlays (F5 pressed): dropping and reloading every referenced bitmap.
void ZNI_RecacheReferencedBitmaps();
