// Fixture of the pool, file and atlas suites: the file-system context of tests/fs (a temporary
// game folder as res://, developer mode with captured popups, the log kept) with the font and
// bitmap slots in the table, the recording renderer started and ready, and a fake clock. CTest
// runs each case in its own process; SetUp and TearDown still empty the font pool, the queues
// and the DataManager's cached databases.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_test.h"
#include "core/core_state.h"
#include "draw_fixture.h"
#include "font/font.h"
#include "font/font_test.h"
#include "font_builders.h"
#include "fs/fs_test.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fs/vfs_fixture.h"

class FontPoolTest : public zntest::Vfs {
   protected:
    RecordingRenderer* rec = nullptr;

    void SetUp() override {
        zntest::Vfs::SetUp();
        Win32Test_UseFakeClock(true);
        znInterface& t = zntest::VfsTable();
        t.GetBitmap = ZN_GetBitmap;
        t.ReleaseBitmap = ZN_ReleaseBitmap;
        t.GetFont = ZN_GetFont;
        t.LoadFont = ZN_LoadFont;
        t.RecreateFontAtlas = ZN_RecreateFontAtlas;
        t.ReleaseFont = ZN_ReleaseFont;
        t.SaveFont = ZN_SaveFont;
        ZN_AddSearchPath("res://", true);
        ZNI_TestResetFonts();
        ZNI_TestResetBitmaps();
        FsTest_DataManagerReset();
        rec = new RecordingRenderer;
        zn_core.renderer = rec;
        zn_core.renderer_ready = 1;
        zn_core.use_atlases = 1;
    }

    void TearDown() override {
        ZNI_TestResetFonts();
        ZNI_TestResetBitmaps();
        FsTest_DataManagerReset();
        zn_core.renderer = nullptr;
        delete rec;
        zntest::Vfs::TearDown();
    }

    void WriteRes(const std::string& name, const std::string& bytes) {
        zntest::MakeDirs(res + "/fonts");
        zntest::WriteFile(res + "/" + name, bytes);
    }
    std::string ReadRes(const std::string& name) {
        return zntest::ReadFile(res + "/" + name).value_or("<none>");
    }
};
