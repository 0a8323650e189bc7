// Pixels of bitmaps got by name and drawn by the engine's own frame on the Direct3D 8 renderer
// over the offscreen stand-in (800 x 600): a PNG drawn exactly with both filters, a frame of a
// .bms sequence drawn from its atlas, every kind of bitmap drawn again after a video
// re-initialisation, a PNG got in the program's event 63 before the first renderer start, and
// a texture a worker lets go of while a re-initialisation frees them all.
// The engine starts in the test process (window, renderer, input, null sound) over a temporary
// game folder and is shut down by TearDown; CTest runs each case in its own process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/core_console.h"
#include "core/core_frame.h"
#include "core/core_init.h"
#include "core/core_interface.h"
#include "core/core_shutdown.h"
#include "core/core_state.h"
#include "core/core_test.h"
#include "core/core_thread.h"
#include "fs/fs_file.h"
#include "fs/fs_path.h"
#include "fs/fs_search.h"
#include "render/render_d3d8.h"
#include "render/render_imp.h"
#include "render/render_start.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "sys/win32/win32_file_testctl.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/font_files.h"
#include "tests/fixtures/image_writers.h"
#include "tests/fs/fs_test_util.h"

namespace {

using zntest::images::Bytes;

// What the program does; its callbacks read these.
std::function<void()> g_render;               // the scene, drawn after the clear
std::function<void(const znEvent&)> g_event;  // every event the program sees

void ProgramRender(float) {
    znInterface* zn = zn_core.engine;
    zn->ClearScreen(0.2f, 0.4f, 0.6f);
    if (g_render) g_render();
}
int ProgramEvent(znEvent event) {
    if (g_event) g_event(event);
    return 0;
}
bool ProgramInit() {
    return true;
}

// Whether a console line holds the text.
bool ConsoleHas(const std::string& text) {
    for (int32_t i = 0; i < zn_console.lines.count; ++i) {
        const char* line = zn_console.lines.data[i].text;
        if (line && std::strstr(line, text.c_str())) return true;
    }
    return false;
}

// A pixel of the presented frame as 0xAARRGGBB (read back as B, G, R, A bytes).
struct Frame {
    std::vector<uint8_t> bgra;
    int width = 0;
    int height = 0;
    uint32_t At(int x, int y) const {
        uint32_t v = 0;
        std::memcpy(&v, &bgra[(static_cast<size_t>(y) * width + x) * 4], 4);
        return v | 0xFF000000u;  // the back buffer is X8R8G8B8
    }
};

// The clear colour (0.2, 0.4, 0.6) as the device stores it, read far from every drawing.
uint32_t ClearColour(const Frame& frame) {
    const uint32_t clear = frame.At(frame.width - 1, frame.height - 1);
    EXPECT_NEAR(static_cast<int>(clear >> 16 & 0xFF), 51, 1);
    EXPECT_NEAR(static_cast<int>(clear >> 8 & 0xFF), 102, 1);
    EXPECT_NEAR(static_cast<int>(clear & 0xFF), 153, 1);
    return clear;
}

class BitmapPixels : public ::testing::Test {
   protected:
    void SetUp() override {
        g_render = nullptr;
        g_event = nullptr;
        Win32Test_Reset();
        Win32Test_CaptureMessageBoxes(true);
        Win32Test_UseFakeClock(true);
        Win32Test_SetTickStepPerRead(1);  // frame pacing spins on clock reads
        D3D8Test_Reset();
        CoreTest_ResetConsole();
        CoreTest_ResetPopups();
        // The engine's own defaults, as pre-initialisation sets them (the pixel order among them).
        ZNI_CreateThreadRecordLock();
        ZNI_CoreSetDefaults();
        ZNI_RecordMainThread();
        ZNI_CreateCoreLocks();
        zn_core.overlay_zoom = 1.0f;
        zn_core.console_enabled = 1;
        zn_console.Open();

        res = tmp.path + "/game";
        zntest::MakeDirs(res);
        Win32Test_SetModuleFileName((res + "/zanthrun").c_str());
        setenv("XDG_DATA_HOME", (tmp.path + "/xdg").c_str(), 1);
        ZNFS_RegisterFileOpeners();
        ZNFS_InitBaseFolders();
        std::snprintf(zn_core.developer_folder, sizeof zn_core.developer_folder, "Dev");
        std::snprintf(zn_core.title_folder, sizeof zn_core.title_folder, "Game");
        SetupRootFolders();
        CreateUserFolders();
        ZN_AddSearchPath("res://data/", false);
        ZN_AddSearchPath("res://", true);
        ZNI_CreateImageLoader();

        program = znProgram{};
        program.interface_version = ZN_INTERFACE_VERSION;
        std::snprintf(program.title, sizeof program.title, "Pixels");
        std::snprintf(program.id, sizeof program.id, "pixels");
        program.engine = zn_core.engine;
        program.parameters.width = 800;
        program.parameters.height = 600;
        program.parameters.windowed = 1;
        program.parameters.frame_time_ms = 8;
        program.parameters.ref_counted_resources = 1;
        program.Init = ProgramInit;
        program.Render = ProgramRender;
        program.Event = ProgramEvent;
        zn_core.bound_program = &program;
        zn_core.program = &program;
        zn_core.pending = program.parameters;
        zn_video_mode = program.parameters;
        zn_core.renderer = ZNI_GetRendImpD3D8();
        ZNI_FillInterface();
    }

    void TearDown() override {
        if (started) CoreShutdown();
        g_render = nullptr;
        g_event = nullptr;
        ZNFS_ClearSearchPaths();
        Win32Test_SetModuleFileName(nullptr);
        Win32Test_CaptureMessageBoxes(false);
        Win32Test_UseFakeClock(false);
    }

    void Start() {
        ASSERT_TRUE(CoreStart());
        started = true;
    }

    // Runs one frame of the engine and reads back what it presented.
    Frame RunFrame() {
        ZNI_Frame();
        Frame frame;
        auto* d3d = static_cast<RendImpD3D8*>(zn_core.renderer);
        EXPECT_TRUE(D3D8Test_ReadPresented(d3d->Device(), &frame.bgra, &frame.width, &frame.height));
        return frame;
    }

    // An 8-bit RGBA PNG under res:// whose pixels are given as 0xAARRGGBB.
    void WritePng(const std::string& name, int w, int h, const std::vector<uint32_t>& argb) {
        zntest::images::PngSpec spec;
        spec.width = w;
        spec.height = h;
        for (uint32_t p : argb)
            for (int shift : {16, 8, 0, 24}) spec.samples.push_back(static_cast<uint8_t>(p >> shift));
        zntest::WriteFile(res + "/" + name, zntest::images::EncodePng(spec));
    }

    // A 32-bit top-down TGA under res://, pixels as 0xAARRGGBB.
    void WriteTga(const std::string& name, int w, int h, const std::vector<uint32_t>& argb) {
        Bytes body;
        for (uint32_t p : argb)
            for (int shift : {0, 8, 16, 24}) body.push_back(static_cast<uint8_t>(p >> shift));
        zntest::WriteFile(res + "/" + name, zntest::images::Tga(2, w, h, 32, 0x28, body));
    }

    // Three numbered TGA frames of w x h (format holds the number's "%.4d"), each its own
    // colours; answers their pixels.
    std::vector<std::vector<uint32_t>> WriteFrames(const char* format, int w, int h, uint32_t salt) {
        std::vector<std::vector<uint32_t>> frames;
        for (int f = 0; f < 3; ++f) {
            frames.push_back(Colours(w * h, salt + 60u * f));
            char name[64];
            std::snprintf(name, sizeof name, format, f);
            WriteTga(name, w, h, frames.back());
        }
        return frames;
    }

    // Distinct opaque colours.
    static std::vector<uint32_t> Colours(int count, uint32_t salt) {
        std::vector<uint32_t> out;
        for (int i = 0; i < count; ++i) {
            const uint32_t r = (salt + 13u * i) & 0xFF;
            const uint32_t g = (250u - 11u * i) & 0xFF;
            const uint32_t b = (7u + 37u * i + salt) & 0xFF;
            out.push_back(0xFF000000u | r << 16 | g << 8 | b);
        }
        return out;
    }

    // Expects the w x h image at (x, y) exactly, and the one-pixel ring around it to be `clear`.
    static void ExpectImage(const Frame& frame, int x, int y, int w, int h, const std::vector<uint32_t>& argb,
                            uint32_t clear) {
        for (int row = -1; row <= h; ++row)
            for (int col = -1; col <= w; ++col) {
                const bool inside = row >= 0 && row < h && col >= 0 && col < w;
                const uint32_t want = inside ? argb[static_cast<size_t>(row) * w + col] : clear;
                EXPECT_EQ(frame.At(x + col, y + row), want) << "at (" << x + col << ", " << y + row << ")";
            }
    }

    // Draws b at (x, y) with point and then with linear filtering, a frame each, and expects
    // exactly the w x h image with the clear colour around it.
    void ExpectDrawnWithBothFilters(znBitmap* b, int x, int y, int w, int h,
                                    const std::vector<uint32_t>& argb) {
        for (int filter : {0, 1}) {
            SCOPED_TRACE(filter ? "linear" : "point");
            g_render = [&] {
                zn_core.engine->SetTextureFilter(filter);
                zn_core.engine->DrawBitmap(b, static_cast<float>(x), static_cast<float>(y));
            };
            const Frame frame = RunFrame();
            ASSERT_EQ(frame.width, 800);
            ASSERT_EQ(frame.height, 600);
            ExpectImage(frame, x, y, w, h, argb, ClearColour(frame));
        }
    }

    zntest::TempDir tmp;
    zntest::EnvGuard xdg_guard{"XDG_DATA_HOME"};
    std::string res;
    znProgram program{};
    bool started = false;
};

}  // namespace

TEST_F(BitmapPixels, PngGotByNameDrawsExactlyWithPointAndLinearFiltering) {
    const std::vector<uint32_t> argb = Colours(20, 40);
    WritePng("img/pix.png", 5, 4, argb);
    Start();
    znInterface* zn = zn_core.engine;
    znBitmap* b = zn->GetBitmapEx("img/pix", ZN_CACHE_LOADED);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->hw.loaded, 1);
    EXPECT_EQ(b->pack_mode, ZN_PAD_TRANSPARENT);  // the border an exact draw never shows
    ExpectDrawnWithBothFilters(b, 10, 20, 5, 4, argb);
}

TEST_F(BitmapPixels, SequenceFrameDrawsItsPixelsFromTheAtlas) {
    // The first load writes the .bms, and the sequence drawn is the one read back from it.
    const std::vector<std::vector<uint32_t>> frames = WriteFrames("fx/spin-%.4d.tga", 4, 3, 5);
    Start();
    znInterface* zn = zn_core.engine;
    znBitmap* b = zn->GetBitmapEx("fx/spin.bms", ZN_CACHE_LOADED);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(zntest::Exists(res + "/data/fx/spin.bms"));
    ASSERT_EQ(b->frame_count, 3);
    ASSERT_NE(b->atlas, nullptr);
    EXPECT_EQ(std::string(b->atlas->name).rfind("atlas:", 0), 0u) << "read back from the file";
    EXPECT_EQ(b->frames[1].hw.texture, b->atlas->hw.texture);
    zn->SetBitmapFrame(b, 1);
    ExpectDrawnWithBothFilters(b, 30, 40, 4, 3, frames[1]);
}

TEST_F(BitmapPixels, EveryKindDrawsAgainAfterReinitialisation) {
    const std::vector<uint32_t> loaded = Colours(6, 10);
    const std::vector<uint32_t> kept = Colours(6, 90);
    WritePng("img/loaded.png", 3, 2, loaded);
    WritePng("img/kept.png", 3, 2, kept);
    const std::vector<std::vector<uint32_t>> frames = WriteFrames("fx/walk_%.4d.tga", 3, 2, 170);
    const std::vector<uint32_t> target(16, 0xFF11EE33u);

    Start();
    znInterface* zn = zn_core.engine;
    znBitmap* mode4 = zn->GetBitmapEx("img/loaded", ZN_CACHE_LOADED);
    znBitmap* mode6 = zn->GetBitmapEx("img/kept", ZN_CACHE_PIXELS_AND_LOADED);
    znBitmap* sequence = zn->GetBitmapEx("fx/walk.bms", ZN_CACHE_PIXELS_AND_LOADED);
    znBitmap* rt = zn->CreateBitmap("rt", 4, 4, 1);
    ASSERT_TRUE(mode4 && mode6 && sequence && rt);
    ASSERT_EQ(sequence->frame_count, 3);

    // The program fills its render target at the start and again after each event 17.
    bool fill_target = true;
    int targets_lost = 0;
    g_event = [&](const znEvent& e) {
        if (e.type == ZN_EVENT_RENDER_TARGET_LOST && e.render_target.bitmap == rt) {
            ++targets_lost;
            fill_target = true;
        }
    };
    g_render = [&] {
        if (fill_target) {
            zn->PushRenderTarget(rt);
            zn->ClearScreen(0x11 / 255.0f, 0xEE / 255.0f, 0x33 / 255.0f);
            zn->PopRenderTarget();
            fill_target = false;
        }
        zn->SetTextureFilter(0);
        zn->DrawBitmap(mode4, 10, 10);
        zn->DrawBitmap(mode6, 20, 10);
        zn->SetBitmapFrame(sequence, 2);
        zn->DrawBitmap(sequence, 30, 10);
        zn->DrawBitmap(rt, 40, 10);
    };
    auto expect_all = [&](const Frame& frame) {
        const uint32_t clear = ClearColour(frame);
        ExpectImage(frame, 10, 10, 3, 2, loaded, clear);
        ExpectImage(frame, 20, 10, 3, 2, kept, clear);
        ExpectImage(frame, 30, 10, 3, 2, frames[2], clear);
        ExpectImage(frame, 40, 10, 4, 4, target, clear);
    };
    {
        SCOPED_TRACE("before");
        expect_all(RunFrame());
    }

    zn_core.allow_all_resolutions = 1;
    znParameters request = program.parameters;
    request.width = 640;
    request.height = 480;
    request.windowed = 1;
    ASSERT_TRUE(zn->ReinitializeWithParameters(request));
    ZNI_Frame();  // re-initialises at its end, on a new device that has presented nothing yet
    ASSERT_EQ(zn_video_mode.width, 640);
    // Renderer start and the display change that follows both tell the program.
    EXPECT_GE(targets_lost, 1);
    EXPECT_EQ(mode4->hw.loaded, 1);
    EXPECT_EQ(mode6->hw.loaded, 1);
    EXPECT_EQ(sequence->hw.loaded, 1);
    {
        SCOPED_TRACE("after");
        const Frame frame = RunFrame();
        ASSERT_EQ(frame.width, 640);
        expect_all(frame);
    }
}

TEST_F(BitmapPixels, ATextureAWorkerLetsGoAfterTheLastFrameIsFreedAtShutdown) {
    WritePng("img/red.png", 2, 2, std::vector<uint32_t>(4, 0xFFFF0000u));
    Start();
    znInterface* zn = zn_core.engine;
    znBitmap* red = zn->GetBitmap("img/red");
    ASSERT_NE(red, nullptr);
    RunFrame();
    ASSERT_NE(red->hw.loaded, 0);
    // The worker's change queues the texture for a frame that never comes: the renderer's
    // shutdown frees it, or the sanitizer build's leak check reports it with the device it holds.
    std::thread worker([&] { zn->SetBitmapCacheMode(red, ZN_CACHE_PIXELS); });
    worker.join();
    EXPECT_EQ(red->hw.loaded, 0);
}

TEST_F(BitmapPixels, PngGotInEvent63BeforeTheFirstStartDrawsRed) {
    WritePng("img/red.png", 2, 2, std::vector<uint32_t>(4, 0xFFFF0000u));
    znBitmap* red = nullptr;
    g_event = [&](const znEvent& e) {
        // Event 63 comes from the renderer's Initialize, before renderer start stores its pixel order.
        if (e.type == ZN_EVENT_MESSAGE && !red) red = e.message.engine->GetBitmap("img/red");
    };
    Start();
    ASSERT_NE(red, nullptr);
    znInterface* zn = zn_core.engine;
    g_render = [&] { zn->DrawBitmap(red, 50, 60); };
    const Frame frame = RunFrame();
    ExpectImage(frame, 50, 60, 2, 2, std::vector<uint32_t>(4, 0xFFFF0000u), ClearColour(frame));
}

TEST_F(BitmapPixels, ARenderTargetMadeOnAWorkerAndReleasedBeforeTheFrameGetsNoTexture) {
    Start();
    znInterface* zn = zn_core.engine;
    znBitmap* target = nullptr;
    std::thread worker([&] { target = zn->CreateBitmap("worker target", 256, 256, 1); });
    worker.join();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->hw.loaded, 0);  // waits for the next frame
    zn->ReleaseBitmap(target);
    ASSERT_EQ(target->name, nullptr);
    RunFrame();
    EXPECT_EQ(target->hw.loaded, 0);
    // The record taken again: a texture made for the freed one would be lost with it, which the
    // sanitizer build's leak check reports.
    EXPECT_EQ(zn->CreateBitmap("next", 4, 4, 0), target);
    RunFrame();
}

// A worker lets go of a font's texture while a video re-initialisation frees every texture,
// after the renderer's shutdown began: the worker holds the pixel lock of a bitmap the
// shutdown's walk comes to, and releases the font (without reference counting, a full
// release) once the walk has freed the bitmap before it. The shutdown frees the font's block
// as well, so the old device ends with it, and the new device draws.
TEST_F(BitmapPixels, ATextureAWorkerLetsGoDuringAReinitialisationGoesWithTheOldDevice) {
    const std::vector<uint32_t> shown = Colours(6, 30);
    WritePng("img/first.png", 2, 2, Colours(4, 60));
    WritePng("img/blocker.png", 2, 2, Colours(4, 90));
    WritePng("img/shown.png", 3, 2, shown);
    zntest::WriteFile(res + "/fonts/held.mft", zntest::BlockFile());
    program.parameters.ref_counted_resources = 0;
    Start();
    znInterface* zn = zn_core.engine;
    znBitmap* first = zn->GetBitmapEx("img/first", ZN_CACHE_LOADED);
    znBitmap* blocker = zn->GetBitmapEx("img/blocker", ZN_CACHE_LOADED);
    znBitmap* drawn = zn->GetBitmapEx("img/shown", ZN_CACHE_LOADED);
    znFont* font = zn->LoadFont("fonts/held.mft");
    ASSERT_TRUE(first && blocker && drawn && font);
    ASSERT_LT(first, blocker);  // the walk goes in pool order
    ASSERT_EQ(font->atlas.hw.loaded, 1);

    std::atomic<bool> holding{false};
    std::thread worker([&] {
        ZNI_LockBitmap(blocker);
        holding.store(true);
        while (std::atomic_ref<uint8_t>(first->hw.loaded).load() != 0) std::this_thread::yield();
        zn->ReleaseFont(font);
        ZNI_UnlockBitmap(blocker);
    });
    while (!holding.load()) std::this_thread::yield();
    zn_core.allow_all_resolutions = 1;
    znParameters request = program.parameters;
    request.width = 640;
    request.height = 480;
    ASSERT_TRUE(zn->ReinitializeWithParameters(request));
    ZNI_Frame();  // re-initialises at its end
    worker.join();
    ASSERT_EQ(zn_video_mode.width, 640);
    EXPECT_FALSE(ConsoleHas("Should be zero.")) << "the old device outlived its shutdown";

    g_render = [&] { zn->DrawBitmap(drawn, 10, 10); };
    const Frame frame = RunFrame();
    ExpectImage(frame, 10, 10, 3, 2, shown, ClearColour(frame));
}
