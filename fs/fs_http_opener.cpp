// The HTTP opener and the download cache; see fs_http_opener.h.
// Two opens of one URL at the same time take no lock: each downloads into its own new file
// that replaces the cache file whole, and a rename replaces a whole copy by a whole copy.
#include "fs/fs_http_opener.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "fs/fs.h"
#include "fs/fs_http.h"
#include "fs/fs_path.h"

// ---------------------------------------------------------------------------------------------
// Constants and state

namespace {

const char kCacheRoot[] = "cache://";

bool IsCacheChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == '~' || c == '%';
}

// True when a non-empty copy is in the cache; an empty copy counts as missing.
bool HasCacheCopy(const char* cache_name) {
    znFileHandle* handle = ZNFS_OpenHandleRecord(cache_name, "rb");
    if (!handle) return false;
    bool found = handle->size > 0;
    ZNFS_CloseHandleRecord(handle);
    return found;
}

}  // namespace

// The copy replaces the cache file whole (fs_replace.h): a reader never sees a cut-off copy.
bool ZNFS_WriteCacheCopy(const char* cache_name, const znBuffer& body) {
    char* native = ZNFS_ResolvePath(cache_name);
    ZNReplacement replacement;
    FILE* stream = native ? ZNFS_BeginReplace(&replacement, native) : nullptr;
    free(native);
    if (!stream) {
        ZN_Log("Unable to open saved cachefile '%s'.\n", cache_name);
        return false;
    }
    const size_t size = body.size > 0 ? (size_t)body.size : 0;
    const size_t written = size > 0 ? fwrite(body.data, 1, size, stream) : 0;
    if (ZNFS_EndReplace(&replacement, written == size)) return true;
    ZN_Log("Unable to write cachefile '%s' (%d of %d bytes written).\n", cache_name, (int)written, body.size);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Cache names

bool ZNFS_MakeCacheFileName(char* out, const char* url) {
    if (!out || !url) return false;
    char name[ZNFS_CACHE_NAME_SIZE];
    int n = (int)strlen(kCacheRoot);
    memcpy(name, kCacheRoot, (size_t)n);
    for (const char* c = url; *c; ++c) {
        char k = *c == '/' ? '_' : *c;
        if (!IsCacheChar(k)) continue;
        if (n + 1 >= ZNFS_CACHE_NAME_SIZE) return false;
        name[n++] = k;
    }
    name[n] = 0;
    memcpy(out, name, (size_t)n + 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Opener

znFile* znFileOpenerHTTP::Open(const char* name, const char* mode) {
    if (!name || !mode || strcmp(mode, "rb") != 0 || strncmp(name, "http://", 7) != 0) return nullptr;
    if (!zn_shared.engine || !std::atomic_ref<uint8_t>(zn_shared.core_started).load()) return nullptr;

    ZN_Log("HTTP trying open '%s'..", name);
    ZN_CreateDirectory(kCacheRoot);
    char cache_name[ZNFS_CACHE_NAME_SIZE];
    if (!ZNFS_MakeCacheFileName(cache_name, name)) return nullptr;

    if (!HasCacheCopy(cache_name)) {
        ZN_Log("Doesn't exist in cache, starting download..");
        znBuffer response{};
        int r =
            ZN_HTTPRequest(2, name, "application/octet-stream", nullptr, 0, &response, &zn_files.http_cancel);
        if (r != 200) {
            ZN_Log("Failed to open '%s': return code %d", name, r);
            ZN_FreeBuffer(&response);
            return nullptr;
        }
        ZN_Log("Done downloading %d bytes for '%s'. Writing file to local cache.", response.size, name);
        bool written = ZNFS_WriteCacheCopy(cache_name, response);
        ZN_FreeBuffer(&response);
        if (!written) return nullptr;
    }
    return ZNFS_OpenPosixFile(cache_name, mode);
}
