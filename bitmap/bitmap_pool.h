// Private to bitmap/: what the pool, the queues and loading by name share. Other modules use
// bitmap/bitmap.h.
#pragma once

#include <cstdint>

#include "zanth.h"

// Null, or a placeholder such as "!NONE": never loaded, uploaded or freed.
bool ZNI_IsPlaceholderName(const char* name);

// The pixel lock on a record's `locked` flag (bitmaps and fonts share it). Unlock answers
// false, changing nothing, when the flag was clear.
void ZNI_LockPixelFlag(uint8_t* flag);
bool ZNI_UnlockPixelFlag(uint8_t* flag);

// Off the renderer thread: not the main thread, and no renderer or one that is not
// thread-safe. GPU work asked for there goes through the per-frame queues.
bool ZNI_IsOffRendererThread();

// Appends to the upload queue even when the bitmap is there already (render targets made off
// the renderer thread).
void ZNI_QueueBitmapForUpload(znBitmap* bitmap);

// Empties the three queues (test hook).
void ZNI_TestResetBitmapQueues();
void ZNI_TestResetBitmapPool();
