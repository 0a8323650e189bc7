// Test control of the version stand-ins; the state lives in win32_version.cpp.
#include "sys/win32/win32_version_testctl.h"

#include <mutex>
#include <string>

#include "sys/win32/win32_hooks.h"

using namespace win32_version_hooks;

void Win32Test_SetOsRelease(const char* release) {
    std::lock_guard<std::mutex> hold(s_lock);
    // A null release clears the flag, so GetVersionExA goes back to uname.
    s_release_set = release != nullptr;
    s_release = release ? release : "";
}

void Win32Test_SetFileVersion(const char* base_name, uint64_t version, Win32TestVersionKind kind) {
    std::string key = base_name ? base_name : "";
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::lock_guard<std::mutex> hold(s_lock);
    s_files[key] = VersionEntry{version, kind};
}

void Win32Test_ClearFileVersions() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_files.clear();
}

void Win32Test_SetSystemFolderMissing(bool missing) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_folder_missing = missing;
}
