// State of fs/ that its test controls (fs_testctl.cpp) set; each piece is defined in the file
// that uses it. Only those files include this header.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "fs/fs_data.h"

namespace fs_hooks {

// fs_http.cpp: the time-out of every wait and the largest body accepted.
constexpr int kDefaultTimeoutMs = 30000;
// The most a byte buffer holds: size + 1 terminator stays below INT32_MAX.
constexpr int64_t kDefaultBodyLimit = INT32_MAX - 2;
extern std::atomic<int> g_timeout_ms;
extern std::atomic<int64_t> g_body_limit;

// fs_data.cpp: the DataManager's cache. It owns its databases; they live until the process
// ends. Guarded by CacheLock().
struct DatabaseCache {
    znArray<znDatabase*> list;
    int loads = 0;
    ~DatabaseCache() { list.DeleteAll(); }
};
DatabaseCache& Cache();
std::recursive_mutex& CacheLock();

}  // namespace fs_hooks
