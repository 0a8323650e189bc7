// Program libraries over dlopen. Only absolute paths inside the executable's folder are loaded,
// so a library planted in the working folder or on LD_LIBRARY_PATH is never picked up.
#include "sys/win32/win32_module.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "sys/win32/win32_hooks.h"
#include "sys/win32/win32_module_builtin.h"

namespace win32_module_hooks {

std::string library_override;

}  // namespace win32_module_hooks

using namespace win32_module_hooks;

namespace {

const std::string& ExecutablePath() {
    static std::once_flag once;
    static std::string path;
    std::call_once(once, [] {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (length > 0) path.assign(buffer, (size_t)length);
    });
    return path;
}

}  // namespace

const char* Win32_ExecutableFolder() {
    static std::once_flag once;
    static std::string folder;
    std::call_once(once, [] {
        const std::string& path = ExecutablePath();
        size_t slash = path.rfind('/');
        folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        if (folder.empty() && !path.empty()) folder = "/";
    });
    return folder.c_str();
}

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size) {
    if (module || !buffer || size == 0) return 0;
    const std::string& path = ExecutablePath();
    size_t length = path.size() < size - 1 ? path.size() : size - 1;
    std::memcpy(buffer, path.data(), length);
    buffer[length] = '\0';
    return (DWORD)length;
}

std::string Win32_LibraryFile(const char* name) {
    if (!library_override.empty()) return library_override;
    if (!name || !*name || std::strchr(name, '/') || !*Win32_ExecutableFolder()) return "";
    std::string file = name;
    size_t dot = file.size() >= 4 ? file.size() - 4 : std::string::npos;
    if (dot != std::string::npos && strcasecmp(file.c_str() + dot, ".dll") == 0) file.replace(dot, 4, ".so");
    return std::string(Win32_ExecutableFolder()) + "/" + file;
}

HMODULE LoadLibrary(const char* name) {
    // Built-in modules come first, so a redirected library path never replaces them.
    if (HMODULE builtin = Win32_LoadBuiltinModule(name)) return builtin;
    const std::string path = Win32_LibraryFile(name);
    if (path.empty() || access(path.c_str(), F_OK) != 0) return nullptr;
    // Never unmapped: a thread the library started on its own (no one can join it) may still
    // run its code while the process ends.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* error = dlerror();
        std::fprintf(stderr, "LoadLibrary: %s\n", error ? error : path.c_str());
    }
    return (HMODULE)handle;
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) return nullptr;
    if (Win32_IsBuiltinModule(module)) return Win32_BuiltinProcAddress(module, name);
    return dlsym((void*)module, name);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) return FALSE;
    if (Win32_IsBuiltinModule(module)) return TRUE;
    return dlclose((void*)module) == 0 ? TRUE : FALSE;
}
