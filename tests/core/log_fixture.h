// Shared set-up of the runtime tests (threads, log, console, popups): an engine table with
// the runtime's own slots, file entries over a temporary folder that serves as logs://, a
// fake clock at 2012-03-05 14:07:09 UTC, captured message boxes, and the locks of
// pre-initialisation.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/core_console.h"
#include "core/core_log.h"
#include "core/core_popup.h"
#include "core/core_state.h"
#include "core/core_test.h"
#include "core/core_thread.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/engine_state.h"

namespace logtest {

// This is fed to the fake clock in SetUp. Together with TZ=UTC it fixes the stamp on every log
// line and the start-line date that the tests compare against.
constexpr int64_t kUnixTime = 1330956429;  // 2012-03-05 14:07:09 UTC

// This is the temporary folder that each SetUp makes with mkdtemp and each TearDown removes. It is
// held in a function-local static so the capture-less fakes in the engine table can reach it.
inline std::string& Root() {
    static std::string root;
    return root;
}

// Files that refuse to open, by virtual name (for failure tests).
inline std::vector<std::string>& Refused() {
    static std::vector<std::string> refused;
    return refused;
}

// Called with each text written through FWrite (for re-entry tests).
inline std::function<void(const std::string&)>& OnWrite() {
    // The hook runs before the bytes reach the file, so a hook that logs or pops up re-enters the
    // runtime in the middle of a write. SetUp and TearDown both reset it to nullptr.
    static std::function<void(const std::string&)> hook;
    return hook;
}

inline std::string NativePath(const char* name) {
    std::string text = name ? name : "";
    const std::string root = "logs://";
    if (text.rfind(root, 0) == 0) {
        text = text.substr(root.size());
    }
    return Root() + "/" + text;
}

// create_directories also makes any missing parents and does not treat an existing folder as an
// error, so this reports true on every return.
inline bool FakeCreateDirectory(const char* path) {
    std::filesystem::create_directories(NativePath(path));
    return true;
}

// A refused name returns nullptr before the disk is touched, just as a failed fopen does. On
// success the handle owns a strdup copy of the name and the FILE*, which is stored in inner, and
// FakeCloseFile releases all three.
inline znFileHandle* FakeOpenFile(const char* name, const char* mode) {
    for (const std::string& refused : Refused()) {
        if (refused == name) {
            return nullptr;
        }
    }
    FILE* stream = fopen(NativePath(name).c_str(), mode);
    if (!stream) {
        return nullptr;
    }
    return new znFileHandle{strdup(name), 0, reinterpret_cast<znFile*>(stream)};
}

inline void FakeCloseFile(znFileHandle* handle) {
    fclose(reinterpret_cast<FILE*>(handle->inner));
    free(const_cast<char*>(handle->name));
    delete handle;
}

// size*count is computed in size_t. The hook sees exactly those bytes. The result counts bytes,
// because fwrite is called with an item size of 1, so it equals the item count only when size is
// 1.
inline int FakeFWrite(const void* buffer, int size, int count, znFileHandle* handle) {
    if (OnWrite()) {
        OnWrite()(std::string(static_cast<const char*>(buffer), static_cast<size_t>(size) * count));
    }
    return static_cast<int>(
        fwrite(buffer, 1, static_cast<size_t>(size) * count, reinterpret_cast<FILE*>(handle->inner)));
}

// One interface table for the whole test binary, refilled by ResetEngineState in each SetUp.
inline znInterface& Table() {
    static znInterface table;
    return table;
}

// The file is read whole in binary mode, so newlines come back unchanged. A file that cannot be
// opened gives an empty string.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Texts of the kept console lines, oldest first.
inline std::vector<std::string> Lines() {
    return zntest::ConsoleLines();
}

// Counts exact whole-line matches among the kept console lines. The tests use it to check that a
// text was kept exactly once.
inline int CountLines(const std::string& text) {
    int n = 0;
    for (const std::string& line : Lines()) {
        n += line == text ? 1 : 0;
    }
    return n;
}

// Polls every 200 microseconds with no timeout, so a condition that never becomes true hangs the
// test.
inline void WaitUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

class Runtime : public ::testing::Test {
   protected:
    // Order matters here: the win32 test controls are reset before the fake clock and captured
    // boxes are switched on, and TZ is set to UTC with tzset so that turning kUnixTime into local
    // time gives the stamps the tests expect. mkdtemp replaces the XXXXXX in place, so the pattern
    // must be a writable array.
    void SetUp() override {
        Win32Test_Reset();
        Win32Test_UseFakeClock(true);
        Win32Test_SetUnixTime(kUnixTime);
        Win32Test_CaptureMessageBoxes(true);
        setenv("TZ", "UTC", 1);
        tzset();
        char pattern[] = "/tmp/zn_runtime_XXXXXX";
        Root() = mkdtemp(pattern);
        Refused().clear();
        OnWrite() = nullptr;

        // Each SetUp refills the table. The time, mutex and thread slots go to the real runtime.
        // The file slots go to the fakes above, so every log file lands under Root() and can be
        // refused or watched.
        zntest::ResetEngineState(Table(), [](znInterface& t) {
            t.Sleep = ZN_Sleep;
            t.GetTime = ZN_GetTime;
            t.GetUnixTime = ZN_GetUnixTime;
            t.GetDateTime = ZN_GetDateTime;
            t.CreateMutex = ZN_CreateMutex;
            t.DeleteMutex = ZN_DeleteMutex;
            t.LockMutex = ZN_LockMutex;
            t.UnlockMutex = ZN_UnlockMutex;
            t.CreateThread = ZN_CreateThread;
            t.GetCurrentThreadId = GetCurrentThreadId;
            t.IsMainThread = ZN_IsMainThread;
            t.CreateDirectory = FakeCreateDirectory;
            t.OpenFile = FakeOpenFile;
            t.CloseFile = FakeCloseFile;
            t.FWrite = FakeFWrite;
        });
    }

    // This waits for every thread a test started before the console is closed and the locks are
    // deleted, because a worker that is still running could log through them. The folder is
    // removed only after the console has closed its file.
    void TearDown() override {
        WaitUntil([] { return ZNI_GetLiveThreadCount() == 0; });
        OnWrite() = nullptr;
        zn_console.Close();
        ZNI_DeleteLocks();
        std::filesystem::remove_all(Root());
        Win32Test_Reset();
    }

    // Console and log file on, as developer.xml would set them.
    void OpenLog(bool to_file = true) {
        zn_core.console_enabled = 1;
        zn_core.logging_enabled = to_file ? 1 : 0;
        zn_console.Open();
    }

    // Developer mode with a bound program, so popups act.
    void BindDeveloperProgram() {
        // program_ is reset on each call, so edits a test made to the title or parameters do not
        // carry into the next bind. The title "Game" is the prefix the caption tests expect.
        program_ = znProgram{};
        snprintf(program_.title, sizeof program_.title, "%s", "Game");
        zn_core.bound_program = &program_;
        zn_core.developer_mode = 1;
    }

    // zanth-0001.log is the first number taken in an empty folder. A test that pre-creates files
    // has to read a different path.
    std::string LogFile() const { return ReadFile(Root() + "/zanth-0001.log"); }

    znProgram program_{};
};

}  // namespace logtest
