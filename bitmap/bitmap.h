// Bitmap module: the calls other modules make into the bitmap pool, its queues and the image
// loader. Until those pieces exist each call does the neutral thing (bitmap/bitmap_interim.cpp).
#pragma once

#include <cstdint>

#include "zanth.h"

// ---- Bitmap pool (bitmap/bitmap_pool.cpp)

// The pool: fixed records, a record with a null name is free. Records at or above the
// high-water count have never been used. Names and counts are guarded by GET_BITMAP.
constexpr int ZN_MAX_BITMAPS = 768;
extern znBitmap zn_bitmap_pool[ZN_MAX_BITMAPS];
extern int32_t zn_bitmap_pool_used;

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

// Zeroes the record and gives it a copy of the name ("" for null), state 1 and one reference.
void ZNI_InitBitmap(znBitmap* bitmap, const char* name);
// The per-bitmap pixel lock: waits (1 ms sleeps) while another holder has it. Not re-entrant
// and without an owner. Lock order: GET_BITMAP, a bitmap's lock, RESOURCE_QUEUE.
bool ZNI_LockBitmap(znBitmap* bitmap);
void ZNI_UnlockBitmap(znBitmap* bitmap);
// Frees the pixels of the bitmap, of its atlas and of every frame, each once; the bitmap's own
// pointer (a frame's pixels in a sequence) becomes null. Nothing for a null or '!' name.
void ZNI_FreeBitmapPixels(znBitmap* bitmap);
// Frees the frames (with their names and pixels) and the atlas record (frames arrays and atlas
// records are malloc/calloc blocks, names heap texts); zeroes the GPU block,
// whose texture the caller has released. Nothing for a null or '!' name.
void ZNI_FreeBitmapFrames(znBitmap* bitmap);

// ---- Upload and release queues (bitmap/bitmap_queue.cpp)
// Off the renderer thread (not the main thread, and no renderer or one that is not
// thread-safe) GPU work is queued for the next frame; on it, it is done at once.

// Makes the bitmap drawable: uploads it (a sequence: its atlas or frames), or queues it once.
void ZNI_UploadBitmapHardwareData(znBitmap* bitmap);
// Drops the bitmap's GPU data (frames and atlas too); off the renderer thread a bitmap still
// waiting for upload only leaves the queue. Afterwards no block of it names a texture.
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
// Fonts: queues the font's atlas for upload by the next frame (once).
void ZNI_QueueFontUpload(znFont* font);

// Upload queue: whether the bitmap waits in the upload queue (caller holds RESOURCE_QUEUE).
bool ZNI_IsBitmapQueuedForUpload(znBitmap* bitmap);

// Image loader: pixels of width x height (4 bytes a pixel) for the bitmap, setting
// pixel_width and pixel_height; and freeing them again.
void ZNI_AllocateImagePixels(znBitmap* bitmap, int32_t width, int32_t height);
void ZNI_FreeImagePixels(znBitmap* bitmap);

// Developer overlays (every developer-mode frame, F2 held, F5 pressed): the memory history with
// its estimates, the memory page, and dropping and reloading every referenced bitmap.
void ZNI_UpdateMemoryHistory();
void ZNI_DrawMemoryPage();
void ZNI_RecacheReferencedBitmaps();
