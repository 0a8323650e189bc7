// State of bitmap/ that its test controls (bitmap_loader_testctl.cpp, bitmap_pool_testctl.cpp)
// set; defined in bitmap_loader.cpp and bitmap_queue.cpp. Only those files include this header.
#pragma once

#include <atomic>
#include <cstdint>

#include "bitmap/bitmap.h"
#include "core/core.h"

namespace bitmap_hooks {

// The largest width x height any decoder or allocator accepts.
constexpr int64_t kDefaultPixelLimit = int64_t{1} << 28;  // 1 GiB of pixels
extern std::atomic<int64_t> g_pixel_limit;
extern std::atomic<int> g_allocated_blocks;  // pixel blocks handed out since the last reset

// The upload, font and release queues (bitmap_queue.cpp), under RESOURCE_QUEUE.
extern znArray<znBitmap*> upload_queue;
extern znArray<znFont*> font_queue;
extern znArray<znBitmapHardwareData*> release_queue;

}  // namespace bitmap_hooks
