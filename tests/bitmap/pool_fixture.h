// Fixture of the pool and queue suites: the engine state of pre-initialisation with the
// bitmap slots in the table, the recording renderer started and ready, a fake clock, captured
// message boxes and a bound developer program so popups are seen. CTest runs each case in its
// own process; SetUp and TearDown still reset the pool and queues (ZNI_TestResetBitmaps).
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
#include "tests/fixtures/engine_state.h"

class PoolTest : public ::testing::Test {
   protected:
    void SetUp() override {
        Win32Test_Reset();
        Win32Test_UseFakeClock(true);
        Win32Test_CaptureMessageBoxes(true);
        zntest::ResetEngineState(table_, [](znInterface& t) {
            t.Sleep = ZN_Sleep;
            t.GetTime = ZN_GetTime;
            t.IsMainThread = ZN_IsMainThread;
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
        });
        ZNI_TestResetBitmaps();
        zn_core.console_enabled = 1;
        zn_console.Open();
        program_ = znProgram{};
        zn_core.bound_program = &program_;
        zn_core.developer_mode = 1;
        rec = new RecordingRenderer;
        zn_core.renderer = rec;
        zn_core.renderer_ready = 1;
    }

    void TearDown() override {
        ZNI_TestResetBitmaps();
        zn_core.renderer = nullptr;
        delete rec;
        zn_console.Close();
        ZNI_DeleteLocks();
        Win32Test_Reset();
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

    // Message-box texts shown so far.
    static std::vector<std::string> Popups() {
        std::vector<std::string> out;
        for (const Win32TestMessageBox& box : Win32Test_MessageBoxes()) out.push_back(box.text);
        return out;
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

    znInterface table_{};
    znProgram program_{};
    RecordingRenderer* rec = nullptr;
};
