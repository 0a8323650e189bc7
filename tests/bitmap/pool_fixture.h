// Fixture of the pool, queue and loading suites: the file-system context of tests/fs (a
// temporary game folder as res://, developer mode with captured popups, the log kept) with the
// bitmap slots in the table, the recording renderer started and ready, and a fake clock. CTest runs each case
// in its own process; SetUp and TearDown still reset the pool and queues (ZNI_TestResetBitmaps).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_test.h"
#include "core/core_console.h"
#include "core/core_state.h"
#include "core/core_thread.h"
#include "draw_fixture.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fs/vfs_fixture.h"

class PoolTest : public zntest::Vfs {
   protected:
    void SetUp() override {
        zntest::Vfs::SetUp();
        Win32Test_UseFakeClock(true);
        znInterface& t = zntest::VfsTable();
        t.Log = ZN_Log;
        t.LogEx = ZN_LogEx;
        t.Popup = ZN_Popup;
        t.GetBitmap = ZN_GetBitmap;
        t.GetBitmapEx = ZN_GetBitmapEx;
        t.LoadBitmap = ZN_LoadBitmap;
        t.ReleaseBitmap = ZN_ReleaseBitmap;
        t.SaveBitmap = ZN_SaveBitmap;
        t.RefreshBitmap = ZN_RefreshBitmap;
        t.ResizeBitmap = ZN_ResizeBitmap;
        t.SetBitmapCacheMode = ZN_SetBitmapCacheMode;
        t.CreateBitmap = ZN_CreateBitmap;
        t.SetBitmapFrame = ZN_SetBitmapFrame;
        ZN_AddSearchPath("res://data/", false);
        ZN_AddSearchPath("res://", true);
        ZNI_TestResetBitmaps();
        rec = new RecordingRenderer;
        zn_core.renderer = rec;
        zn_core.renderer_ready = 1;
    }

    void TearDown() override {
        ZNI_TestResetBitmaps();
        zn_core.renderer = nullptr;
        delete rec;
        zntest::Vfs::TearDown();
    }

    // Writes a w x h 32-bit top-down TGA of one BGRA colour under res://.
    void WriteTga(const std::string& name, int w, int h, uint32_t bgra = 0xFF336699u) {
        std::string bytes(18, '\0');
        bytes[2] = 2;
        bytes[12] = static_cast<char>(w & 0xFF);
        bytes[13] = static_cast<char>(w >> 8);
        bytes[14] = static_cast<char>(h & 0xFF);
        bytes[15] = static_cast<char>(h >> 8);
        bytes[16] = 32;
        bytes[17] = 0x28;  // top-down, 8 alpha bits
        for (int i = 0; i < w * h; ++i)
            for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((bgra >> (8 * k)) & 0xFF));
        zntest::WriteFile(res + "/" + name, bytes);
    }

    // A record of the pool made by hand, as loading would leave it: pixels of w x h filled
    // with `fill`, drawing size equal to the pixel size.
    znBitmap* MakeRecord(const char* name, int w, int h, uint8_t fill = 0x40) {
        znBitmap* b = &zn_bitmap_pool[zn_bitmap_pool_used++];
        ZNI_InitBitmap(b, name);
        b->flags = ZN_BITMAP_RELOADABLE;
        SetPixels(b, w, h, fill);
        b->state = ZN_BITMAP_DONE;
        return b;
    }

    static void SetPixels(znBitmap* b, int w, int h, uint8_t fill) {
        b->pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
        std::memset(b->pixels, fill, static_cast<size_t>(w) * h * 4);
        b->width = b->pixel_width = w;
        b->height = b->pixel_height = h;
    }

    // A sequence of n frames, each with its own pixels; with_atlas adds a packed atlas record.
    znBitmap* Sequence(const char* name, int n, bool with_atlas) {
        znBitmap* b = MakeRecord(name, 1, 1);
        std::free(b->pixels);
        b->pixels = nullptr;
        b->frames = static_cast<znBitmap*>(std::calloc(n, sizeof(znBitmap)));
        b->frame_count = n;
        for (int i = 0; i < n; ++i) {
            znBitmap* f = &b->frames[i];
            f->name = strdup(("frame" + std::to_string(i)).c_str());
            f->file_name = strdup("frame.tga");
            f->frame = i;
            SetPixels(f, 4 + i, 4, static_cast<uint8_t>(i));
            f->hw.u_min = 0.1f * i;
        }
        if (with_atlas) {
            b->atlas = static_cast<znBitmap*>(std::calloc(1, sizeof(znBitmap)));
            b->atlas->name = strdup("atlas");
            b->atlas->pack_mode = ZN_NO_PADDING;
            SetPixels(b->atlas, 32, 32, 0x11);
        }
        ZN_SetBitmapFrame(b, 0);
        return b;
    }

    static bool PopupShown(const std::string& text) {
        for (const std::string& p : Popups())
            if (p.find(text) != std::string::npos) return true;
        return false;
    }
    static bool Logged(const std::string& text) {
        for (const std::string& line : zntest::ConsoleLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static int LoggedCount(const std::string& text) {
        int n = 0;
        for (const std::string& line : zntest::ConsoleLines()) n += line.find(text) != std::string::npos;
        return n;
    }

    // Runs fn on a worker thread and waits for it.
    template <typename Fn>
    static void OnWorker(Fn fn) {
        std::thread worker(fn);
        worker.join();
    }

    RecordingRenderer* rec = nullptr;
};
