// Shared set-up of the data tests: an engine table whose file entries serve files written by
// the test (in memory, under their res:// names, optionally reading short), captured message
// boxes, console lines as the log, a bound developer-mode program, and the resets of the
// DataManager cache, the popups and the engine state.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/core_config.h"
#include "core/core_console.h"
#include "core/core_log.h"
#include "core/core_popup.h"
#include "core/core_state.h"
#include "core/core_test.h"
#include "core/core_thread.h"
#include "fs/fs_data.h"
#include "fs/fs_test.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/engine_state.h"
#include "tests/fixtures/memory_files.h"
#include "zanth.h"

namespace zntest {

struct MemoryFiles {
    std::mutex lock;
    std::map<std::string, std::string> files;
    int short_read = -1;  // bytes a file delivers whatever its size; -1: all
    int opens = 0;
};

inline MemoryFiles& Files() {
    static MemoryFiles files;
    return files;
}

inline znFileHandle* MemOpenFile(const char* name, const char* mode) {
    MemoryFiles& f = Files();
    std::lock_guard<std::mutex> hold(f.lock);
    auto it = f.files.find(name ? name : "");
    if (it == f.files.end() || !mode || mode[0] != 'r') return nullptr;
    f.opens++;
    const std::string& data = it->second;
    int size = static_cast<int>(data.size());
    bool cut = f.short_read >= 0 && f.short_read < size;
    return MemoryHandle(name, cut ? data.substr(0, f.short_read) : data, size);
}

inline std::vector<std::string>& SearchPaths() {
    static std::vector<std::string> paths;
    return paths;
}

inline void MemAddSearchPath(const char* path, bool at_front) {
    std::string p = path ? path : "";
    if (!p.empty() && p.back() != '/') p += "/";
    if (at_front)
        SearchPaths().insert(SearchPaths().begin(), p);
    else
        SearchPaths().push_back(p);
}

inline znInterface& Table() {
    static znInterface table;
    return table;
}

inline znProgram& Program() {
    static znProgram program;
    return program;
}

// The name the engine opens for a file written with PutFile.
inline std::string Res(const std::string& name) {
    return "res://" + name;
}

inline void PutFile(const std::string& name, const std::string& bytes) {
    std::lock_guard<std::mutex> hold(Files().lock);
    Files().files[Res(name)] = bytes;
}

inline void RemoveFile(const std::string& name) {
    std::lock_guard<std::mutex> hold(Files().lock);
    Files().files.erase(Res(name));
}

// Files opened from now on deliver only this many bytes, whatever their size says.
inline void ReadShort(int bytes) {
    Files().short_read = bytes;
}
inline int FileOpens() {
    return Files().opens;
}

// Message-box texts shown so far.
inline std::vector<std::string> Popups() {
    std::vector<std::string> out;
    for (const Win32TestMessageBox& box : Win32Test_MessageBoxes()) out.push_back(box.text);
    return out;
}

inline std::vector<Win32TestMessageBox> Boxes() {
    return Win32Test_MessageBoxes();
}

// Log lines kept by the console, oldest first (multi-line texts come as separate lines).
inline int& LogStart() {
    static int start = 0;
    return start;
}

inline std::vector<std::string> Logs() {
    return ConsoleLines(LogStart());
}

// Frees what a case left: databases, console lines, locks.
inline void DataCleanup() {
    ZNI_FreeConfigurationTexts();
    FsTest_DataManagerReset();
    zn_console.Close();
    CoreTest_ResetConsole();
    CoreTest_ResetPopups();
    ZNI_DeleteLocks();
}

// Everything back to the start: no files, no popups, no databases, a fresh engine state with a
// bound developer-mode program, the console on as the log.
inline void DataReset() {
    DataCleanup();
    {
        std::lock_guard<std::mutex> hold(Files().lock);
        Files().files.clear();
        Files().short_read = -1;
        Files().opens = 0;
    }
    SearchPaths().clear();
    Win32Test_Reset();
    Win32Test_CaptureMessageBoxes(true);
    ResetEngineState(Table(), [](znInterface& t) {
        UseMemoryFiles(t, MemOpenFile);
        t.AddSearchPath = MemAddSearchPath;
    });
    Program() = znProgram{};
    Program().parameters.frame_time_ms = 8;
    zn_core.bound_program = &Program();
    zn_core.developer_mode = 1;
    zn_core.console_enabled = 1;
    zn_core.logging_enabled = 0;
    zn_console.Open();
    LogStart() = zn_console.lines.count;
}

// Cases start from DataReset and leave nothing behind.
class DataTest : public ::testing::Test {
   protected:
    void SetUp() override { DataReset(); }
    void TearDown() override { DataCleanup(); }
};

}  // namespace zntest
