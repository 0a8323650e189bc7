// Built-in modules: each listed with its exported names and functions. A library the engine
// asks for by name that the host provides itself (DirectSound) resolves here without dlopen.
#include "sys/win32/win32_module_builtin.h"

#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sys/dsound/dsound.h"
#include "sys/rawinput/rawinput.h"
#include "sys/win32/win32_hooks.h"

namespace {

// One export of a built-in module: the name GetProcAddress matches exactly, with case, and the
// function it answers.
struct BuiltinExport {
    const char* name;
    void* function;
};

// A built-in module's name, compared without ASCII case, with its export table and that table's
// length. The address of the module's row in kBuiltinModules is its handle.
struct BuiltinModule {
    const char* name;
    const BuiltinExport* exports;
    int export_count;
};

const BuiltinExport kDsoundExports[] = {
    {"DirectSoundCreate", reinterpret_cast<void*>(&DirectSoundCreate)},
};

const BuiltinExport kUser32Exports[] = {
    {"RegisterRawInputDevices", reinterpret_cast<void*>(&RegisterRawInputDevices)},
    {"GetRawInputData", reinterpret_cast<void*>(&GetRawInputData)},
    {"GetRawInputDeviceList", reinterpret_cast<void*>(&GetRawInputDeviceList)},
};

// One row per module; names are compared without ASCII case.
const BuiltinModule kBuiltinModules[] = {
    {"DSOUND.DLL", kDsoundExports, (int)(sizeof(kDsoundExports) / sizeof(kDsoundExports[0]))},
    {"user32.dll", kUser32Exports, (int)(sizeof(kUser32Exports) / sizeof(kUser32Exports[0]))},
};
// The number of rows, 2 here; FindModule and Win32_LoadBuiltinModule loop over exactly these.
constexpr int kBuiltinCount = (int)(sizeof(kBuiltinModules) / sizeof(kBuiltinModules[0]));

}  // namespace

namespace win32_module_hooks {

// Guards both failing lists below, which the test controls fill and the lookups read from any
// thread.
std::mutex control_lock;
// Module names, in any case, whose LoadLibrary answers null. Duplicates are kept, and the list is
// only ever cleared as a whole.
std::vector<std::string> failing_modules;
// Pairs of module name and export name whose GetProcAddress answers null.
std::vector<std::pair<std::string, std::string>> failing_exports;

}  // namespace win32_module_hooks

using namespace win32_module_hooks;

namespace {

// A handle is built-in only when it equals the address of one of the rows. Any other pointer, null
// included, answers nullptr, and the caller then falls back to dlsym and dlclose.
const BuiltinModule* FindModule(HMODULE module) {
    for (int i = 0; i < kBuiltinCount; ++i) {
        if (module == reinterpret_cast<HMODULE>(const_cast<BuiltinModule*>(&kBuiltinModules[i]))) {
            return &kBuiltinModules[i];
        }
    }
    return nullptr;
}

}  // namespace

HMODULE Win32_LoadBuiltinModule(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < kBuiltinCount; ++i) {
        // The name is matched before the lock is taken, so names that are not built-in never wait
        // on control_lock.
        if (strcasecmp(name, kBuiltinModules[i].name) != 0) continue;
        std::lock_guard<std::mutex> guard(control_lock);
        for (const std::string& failing : failing_modules) {
            // Compared without case too, so failing "dsound.dll" also stops "DSOUND.DLL".
            if (strcasecmp(failing.c_str(), name) == 0) return nullptr;
        }
        // Every load of one module answers the same row address, so nothing is counted and
        // FreeLibrary has nothing to release.
        return reinterpret_cast<HMODULE>(const_cast<BuiltinModule*>(&kBuiltinModules[i]));
    }
    return nullptr;
}

bool Win32_IsBuiltinModule(HMODULE module) {
    return FindModule(module) != nullptr;
}

void* Win32_BuiltinProcAddress(HMODULE module, const char* name) {
    const BuiltinModule* m = FindModule(module);
    if (!m || !name) return nullptr;
    {
        std::lock_guard<std::mutex> guard(control_lock);
        for (const auto& [mod, exp] : failing_exports) {
            // The module is matched without case and the export exactly, the same way the export
            // lookup below matches it.
            if (strcasecmp(mod.c_str(), m->name) == 0 && exp == name) return nullptr;
        }
    }
    for (int i = 0; i < m->export_count; ++i) {
        // Export names keep their case: "directsoundcreate" answers null.
        if (std::strcmp(m->exports[i].name, name) == 0) return m->exports[i].function;
    }
    return nullptr;
}
