// Pre-initialisation in this process with the real test program library: the core locks exist
// afterwards, prog.xml's features reach the program, and developer mode shows the identity
// popups (headless boxes are recorded). Each case is its own process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "boot_fixture.h"
#include "core/core_config.h"
#include "core/core_init.h"
#include "core/core_state.h"
#include "fs/fs_search.h"
#include "sys/win32/win32_file_testctl.h"
#include "sys/win32/win32_module_testctl.h"
#include "sys/win32/win32_testctl.h"

namespace fs = std::filesystem;

TEST(BootPreInit, CoreLocksFeaturesAndIdentityPopups) {
    const fs::path dir = fs::temp_directory_path() / ("zn_preinit_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    std::ofstream(dir / "prog.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
           "<node id=\"APPLICATION\" features=\"NO_SOUND,FREE_RESOLUTION\"/>\n</array>\n"
           "<array id=\"VARIANTS\">\n<node id=\"WINDOWS/LARGE\" resolutions=\"*\"/>\n</array>\n</root>\n";
    std::ofstream(dir / "developer.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
           "<node id=\"DEVELOPER\" developer_mode=\"1\" console=\"1\"/>\n</array>\n</root>\n";
    const std::string exe = (dir / "zanthrun").string();
    Win32Test_SetModuleFileName(exe.c_str());
    Win32Test_SetLibraryPath(ZN_PROGRAM_GOOD);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
    setenv("ZN_TEST_SCRIPT", "width=640;height=480;windowed=0;title=", 1);

    Win32Test_CaptureMessageBoxes(true);
    ASSERT_TRUE(ZNI_CorePreInit());
    for (int i = 0; i < ZN_CORE_LOCK_COUNT; ++i) EXPECT_NE(zn_core.core_locks[i], nullptr) << "lock " << i;
    ASSERT_NE(zn_core.bound_program, nullptr);
    EXPECT_EQ(zn_core.bound_program->parameters.no_sound, 1);
    EXPECT_EQ(zn_core.pending.width, 640);  // FREE_RESOLUTION keeps the program's own size
    EXPECT_EQ(zn_core.pending.height, 480);
    EXPECT_EQ(zn_core.pending.windowed, 1);  // developer mode starts windowed
    bool title_popup = false;
    for (const Win32TestMessageBox& box : Win32Test_MessageBoxes())
        title_popup |= box.text == "Program doesn't have parm title set: set value prog->title";
    EXPECT_TRUE(title_popup);
    struct Line {
        const char* text;
        int level;
    } lines[] = {
        {"Logging Verbose Level set to 0.", 3},
        {"Checking parameters with the program before video init.", 0},
        {"ZN Core PreInitialized.", 3},
        {"Portable Image loader initializing..\n", 3},
    };
    for (const Line& line : lines) EXPECT_EQ(LogLevelOf(line.text), line.level) << line.text;
    // What shutdown would free after a run.
    ZNFS_ClearSearchPaths();
    ZNI_FreeConfigurationTexts();
    fs::remove_all(dir);
}
