// Fuzz target: prog.xml and developer.xml through the real configuration read, then what start-up
// does with what it read: the features, the package lists with their conditions, the console key
// and the resolution choice. The input is prog.xml, optionally followed by a zero byte and
// developer.xml. Message boxes are captured, so developer mode shows nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/core_config.h"
#include "core/core_init.h"
#include "core/core_packages.h"
#include "core/core_state.h"
#include "core/core_thread.h"
#include "fs/fs_data.h"
#include "fs/fs_search.h"
#include "fs/fs_test.h"
#include "platform/platform_sysinfo.h"
#include "render/render_start.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/memory_files.h"
#include "zanth.h"

namespace {

std::string g_prog;
std::string g_developer;
bool g_has_developer = false;
znProgram g_program;
znInterface g_table;

znFileHandle* Open(const char* name, const char*) {
    std::string n = name ? name : "";
    if (n == "res://prog.xml") return zntest::MemoryHandle(name, g_prog, (int)g_prog.size());
    if (n == "res://developer.xml" && g_has_developer)
        return zntest::MemoryHandle(name, g_developer, (int)g_developer.size());
    return nullptr;
}

bool Setup() {
    ZNI_CreateThreadRecordLock();
    ZNI_ResetCoreState();
    zntest::UseMemoryFiles(g_table, Open);
    g_table.AddSearchPath = ZN_AddSearchPath;
    zn_core.engine = &g_table;
    ZNI_RecordMainThread();
    ZNI_CreateCoreLocks();
    Win32Test_CaptureMessageBoxes(true);
    return true;
}

// What one read changed goes back to the start-up defaults.
void ResetRead() {
    ZNI_FreeConfigurationTexts();
    FsTest_DataManagerReset();
    ZNFS_ClearSearchPaths();
    // Captured boxes are kept until a reset; scripted answers keep them off standard error.
    Win32Test_Reset();
    Win32Test_CaptureMessageBoxes(true);
    for (int i = 0; i < 32; i++) Win32Test_ScriptMessageBoxAnswer(1);
    g_program = znProgram{};
    zn_core.bound_program = &g_program;
    zn_core.program = &g_program;
    zn_core.developer_mode = 0;
    zn_core.logging_enabled = 0;
    zn_core.console_enabled = 0;
    zn_core.log_threshold = 0;
    zn_core.console_key = ZN_DEFAULT_CONSOLE_KEY;
    zn_core.resolution_forced = 0;
    zn_core.force_width = 0;
    zn_core.force_height = 0;
    zn_core.pak_folder[0] = 0;
    for (auto& name : zn_core.input_libraries) name[0] = 0;
    zn_core.pending = znParameters{};
    zn_system_info = znSystemInfo{};
    zn_system_info.platform_id = 1;
    zn_system_info.size_class = 2;
    zn_screen = znScreenInfo{};
    zn_screen.desktop_width = 1920;
    zn_screen.desktop_height = 1080;
}

// A read without a matching variant ends the process by design; such inputs are left out.
bool HasVariant() {
    znDatabase* prog = DataManager::GetDatabase("res://prog.xml");
    const znDataArray* variants = znDatabase::GetArray(prog, "VARIANTS");
    if (!variants || prog->arrays.count == 0) return true;
    const znDataNode* dev = nullptr;
    if (g_has_developer)
        dev = znDataArray::GetNode(
            znDatabase::GetArray(DataManager::GetDatabase("res://developer.xml"), "PARAMETERS"), "DEVELOPER");
    if (!dev) dev = znDataArray::GetNode(znDatabase::GetArray(prog, "PARAMETERS"), "DEVELOPER");
    const char* forced = znDataNode::GetParam(dev, "force_variant");
    if (forced) return znDataArray::GetNode(variants, forced) != nullptr;
    return znDataArray::GetNode(variants, "WINDOWS/LARGE") || znDataArray::GetNode(variants, "WINDOWS");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    if (size > (1u << 18)) return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    g_has_developer = split != std::string::npos;
    g_prog = input.substr(0, split);
    g_developer = g_has_developer ? input.substr(split + 1) : std::string();

    ResetRead();
    if (!HasVariant()) return 0;
    ReadConfiguration();
    (void)ZNI_HasFeature("AUTOSCALE");
    (void)ZNI_HasFeature("DEVELOPER_MODE");
    ZNI_AddPackageSearchPaths();
    for (int i = 0; i < ZN_GetSearchPathCount(); i++) {
        const char* path = ZN_GetSearchPath(i);
        if (!path || std::string(path).rfind("res://", 0) != 0) abort();
    }
    (void)ZNI_GetProductValue("name");
    bool windowed = g_program.parameters.windowed != 0;
    if (ZNI_SelectOptimalResolution(windowed, zn_core.force_variant != nullptr) &&
        !zn_core.resolution_forced) {
        // A chosen size comes from the list and is always drawable.
        if (zn_core.pending.width <= 0 || zn_core.pending.height <= 0) abort();
    }
    ResetRead();
    return 0;
}
