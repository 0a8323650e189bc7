// The HTTP opener, last in the opener chain: an "http://" name opens as the plain file of its
// copy in the download cache ("cache://"), downloaded first when no non-empty copy exists.
// Copies replace the cache file whole (fs/fs_replace.h), so a reader never sees a cut-off copy
// and a failed download leaves nothing behind. Nothing expires a copy.
#pragma once

#include "fs/fs_file.h"

// Cache names are shorter than this, terminator included.
constexpr int ZNFS_CACHE_NAME_SIZE = 260;

struct znFileOpenerHTTP : znFileOpener {
    // Mode "rb" only, and only once the engine has started; null otherwise, silently.
    znFile* Open(const char* name, const char* mode) override;
    // Relative names are never offered to the network.
    bool UsesSearchPaths() override { return false; }
};

// "cache://" + url with '/' turned into '_' and everything but ASCII letters, digits and
// ". - _ ~ %" dropped. False (out unchanged) when that would reach 260 characters; out holds
// at least ZNFS_CACHE_NAME_SIZE bytes.
bool ZNFS_MakeCacheFileName(char* out, const char* url);

// Writes body as the whole of cache_name, so a reader never sees a cut-off copy. False, with
// nothing left behind, when any step fails.
bool ZNFS_WriteCacheCopy(const char* cache_name, const znBuffer& body);
