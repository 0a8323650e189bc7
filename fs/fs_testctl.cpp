// Test controls of fs/; the state they set is declared in fs_hooks.h.
#include <mutex>

#include "fs/fs_hooks.h"
#include "fs/fs_test.h"

using namespace fs_hooks;

// ---- HTTP client -----------------------------------------------------------------------
void HttpTest_SetTimeout(int ms) {
    g_timeout_ms.store(ms);
}

void HttpTest_SetBodyLimit(int64_t bytes) {
    g_body_limit.store(bytes);
}

void HttpTest_Reset() {
    g_timeout_ms.store(kDefaultTimeoutMs);
    g_body_limit.store(kDefaultBodyLimit);
}

// ---- DataManager -----------------------------------------------------------------------
void FsTest_DataManagerReset() {
    // Both steps run under the cache lock, so any code taking the same lock sees either the old
    // list and count or the empty list with zero loads, never a mix.
    std::lock_guard<std::recursive_mutex> hold(CacheLock());
    Cache().list.DeleteAll();
    Cache().loads = 0;
}

int FsTest_DataManagerLoads() {
    // Read under the same lock as the reset.
    std::lock_guard<std::recursive_mutex> hold(CacheLock());
    return Cache().loads;
}
