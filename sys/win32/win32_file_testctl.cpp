// Test control of the file stand-ins; the state lives in win32_file.cpp.
#include "sys/win32/win32_file_testctl.h"

#include <mutex>
#include <string>

#include "sys/win32/win32_hooks.h"

using namespace win32_file_hooks;

void Win32Test_SetModuleFileName(const char* path) {
    std::lock_guard<std::mutex> hold(g_module_lock);
    g_module_overridden = path != nullptr;
    g_module_override = path ? path : "";
}

void Win32Test_UseNamedReplacements(bool on) {
    g_named_replacements = on;
}
