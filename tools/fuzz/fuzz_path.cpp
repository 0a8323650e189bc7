// Fuzz target: any text through the path functions: the name check, root names, '..' stripping,
// normalisation, resolution into the four roots and back, and the download cache name built from
// the text taken as a URL. A name the check accepts never resolves outside its root folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_state.h"
#include "core/core_string.h"
#include "fs/fs_http_opener.h"
#include "fs/fs_path.h"
#include "tools/fuzz/fuzz_check.h"

namespace {

bool Setup() {
    snprintf(zn_core.user_root, sizeof zn_core.user_root, "/fz/user/Dev/Game");
    snprintf(zn_core.resource_root, sizeof zn_core.resource_root, "/fz/res");
    snprintf(zn_core.logs_root, sizeof zn_core.logs_root, "/fz/user/Dev/Game/logs");
    snprintf(zn_core.cache_root, sizeof zn_core.cache_root, "/fz/user/Dev/Game/cache");
    return true;
}

bool HasDotDotComponent(const std::string& path) {
    size_t start = 0;
    for (;;) {
        size_t end = path.find('/', start);
        if (path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// The native folder of the root a checked name names.
std::string RootFolder(const char* name) {
    char root[17];
    GetRootName(root, name);
    const char* folder = GetRootBuffer(root);
    return folder ? folder : "";
}

void CheckResolution(const char* name) {
    char* native = ZNFS_ResolvePath(name);
    if (!native) return;
    std::string text = native;
    free(native);
    std::string folder = RootFolder(name);
    CHECK(!folder.empty());
    if (folder == "http") return;
    CHECK(text.compare(0, folder.size() + 1, folder + "/") == 0);
    if (!IsValidPath(name)) return;
    CHECK(!HasDotDotComponent(text));
    CHECK(text.find('\\') == std::string::npos);
    // Back to a rooted name that resolves to the same place.
    char* back = ToRootPath(text.c_str());
    CHECK(back != nullptr);
    char* again = ZNFS_ResolvePath(back);
    CHECK(again != nullptr && text == again);
    free(again);
    free(back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    if (size > 1024) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* name = text.c_str();  // cut at the first zero byte, as every caller sees it
    size_t length = strlen(name);

    (void)IsRootName(name);
    (void)HasValidRoot(name);
    char root[17];
    GetRootName(root, name);
    CHECK(strlen(root) <= 16);
    if (IsValidPath(name)) {
        CHECK(name[0] != '/');
        CHECK(strchr(name, '\\') == nullptr);
        CHECK(!HasDotDotComponent(name));
    }
    CheckResolution(name);
    std::string prefixed = "user://" + std::string(name);
    CheckResolution(prefixed.c_str());

    std::string stripped(name);
    StripDotDot(stripped.data(), stripped.c_str());
    CHECK(strlen(stripped.c_str()) <= length);
    CHECK(strchr(stripped.c_str(), '\\') == nullptr);

    znString normal;
    NormalizePath(normal, name);
    CHECK(normal.text && strlen(normal.text) <= length);
    znString folder;
    DirectoryOfPath(folder, name);
    CHECK(folder.text && strlen(folder.text) <= length);

    char* back = ToRootPath(name);
    if (back && length < ZN_RESOLVED_PATH_SIZE) {
        char* native = ZNFS_ResolvePath(back);
        CHECK(native != nullptr && strcmp(native, name) == 0);
        free(native);
    }
    free(back);

    // The opener builds cache names from URLs, which begin with "http://".
    std::string url = "http://" + std::string(name);
    char cache[ZNFS_CACHE_NAME_SIZE];
    if (ZNFS_MakeCacheFileName(cache, url.c_str())) {
        CHECK(strncmp(cache, "cache://", 8) == 0);
        CHECK(strlen(cache) < ZNFS_CACHE_NAME_SIZE);
        CHECK(strchr(cache + 8, '/') == nullptr);  // one file directly in the cache folder
        CHECK(strcmp(cache + 8, "..") != 0 && strcmp(cache + 8, ".") != 0);
        char* native = ZNFS_ResolvePath(cache);
        if (native) {
            CHECK(strncmp(native, "/fz/user/Dev/Game/cache/", 24) == 0);
            free(native);
        }
    }
    return 0;
}
