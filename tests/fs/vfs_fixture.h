// The file-system test context: a temporary game folder as res:// (through the executable-path
// control), XDG_DATA_HOME in a temporary folder, the openers registered and the roots set up for
// developer "Dev" and title "Game", developer mode with captured popups, and the log on (lines
// kept, file under logs://). Teardown closes the paks and checks that no handle is left open.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core_console.h"
#include "core/core_log.h"
#include "core/core_popup.h"
#include "core/core_state.h"
#include "core/core_test.h"
#include "core/core_thread.h"
#include "fs/fs_file.h"
#include "fs/fs_pak.h"
#include "fs/fs_path.h"
#include "fs/fs_search.h"
#include "sys/win32/win32_file_testctl.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/engine_state.h"
#include "tests/fixtures/pak_writer.h"
#include "tests/fs/fs_test_util.h"

namespace zntest {

inline znInterface& VfsTable() {
    static znInterface table;
    return table;
}

class Vfs : public ::testing::Test {
   protected:
    TempDir tmp;
    EnvGuard xdg_guard{"XDG_DATA_HOME"};
    EnvGuard home_guard{"HOME"};
    std::string res;   // native folder of res://
    std::string user;  // native folder of user://
    znProgram program{};
    bool check_open_count = true;

    void SetUp() override {
        Win32Test_Reset();
        Win32Test_CaptureMessageBoxes(true);
        ResetEngineState(VfsTable(), FillTable);

        res = tmp.path + "/game";
        MakeDirs(res);
        Win32Test_SetModuleFileName((res + "/zanthrun").c_str());
        setenv("XDG_DATA_HOME", (tmp.path + "/xdg").c_str(), 1);
        ZNFS_RegisterFileOpeners();
        ZNFS_InitBaseFolders();
        snprintf(zn_core.developer_folder, sizeof zn_core.developer_folder, "Dev");
        snprintf(zn_core.title_folder, sizeof zn_core.title_folder, "Game");
        SetupRootFolders();
        CreateUserFolders();
        user = tmp.path + "/xdg/Dev/Game";

        snprintf(program.title, sizeof program.title, "Game");
        zn_core.bound_program = &program;
        zn_core.developer_mode = 1;
        zn_core.console_enabled = 1;
        zn_core.logging_enabled = 1;
        zn_console.Open();
    }

    void TearDown() override {
        ZNFS_CloseAllFileOpeners();
        if (check_open_count) {
            EXPECT_EQ(zn_core.open_file_count, 0);
        }
        ZNFS_ClearSearchPaths();
        Win32Test_SetModuleFileName(nullptr);
        Win32Test_Reset();
    }

    // The file-system entries and what they call, over the engine's own log and popups.
    static void FillTable(znInterface& t) {
        t.Sleep = ZN_Sleep;
        t.GetTime = ZN_GetTime;
        t.CreateMutex = ZN_CreateMutex;
        t.DeleteMutex = ZN_DeleteMutex;
        t.LockMutex = ZN_LockMutex;
        t.UnlockMutex = ZN_UnlockMutex;
        t.CreateThread = ZN_CreateThread;
        t.IsMainThread = ZN_IsMainThread;
        t.GetPath = ZN_GetPath;
        t.GetPathEx = ZN_GetPathEx;
        t.CreateDirectory = ZN_CreateDirectory;
        t.AddSearchPath = ZN_AddSearchPath;
        t.RemoveSearchPath = ZN_RemoveSearchPath;
        t.GetSearchPath = ZN_GetSearchPath;
        t.GetSearchPathCount = ZN_GetSearchPathCount;
        t.DeleteFile = ZN_DeleteFile;
        t.OpenFile = ZN_OpenFile;
        t.CloseFile = ZN_CloseFile;
        t.ReadFile = ZN_ReadFile;
        t.WriteFile = ZN_WriteFile;
        t.IsEndOfFile = ZN_IsEndOfFile;
        t.TellFile = ZN_TellFile;
        t.SeekFile = ZN_SeekFile;
        t.ReadByte = ZN_ReadByte;
        t.FSeek = ZN_FSeek;
        t.FTell = ZN_TellFile;
        t.FRead = ZN_FRead;
        t.FWrite = ZN_FWrite;
        t.FindFiles = ZN_FindFiles;
        t.FreeFileList = ZN_FreeFileList;
    }

    // Resets between table rows.
    static void ResetPopups() { CoreTest_ResetPopups(); }
    static void ResetPaks() { ZNFS_CloseAllFileOpeners(); }

    static std::vector<std::string> Popups() {
        std::vector<std::string> out;
        for (int i = 0; i < zn_popup_shown.count; i++) out.emplace_back(zn_popup_shown.data[i]);
        return out;
    }

    static bool PopupContains(const std::string& part) {
        for (const std::string& text : Popups())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }

    static std::vector<std::string> Lines() { return ConsoleLines(); }

    static int CountLinesContaining(const std::string& part) {
        int n = 0;
        for (const std::string& line : Lines()) n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    // The whole content of a file through the engine, or "<null>" when it does not open.
    static std::string ReadAll(const char* name) {
        znFileHandle* h = ZN_OpenFile(name, "r");
        if (!h) return "<null>";
        std::string out;
        char buf[256];
        int n;
        while ((n = ZN_ReadFile(buf, sizeof buf, h)) > 0) out.append(buf, (size_t)n);
        ZN_CloseFile(h);
        return out;
    }

    void WriteRes(const std::string& rel, const std::string& bytes) { WriteFile(res + "/" + rel, bytes); }
    void WritePakFile(const std::string& rel, const PakEntries& entries, const PakDamage& damage = {}) {
        WriteFile(res + "/" + rel, WritePak(entries, damage));
    }
};

}  // namespace zntest
