// Version stand-ins over uname and a file-version table kept here.
#include "sys/win32/win32_version.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "sys/win32/win32_hooks.h"

namespace {

// Answers OS and file version queries from the kernel release and an in-memory table, keeping all
// its state under s_lock, which the test-control functions also take. GetVersionExA parses uname's
// release unless a test has scripted one, and the system folder is a fixed string. File queries
// look up the lowercased base name. GetFileVersionInfoA writes a VersionBlock stamped with
// kBlockMagic, and VerQueryValueA accepts only blocks carrying that value, so a buffer must be
// filled by GetFileVersionInfoA before it can be queried.
const char kSystemFolder[] = "C:\\Windows\\System32";
const DWORD kBlockMagic = 0x5A4E5652;  // "ZNVR"

// The version block handed to the caller: our own layout.
struct VersionBlock {
    DWORD magic;
    // Nonzero only for WIN32TEST_VERSION_OK entries; VerQueryValueA fails on a block without it.
    DWORD has_root;
    VS_FIXEDFILEINFO info;
};

}  // namespace

namespace win32_version_hooks {

// Guards every field below, since the test-control functions write them as well.
std::mutex s_lock;
bool s_release_set = false;
std::string s_release;
bool s_folder_missing = false;
std::map<std::string, VersionEntry> s_files;

}  // namespace win32_version_hooks

using namespace win32_version_hooks;

namespace {

const char* BaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') base = p + 1;
    return base;
}

// Matches by base name, ignoring ASCII case: a path ending in \dir\Foo.DLL looks up foo.dll. The
// entry is copied out while the lock is held.
bool FindEntry(const char* path, VersionEntry* out) {
    if (!path) return false;
    std::string key = BaseName(path);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // file names ignore case there
    std::lock_guard<std::mutex> hold(s_lock);
    auto it = s_files.find(key);
    if (it == s_files.end()) return false;
    *out = it->second;
    return true;
}

// Reads a decimal number at p; 0 when there is none. Advances p past it.
DWORD ReadNumber(const char*& p) {
    DWORD n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + static_cast<DWORD>(*p++ - '0');
    return n;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
    std::string release;
    bool scripted;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        scripted = s_release_set;
        release = s_release;
    }
    // Without a scripted release the real kernel release is read; if uname fails, the copied text
    // stays in place.
    if (!scripted) {
        utsname u;
        if (uname(&u) == 0) release = u.release;
    }
    DWORD parts[3] = {0, 0, 0};
    const char* p = release.c_str();
    // Parsing stops at the first non-digit, or at a number not followed by a dot. Example:
    // 5.15-rc2 gives 5, 15, 0.
    for (int i = 0; i < 3; i++) {
        if (*p < '0' || *p > '9') break;
        parts[i] = ReadNumber(p);
        if (*p != '.') break;
        p++;
    }
    info->dwMajorVersion = parts[0];
    info->dwMinorVersion = parts[1];
    info->dwBuildNumber = parts[2];
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = 0;
    return TRUE;
}

UINT GetSystemDirectoryA(char* buffer, UINT size) {
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (s_folder_missing) return 0;
    }
    UINT needed = sizeof(kSystemFolder);
    // Example: the folder text is 19 characters, so a 19-byte buffer gets 20 back with nothing
    // written, while 20 bytes or more get the text and 19.
    if (!buffer || size < needed) return needed;  // as there: the size needed, terminator included
    memcpy(buffer, kSystemFolder, needed);
    return needed - 1;
}

DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle) {
    if (handle) *handle = 0;
    VersionEntry e;
    if (!FindEntry(path, &e) || e.kind == WIN32TEST_VERSION_NO_RESOURCE) return 0;
    return sizeof(VersionBlock);
}

BOOL GetFileVersionInfoA(const char* path, DWORD, DWORD length, void* data) {
    VersionEntry e;
    if (!data || !FindEntry(path, &e) || e.kind == WIN32TEST_VERSION_NO_RESOURCE) return FALSE;
    // Fails rather than truncating when the caller's buffer is smaller than the whole block.
    if (length < sizeof(VersionBlock)) return FALSE;
    VersionBlock block;
    memset(&block, 0, sizeof(block));
    block.magic = kBlockMagic;
    block.has_root = e.kind == WIN32TEST_VERSION_OK;
    block.info.dwSignature = VS_FFI_SIGNATURE;
    block.info.dwStrucVersion = 0x00010000;
    block.info.dwFileVersionMS = static_cast<DWORD>(e.version >> 32);
    block.info.dwFileVersionLS = static_cast<DWORD>(e.version);
    block.info.dwProductVersionMS = block.info.dwFileVersionMS;
    block.info.dwProductVersionLS = block.info.dwFileVersionLS;
    memcpy(data, &block, sizeof(block));
    return TRUE;
}

BOOL VerQueryValueA(const void* block, const char* sub_block, void** out, UINT* length) {
    if (out) *out = nullptr;
    if (length) *length = 0;
    if (!block || !sub_block || !out || !length) return FALSE;
    const VersionBlock* b = static_cast<const VersionBlock*>(block);
    // Only the root sub-block (a single backslash) succeeds, and only on a block with kBlockMagic
    // and a root. The result points into the caller's buffer, so it is valid only while that
    // buffer is.
    if (b->magic != kBlockMagic || strcmp(sub_block, "\\") != 0 || !b->has_root) return FALSE;
    *out = const_cast<VS_FIXEDFILEINFO*>(&b->info);
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}
