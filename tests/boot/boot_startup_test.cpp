// Renderer choice by name and DirectX answer, and the sound choice.
#include <cstdio>

#include "boot_fixture.h"
#include "core/core_console.h"
#include "core/core_window.h"
#include "sound/sound_imp.h"
#include "sys/com/com_testctl.h"
#include "sys/win32/win32_window_testctl.h"

// Each case sets the fake DirectX answer and the renderer library name, then checks whether
// SelectRendererLibrary accepts it and which DirectX line it logs. The number in brackets follows
// the fields: 9.0c gives 90003 and 8.1a gives 80101, with the letter counted from a as 1.
TEST_F(BootTest, RendererNameAndDirectXVersion) {
    struct Case {
        const char* name;
        uint32_t major, minor;
        const char* letter;
        bool accepted;
        const char* dx_line;       // null: no DirectX check
        bool query_fails = false;  // no provider, no system files: nothing installed
    } cases[] = {
        {"ri_d3d8.dll", 9, 0, "c", true, "DirectX 9.0c installed (90003)"},
        {"ri_d3d9.dll", 8, 1, "a", false, "DirectX 8.1a installed (80101)"},
        {"ri_gl.dll", 8, 1, "a", true, nullptr},
        {"ri_d3d8.dll", 0, 0, "c", false, "DirectX not installed (0)", true},
    };
    // The console is closed and opened again and a fresh DirectX answer is set for every case, so
    // each case runs on settings of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zn_console.Close();
        zn_console.Open();
        ComTestDxDiag dx = {};
        dx.major = c.major;
        dx.minor = c.minor;
        dx.letter = c.letter;
        dx.create_fails = c.query_fails;
        ComTest_SetDxDiag(&dx);
        std::snprintf(zn_core.renderer_library, sizeof(zn_core.renderer_library), "%s", c.name);
        EXPECT_EQ(SelectRendererLibrary() != nullptr, c.accepted);
        EXPECT_EQ(LogHas("DirectX version not supported."), !c.accepted);
        if (c.dx_line)
            EXPECT_TRUE(LogHas(c.dx_line));
        else
            EXPECT_FALSE(LogHas("DirectX 8.1a installed (80101)"));
    }
    // Clears the fake DirectX answer so later tests run without it.
    ComTest_SetDxDiag(nullptr);
}

TEST_F(BootTest, SoundFallsBackToTheNullImplementation) {
    StartEngine();
    EXPECT_TRUE(LogHas("No Sound Implementation available."));
    EXPECT_FALSE(LogHas("XInput is not supported on this system."));  // XInput is always there
    ASSERT_NE(zn_core.sound_imp, nullptr);
    EXPECT_STREQ(zn_core.sound_imp->GetName(), "SoundImp Null");
}

TEST_F(BootTest, StartAndWindowLogLines) {
    StartEngine();
    ZNI_CreateWindow();
    ZNI_DestroyWindow();
    struct Case {
        const char* text;
        int level;
    } cases[] = {
        {"Endianness: 1234.", 3},
        {"= Zanth Created Window (800x600).\n", 0},
        {"Window already created.\n", 3},
        {"Using static XInput InputImp.", 3},
        {"XInput is not supported on this system.\n", -1},
        {"No Sound Implementation available.", 1},
        {"Zanth Destroying Window.\n", 3},
    };
    // The XInput line is given level -1; the sound test above expects that line never to be
    // logged.
    for (const Case& c : cases) EXPECT_EQ(LogLevelOf(c.text), c.level) << c.text;

    // A window that fails to be created logs its failure line at level 0, and ZNI_CreateWindow
    // returns false.
    Win32Test_FailNextCreateWindow();
    EXPECT_FALSE(ZNI_CreateWindow());
    EXPECT_EQ(LogLevelOf("! Zanth FAILED to Create Window.\n"), 0);
}
