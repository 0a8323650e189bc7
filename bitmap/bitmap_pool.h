// Private to bitmap/: what the pool, the queues and loading by name share. Other modules use
// bitmap/bitmap.h.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"

// Null, or a placeholder such as "!NONE": never loaded, uploaded or freed.
bool ZNI_IsPlaceholderName(const char* name);

// Appends to the upload queue even when the bitmap is there already (render targets made off
// the renderer thread).
void ZNI_QueueBitmapForUpload(znBitmap* bitmap);

// ---- Loading by name (bitmap_load.cpp, bitmap_http.cpp)

// State 1: the name's pixels (probing "png", "jpg", "tga", "bms" for a name without
// extension). A miss is silent and leaves state 1.
bool ZNI_LoadBitmapByName(znBitmap* bitmap);
// Loads from one path by its kind (http://, ".bms", a '*' pattern, an image file); state 3
// afterwards, also after a failure (with the "Unable to load bitmap" popup).
bool ZNI_LoadBitmapFile(znBitmap* bitmap, const char* path);
// The drawing size and pack mode from the bitmap's manifest node.
void ZNI_ApplyBitmapSettings(znBitmap* bitmap);
// Downloads the URL into cache:// unless a copy is there, then decodes the copy.
bool ZNI_LoadBitmapHTTP(znBitmap* bitmap, const char* url);
// Deletes the URL's download-cache copy: the cache name, and for a name without an image
// extension also the names with ".jpg", ".png", ".tga" and ".bms" appended.
void ZNI_DeleteBitmapCacheFiles(const char* url);
