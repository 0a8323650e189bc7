// Test control of program-library loading; the state lives in win32_module.cpp and
// win32_module_builtin.cpp.
#include "sys/win32/win32_module_testctl.h"

#include <mutex>

#include "sys/win32/win32_hooks.h"

using namespace win32_module_hooks;

// A non-empty path replaces the file for every name that is not built-in. Null stores an empty
// string, which Win32_LibraryFile reads as no override.
void Win32Test_SetLibraryPath(const char* path) {
    library_override = path ? path : "";
}

// Each call adds one name, duplicates included; only a null module empties the whole list.
void Win32Test_FailModuleLoad(const char* module) {
    std::lock_guard<std::mutex> guard(control_lock);
    if (!module) {
        failing_modules.clear();
        return;
    }
    failing_modules.emplace_back(module);
}

// A null module or name clears every pair. A module is later matched without case and a name
// exactly.
void Win32Test_FailModuleExport(const char* module, const char* name) {
    std::lock_guard<std::mutex> guard(control_lock);
    if (!module || !name) {
        failing_exports.clear();
        return;
    }
    failing_exports.emplace_back(module, name);
}
