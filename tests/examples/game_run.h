// The example games under test: a run of a game folder's prog.so inside the test process, on
// the engine's own start-up, frame and shutdown with the offscreen window and renderer, one
// turn of zanthrun's main loop at a time, so a test can press keys between frames and read the
// kept log lines. Message boxes are recorded, not shown. CTest runs each case in its own
// process, so one run per case.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/core_console.h"
#include "core/core_engine.h"
#include "core/core_test.h"
#include "sys/win32/win32_file_testctl.h"
#include "sys/win32/win32_module_testctl.h"
#include "sys/win32/win32_testctl.h"
#include "sys/win32/win32_window.h"
#include "sys/win32/win32_window_testctl.h"

namespace examples {

// Engine-wide state: one per process.
class GameRun {
   public:
    // folder is res://, program its prog.so; home becomes HOME and XDG_DATA_HOME (user://).
    // The sound goes to SDL's dummy driver, so sounds load and play as in a real run.
    bool Start(const std::string& folder, const std::string& program, const std::string& home) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("ZN_DSOUND_SINK", "device", 1);
        exe_ = folder + "/zanthrun";
        Win32Test_SetModuleFileName(exe_.c_str());
        Win32Test_SetLibraryPath(program.c_str());
        Win32Test_CaptureMessageBoxes(true);
        ZNI_SetCommandLine("");
        if (!ZNI_CorePreInit() || !CoreStart()) return false;
        started_ = true;
        ZNI_InitCursors();
        zn_core.raw_input_gate = 0;
        return true;
    }

    // One turn of the main loop: every waiting message, then a frame.
    void Turn(int count = 1) {
        for (int i = 0; i < count; ++i) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                if (!GetMessage(&msg, nullptr, 0, 0)) break;
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            ZNI_Frame();
        }
    }

    // A key (virtual-key code) goes down for one turn and up for the next.
    void Press(int key) {
        Post(WM_KEYDOWN, key);
        Turn();
        Post(WM_KEYUP, key);
        Turn();
    }
    void Post(UINT message, int key) {
        MSG msg{};
        msg.hwnd = zn_core.window;
        msg.message = message;
        msg.wParam = static_cast<WPARAM>(key);
        Win32Test_InjectMessage(msg);
    }

    // Kept log lines that equal text (a line's own final newline not counted).
    static int LogCount(const std::string& text) {
        int n = 0;
        for (int32_t i = 0; i < zn_console.lines.count; ++i) {
            const char* line = zn_console.lines.data[i].text;
            if (!line) continue;
            std::string kept = line;
            if (!kept.empty() && kept.back() == '\n') kept.pop_back();
            n += kept == text;
        }
        return n;
    }

    // Every popup so far: the recorded message boxes, and the "[POPUP]" lines of popups that
    // only logged.
    static std::vector<std::string> Popups() {
        std::vector<std::string> popups;
        for (const Win32TestMessageBox& box : Win32Test_MessageBoxes()) popups.push_back(box.text);
        for (int32_t i = 0; i < zn_console.lines.count; ++i) {
            const char* line = zn_console.lines.data[i].text;
            if (line && std::string(line).rfind("[POPUP]", 0) == 0) popups.push_back(line);
        }
        return popups;
    }

    void Stop() {
        if (started_) CoreShutdown();
        started_ = false;
    }
    ~GameRun() {
        Stop();
        Win32Test_SetModuleFileName(nullptr);
        Win32Test_SetLibraryPath(nullptr);
        Win32Test_CaptureMessageBoxes(false);
    }

   private:
    std::string exe_;
    bool started_ = false;
};

}  // namespace examples
