// Re-initialisation requests applied between frames, and shutdown.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bitmap/bitmap_loader.h"
#include "boot_fixture.h"
#include "core/core_frame.h"
#include "core/core_shutdown.h"
#include "sys/win32/win32_testctl.h"
#include "sys/win32/win32_window_testctl.h"
#include "tests/fixtures/image_writers.h"

namespace {

void Request(int width, int height, bool windowed) {
    zn_core.pending = g_program.parameters;
    zn_core.pending.width = width;
    zn_core.pending.height = height;
    zn_core.pending.windowed = windowed ? 1 : 0;
    zn_core.reinit_pending = 1;
}

}  // namespace

TEST_F(BootTest, SmallFullscreenAndForcedVariantRunWindowed) {
    StartEngine();
    Request(600, 400, false);
    ApplyReInit();
    EXPECT_EQ(zn_video_mode.windowed, 1);
    EXPECT_TRUE(LogHas("Applying ReInit: 800x600 (w) -> 600x400 (w)"));
    char variant[] = "WINDOWS";
    zn_core.force_variant = variant;
    Request(1024, 768, false);
    ApplyReInit();
    EXPECT_EQ(zn_video_mode.windowed, 1);
    zn_core.force_variant = nullptr;
}

TEST_F(BootTest, EqualRequestChangesNothing) {
    StartEngine();
    Request(800, 600, true);
    ApplyReInit();
    EXPECT_FALSE(zn_core.reinit_pending);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_FALSE(LogHas("Applying ReInit: 800x600 (w) -> 800x600 (w)"));
}

// With a renderer that cannot reset in place, window and renderer are made again while
// GET_BITMAP and GET_SOUND are held, between the two video re-initialisation events.
TEST_F(BootTest, FullReinitialisationOrder) {
    StartEngine(1280, 720, true);
    Request(1024, 768, false);
    ApplyReInit();
    EXPECT_TRUE(LogHas("Applying ReInit: 1280x720 (w) -> 1024x768 (fs)"));
    const std::vector<std::string> want = {
        "Event 11", "renderer Reinitialize", "renderer Shutdown", "Event 10",
        "Event 10", "renderer Initialize",   "Event 11",          "Event 12"};
    EXPECT_EQ(g_trace, want);
    EXPECT_TRUE(renderer.locks_held_in_initialize);
    EXPECT_FALSE(zn_core.core_locks[ZN_LOCK_GET_BITMAP]->locked);
    EXPECT_FALSE(zn_core.core_locks[ZN_LOCK_GET_SOUND]->locked);
    std::vector<znEvent> reinit = EventsOfType(ZN_EVENT_REINITIALIZE);
    ASSERT_EQ(reinit.size(), 2u);
    EXPECT_EQ(reinit[0].reinit.after, 0);
    EXPECT_EQ(reinit[1].reinit.after, 1);
    std::vector<znEvent> activation = EventsOfType(ZN_EVENT_ACTIVATION);
    ASSERT_EQ(activation.size(), 2u);
    EXPECT_EQ(activation[0].activation.lost, 1);
    EXPECT_EQ(activation[1].activation.lost, 0);
    std::vector<znEvent> display = EventsOfType(ZN_EVENT_DISPLAY_CHANGED);
    ASSERT_EQ(display.size(), 1u);
    EXPECT_EQ(display[0].display.width, 1024);
    EXPECT_EQ(display[0].display.height, 768);
    EXPECT_EQ(g_program.parameters.width, 1024);
    EXPECT_EQ(g_program.parameters.windowed, 0);
}

TEST_F(BootTest, FailedWindowRecreationQuitsWithExit) {
    zn_core.developer_mode = 1;
    g_program.parameters.developer_mode = 1;
    StartEngine();
    ZNI_Frame();  // Init
    Request(1024, 768, true);
    Win32Test_FailNextCreateWindow();
    ApplyReInit();
    EXPECT_TRUE(ZNI_IsQuitting());
    std::vector<Win32TestMessageBox> boxes = Win32Test_MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Reinitialization failed. Please restart the application.");
    EXPECT_FALSE(zn_core.core_locks[ZN_LOCK_GET_BITMAP]->locked);
    CoreShutdown();
    EXPECT_EQ(TraceCount("Exit"), 1);
    EXPECT_EQ(g_trace.back(), "renderer Shutdown");  // Exit came before the renderer went
}

// A renderer that cannot start again is reported with the graphics box, and the run ends
// in order instead of going on with no picture.
TEST_F(BootTest, FailedRendererRestartShowsTheGraphicsBoxAndQuits) {
    StartEngine();
    ZNI_Frame();
    renderer.initialize_ok = false;
    Request(1024, 768, true);
    ApplyReInit();
    EXPECT_TRUE(ZNI_IsQuitting());
    bool graphics_box = false;
    for (const Win32TestMessageBox& box : Win32Test_MessageBoxes())
        if (box.text.rfind("Unable to initialize the graphics (1024x768 windowed).", 0) == 0)
            graphics_box = true;
    EXPECT_TRUE(graphics_box);
    EXPECT_FALSE(zn_core.core_locks[ZN_LOCK_GET_BITMAP]->locked);
    EXPECT_FALSE(zn_core.core_locks[ZN_LOCK_GET_SOUND]->locked);
    CoreShutdown();
    EXPECT_EQ(TraceCount("Exit"), 1);
    EXPECT_EQ(g_trace.back(), "renderer Shutdown");  // Exit came before the renderer went
}

TEST_F(BootTest, TurningSoundOnRestartsSoundOnce) {
    g_program.parameters.no_sound = 1;
    StartEngine();
    EXPECT_TRUE(LogHas("Sounds disabled. Null Sound Implementation in use."));
    Request(800, 600, true);
    zn_core.pending.no_sound = 0;
    ApplyReInit();
    EXPECT_EQ(zn_video_mode.no_sound, 0);
    EXPECT_EQ(g_program.parameters.no_sound, 0);
    EXPECT_EQ(LogCount("SoundImp Library: 'si_skrv.dll'"), 1);
    Request(800, 600, true);
    zn_core.pending.no_sound = 0;
    ApplyReInit();
    EXPECT_EQ(LogCount("SoundImp Library: 'si_skrv.dll'"), 1);
}

TEST_F(BootTest, ShutdownWithoutInitGivesNoExit) {
    StartEngine();
    CoreShutdown();
    EXPECT_FALSE(TraceHas("Exit"));
    EXPECT_TRUE(TraceHas("renderer Shutdown"));
    EXPECT_EQ(zn_core.window, nullptr);
}

class ShutdownMT : public BootTest {};

void ShortWorker(void*) {
    while (!ZNI_IsQuitting()) ZN_Sleep(1);
}

TEST_F(ShutdownMT, WorkersThatEndSoonAreWaitedFor) {
    Win32Test_UseFakeClock(false);
    StartEngine();
    ZNI_Frame();
    ASSERT_NE(zn_core.engine->CreateThread("w1", ShortWorker, nullptr, 0), nullptr);
    ASSERT_NE(zn_core.engine->CreateThread("w2", ShortWorker, nullptr, 0), nullptr);
    EXPECT_EQ(ZNI_GetLiveThreadCount(), 2);
    CoreShutdown();
    EXPECT_EQ(ZNI_GetLiveThreadCount(), 0);
    EXPECT_EQ(TraceCount("Exit"), 1);
}

// A thread the program starts in Exit is counted again after Exit: the library, the locks and
// what workers read stay.
TEST_F(ShutdownMT, ThreadStartedInExitKeepsWhatItUses) {
    static std::atomic<bool> release{false};
    release = false;
    StartEngine();
    ZNI_Frame();
    zn_core.features = strdup("SHOW_FPS");
    g_program.Exit = [] {
        zn_core.engine->CreateThread(
            "late",
            [](void*) {
                while (!release) std::this_thread::yield();
            },
            nullptr, 0);
    };
    CoreShutdown();
    EXPECT_EQ(ZNI_GetLiveThreadCount(), 1);
    EXPECT_NE(zn_core.features, nullptr);  // configuration texts are kept with the library
    EXPECT_NE(zn_core.core_locks[ZN_LOCK_MAIN_LOOP], nullptr);
    EXPECT_EQ(zn_core.program, nullptr);
    release = true;
    while (ZNI_GetLiveThreadCount() > 0) std::this_thread::yield();
    free(zn_core.features);
    zn_core.features = nullptr;
}

// Workers at their own work while video re-initialises again and again and the main thread
// renders into a target each time: one decodes images, in the pixel order that renderer start
// sets, one releases a bitmap, which asks whether it is the current target. Neither takes a
// lock the main thread holds there, so the thread stage's sanitizer sees any of them reading
// what the main thread writes.
class ReinitMT : public BootTest {};

TEST_F(ReinitMT, WorkersDecodeAndReleaseWhileVideoReinitialisesAndTargetsSwitch) {
    g_program.parameters.ref_counted_resources = 1;
    StartEngine();
    ZNI_Frame();
    znInterface* zn = zn_core.engine;
    znBitmap* target = zn->CreateBitmap("target", 16, 16, 1);
    // Held many times over, so the worker's releases only count down.
    constexpr int kReleases = 200;
    znBitmap* held = nullptr;
    for (int i = 0; i <= kReleases; ++i) held = zn->LoadBitmap("held", ZN_CACHE_LOADED);
    ASSERT_TRUE(target && held);
    const zntest::images::Bytes png = zntest::images::SmallPng(0x80);

    std::atomic<bool> stop{false};
    std::atomic<int> decodes{0};
    std::thread decoder([&] {
        while (!stop.load()) {
            znBitmap scratch{};
            if (ZNI_DecodeImage(&scratch, png.data(), png.size(), ZN_IMAGE_PNG, "worker.png"))
                decodes.fetch_add(1);
            std::free(scratch.pixels);
        }
    });
    std::thread releaser([&] {
        for (int i = 0; i < kReleases && !stop.load(); ++i) zn->ReleaseBitmap(held);
    });
    // Re-initialises at least 8 times, and on until the decoder has finished a decode in between
    // (on a busy machine it may not have run at all yet), ending on 1024 x 768.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 8 || decodes.load() == 0 || i % 2 == 1; ++i) {
        zn->PushRenderTarget(target);
        zn->PopRenderTarget();
        Request(i % 2 ? 1024 : 640, i % 2 ? 768 : 480, true);
        ApplyReInit();
        if (std::chrono::steady_clock::now() > guard) break;
    }
    stop.store(true);
    decoder.join();
    releaser.join();
    EXPECT_GT(decodes.load(), 0);
    EXPECT_EQ(zn_video_mode.width, 1024);
}
