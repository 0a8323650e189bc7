// State of bitmap/ that its test controls (bitmap_loader_testctl.cpp) set; defined in
// bitmap_loader.cpp. Only those files include this header.
#pragma once

#include <atomic>
#include <cstdint>

namespace bitmap_hooks {

// The largest width x height any decoder or allocator accepts.
constexpr int64_t kDefaultPixelLimit = int64_t{1} << 28;  // 1 GiB of pixels
extern std::atomic<int64_t> g_pixel_limit;
extern std::atomic<int> g_allocated_blocks;  // pixel blocks handed out since the last reset

}  // namespace bitmap_hooks
