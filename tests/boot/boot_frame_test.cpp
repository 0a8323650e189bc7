// The frame: pacing on the fake clock, clamps, eye passes, call order, Init once, and the
// main loop's start-up failures.
#include <SDL2/SDL.h>

#include <cstring>
#include <thread>

#include "boot_fixture.h"
#include "core/core_event.h"
#include "core/core_frame.h"
#include "core/core_orientation.h"
#include "fs/fs_search.h"
#include "render/render_d3d8.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "sys/win32/win32_sdl.h"
#include "sys/win32/win32_testctl.h"
#include "sys/win32/win32_window_testctl.h"

// Each row sets the clock's advance per read and frame_time_ms, then runs three frames: one to
// settle the pacing tick, one whose start takes the first read under the new step, and the
// measured one. The table shows the delta the program sees: a 250 step gives Update 0.03 while a
// 200 step gives 0.2, a zero step with zero frame time gives no Update, and a step of -5 gives
// Update 0.001.
TEST_F(BootTest, FrameTimeClockTable) {
    struct Case {
        uint32_t step;       // clock advance per read
        int32_t frame_time;  // frame_time_ms
        const char* update;  // null: no Update
    } cases[] = {
        {250, 8, "Update 0.03"},
        {200, 8, "Update 0.2"},
        {0, 0, nullptr},
        {(uint32_t)-5, -10, "Update 0.001"},
    };
    zn_core.developer_mode = 1;
    StartEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Cleared on every row so a settling frame's Update from the last row cannot match this
        // row's check.
        g_trace.clear();
        ZNI_Frame();  // settles the pacing tick under the old step
        Win32Test_SetTickStepPerRead(c.step);
        g_program.parameters.frame_time_ms = c.frame_time;
        ZNI_Frame();  // the first read under the new step is this frame's start
        // Only the measured frame's trace remains for the checks below.
        g_trace.clear();
        ZNI_Frame();
        // The prefix "Update 0" matches any delta below one, so a zero count means Update was
        // skipped altogether.
        if (c.update)
            EXPECT_TRUE(TraceHas(c.update));
        else
            EXPECT_EQ(TraceCount("Update 0"), 0);
        // Render runs in every row, even when Update is skipped.
        EXPECT_TRUE(TraceHas("Render eye 0"));
        // The step and frame time go back to 1 and 8 so the next row's settling frame starts from
        // the same state.
        Win32Test_SetTickStepPerRead(1);
        g_program.parameters.frame_time_ms = 8;
    }
    // Only the -5 row can log this, and the logged value is the raw step.
    EXPECT_TRUE(LogHas("********************* Found negative time delta in ZNI_Frame: -5"));
}

// The first frame settles pacing, so the second shows the 8 ms default as 0.008; a new
// frame_time_ms shows up in the very next frame as 0.02.
TEST_F(BootTest, ChangedFrameTimeAppliesNextFrame) {
    StartEngine();
    ZNI_Frame();
    ZNI_Frame();
    EXPECT_TRUE(TraceHas("Update 0.008"));
    g_program.parameters.frame_time_ms = 20;
    g_trace.clear();
    ZNI_Frame();
    EXPECT_TRUE(TraceHas("Update 0.02"));
}

// The key posted before the frame reaches the program as Event 8, and only after Init has run
// within that same first frame, between BeginFrame and Update.
TEST_F(BootTest, FrameOrderWithInitOnFirstFrame) {
    StartEngine();
    ZNI_PostKeyEvent(ZN_EVENT_KEY_DOWN, 'Q');
    ZNI_Frame();
    const std::vector<std::string> want = {"input Update",      "renderer BeginFrame", "Init",
                                           "Event 8",           "Update 0.008",        "Render eye 0",
                                           "renderer EndFrame", "input EndFrame"};
    EXPECT_EQ(g_trace, want);
}

// With RENDER_STEREO the renderer gets eyes 1 and 2, not eye 0, and each eye gets one Render,
// while Init runs once per frame, not once per eye.
TEST_F(BootTest, StereoRendersBothEyesAndUpdatesOnce) {
    char features[] = "RENDER_STEREO";
    zn_core.features = features;
    StartEngine();
    ZNI_Frame();
    EXPECT_EQ(renderer.eyes, (std::vector<int>{1, 2}));
    EXPECT_EQ(TraceCount("Render eye 1"), 1);
    EXPECT_EQ(TraceCount("Render eye 2"), 1);
    EXPECT_EQ(TraceCount("Init"), 1);
    // features points at a local array, so the pointer is cleared before that array goes out of
    // scope.
    zn_core.features = nullptr;
}

// A false Init is called only once; later frames still render, and the failure box appears once
// rather than once per frame.
TEST_F(BootTest, FailedInitIsReportedOnceAndFramesGoOn) {
    zn_core.developer_mode = 1;
    g_program.parameters.developer_mode = 1;
    g_script.init_result = false;
    StartEngine();
    for (int i = 0; i < 3; ++i) ZNI_Frame();
    EXPECT_EQ(TraceCount("Init"), 1);
    EXPECT_EQ(TraceCount("Render eye 0"), 3);
    int boxes = 0;
    for (const Win32TestMessageBox& box : Win32Test_MessageBoxes())
        boxes += box.text == "Program initialization failed.";
    EXPECT_EQ(boxes, 1);
}

// The callbacks are removed after start, so the first frame must still mark the program
// initialised and end both frames without calling through null or reporting a failed Init.
TEST_F(BootTest, MissingProgramCallbacksAreSkipped) {
    zn_core.developer_mode = 1;
    g_program.parameters.developer_mode = 1;
    StartEngine();
    g_program.Init = nullptr;
    g_program.Update = nullptr;
    g_program.Render = nullptr;
    for (int i = 0; i < 2; ++i) ZNI_Frame();
    EXPECT_EQ(zn_core.program_initialised, 1);
    EXPECT_EQ(renderer.end_frames, 2);
    for (const Win32TestMessageBox& box : Win32Test_MessageBoxes())
        EXPECT_NE(box.text, "Program initialization failed.");
}

TEST_F(BootTest, UnbalancedTransformIsReportedAtFrameEnd) {
    zn_core.developer_mode = 1;
    g_program.parameters.developer_mode = 1;
    StartEngine();
    // One push with no matching pop, so the frame-end check counts a surplus of 1.
    g_program.Render = [](float) { zn_core.engine->PushTransform(nullptr); };
    ZNI_Frame();
    int popups = 0;
    for (const Win32TestMessageBox& box : Win32Test_MessageBoxes())
        popups += box.text ==
                  "Transform stack is not empty at frame end: there are 1 more zn->PushTransform calls than "
                  "zn->PopTransform calls.";
    EXPECT_EQ(popups, 1);
}

namespace {

// The recording window backend has no surface: the device draws into a hidden offscreen
// window of the recording window's client size.
SDL_Window* g_frame_window = nullptr;
SDL_Window* FrameWindow(HWND window, int* width, int* height) {
    if (!Win32_GetClientSize(window, width, height)) return nullptr;
    // SDL_InitSubSystem returns 0 on success; if it fails, no window is made and null is returned.
    if (!g_frame_window && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        g_frame_window =
            SDL_CreateWindow("frame", 0, 0, *width, *height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    return g_frame_window;
}

// Red clear, then a white fill over the whole program area.
void RedClearWhiteProgram(float) {
    zn_core.engine->ClearScreen(1, 0, 0);
    zn_core.engine->FillRectangle(0, 0, static_cast<float>(g_program.parameters.width),
                                  static_cast<float>(g_program.parameters.height));
}

// The real frame on the Direct3D device: a design of rw x rh with RETAIN in a 1280 x 720
// window is centred, white over columns from..to, and the letterbox is black on both sides.
void ExpectCentredFrame(BootTest* test, void (*start)(BootTest*), int rw, int rh, int from, int to) {
    // Worked example: 1024 x 768 scaled to a height of 720 is 960 wide, so the design starts at
    // (1280 - 960) / 2 = 160 and ends at 160 + 960 - 1 = 1119; a 720 x 720 design gives 280 to
    // 999.
    D3D8Test_Reset();
    D3D8Test_SetWindowResolver(FrameWindow);
    // Static so the array outlives this call while zn_core.features points at it.
    static char features[] = "AUTOSCALE AUTOSCALE_RETAIN_ASPECT_RATIO";
    zn_core.features = features;
    zn_core.autoscale = 1;
    g_program.parameters.reference_width = rw;
    g_program.parameters.reference_height = rh;
    g_program.Render = RedClearWhiteProgram;
    // The program size must be 1280 x 720 before SetupOrientation reads it.
    g_program.parameters.width = 1280;
    g_program.parameters.height = 720;
    SetupOrientation();  // pre-initialisation's screen size
    start(test);
    ZNI_Frame();
    // The cast holds only because the start function passes the Direct3D 8 renderer.
    auto* d3d = static_cast<RendImpD3D8*>(zn_core.renderer);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(D3D8Test_ReadPresented(d3d->Device(), &px, &w, &h));
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    // Reads one 4-byte pixel and forces the top byte to 0xFF so only the colour bytes are
    // compared.
    auto at = [&](int x, int y) {
        uint32_t v = 0;
        std::memcpy(&v, &px[(static_cast<size_t>(y) * w + x) * 4], 4);
        return v | 0xFF000000u;
    };
    // Top, middle and bottom rows. For each row, both design edges and the centre must be white;
    // the column one past each edge and columns 100 and 1200 inside the bars must be black, so no
    // red from the clear shows anywhere.
    for (int y : {0, 360, 719}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(at(from, y), 0xFFFFFFFFu);
        EXPECT_EQ(at(to, y), 0xFFFFFFFFu);
        EXPECT_EQ(at(640, y), 0xFFFFFFFFu);
        EXPECT_EQ(at(from - 1, y), 0xFF000000u);
        EXPECT_EQ(at(to + 1, y), 0xFF000000u);
        EXPECT_EQ(at(100, y), 0xFF000000u);
        EXPECT_EQ(at(1200, y), 0xFF000000u);
    }
    zn_core.features = nullptr;
}

class FrameOnDevice : public BootTest {
   protected:
    // Static so it fits the plain function pointer that ExpectCentredFrame takes.
    static void Start(BootTest* test) {
        static_cast<FrameOnDevice*>(test)->StartEngine(1280, 720, true, ZNI_GetRendImpD3D8());
    }
};

}  // namespace

TEST_F(FrameOnDevice, WideDesignIsCentredBetweenBars) {
    ExpectCentredFrame(this, Start, 1024, 768, 160, 1119);
}

TEST_F(FrameOnDevice, SquareDesignIsCentredBetweenBars) {
    ExpectCentredFrame(this, Start, 720, 720, 280, 999);
}

TEST_F(BootTest, LockMainLoopOnTheMainThreadTakesNothing) {
    // On the main thread this lock call leaves the MAIN_LOOP lock untouched, so locked stays 0.
    ZN_LockMainLoop();
    EXPECT_EQ(zn_core.core_locks[ZN_LOCK_MAIN_LOOP]->locked, 0);
    ZN_UnlockMainLoop();
}

// The renderer's Initialize returns false, so the main loop returns 1 before any program callback
// runs and leaves no window.
TEST_F(BootTest, RendererThatCannotStartEndsTheRunWithoutShutdown) {
    renderer.initialize_ok = false;
    zn_core.renderer = &renderer;
    ZN_AddSearchPath("res://data/", false);
    ZN_AddSearchPath("res://", true);
    EXPECT_EQ(ZNI_MainLoop(nullptr), 1);
    // The failed start itself must free the two search paths added above, since no shutdown runs
    // after it.
    EXPECT_EQ(ZN_GetSearchPathCount(), 0);  // no shutdown follows, so the failed start frees them
    std::vector<Win32TestMessageBox> boxes = Win32Test_MessageBoxes();
    ASSERT_GE(boxes.size(), 2u);
    // rfind with position 0 tests for a prefix, so text after the resolution part is allowed.
    EXPECT_EQ(boxes[boxes.size() - 2].text.rfind("Unable to initialize the graphics (800x600 windowed).", 0),
              0u);
    // The graphics box comes second to last and the core failure box last.
    EXPECT_EQ(boxes.back().text, "Core initialization failed.");
    EXPECT_EQ(boxes.back().caption, "ZANTH");
    EXPECT_EQ(zn_core.window, nullptr);
    EXPECT_FALSE(TraceHas("Init"));
    EXPECT_FALSE(TraceHas("Exit"));
    EXPECT_FALSE(LogHas("ZANTH Shutdown."));
}

TEST_F(BootTest, Direct3DDeviceThatNeverStartsEndsTheRun) {
    D3D8Test_Reset();
    D3D8Test_FailNext(D3D8_CreateDevice, 100, D3DERR_NOTAVAILABLE);
    zn_core.renderer = ZNI_GetRendImpD3D8();
    EXPECT_EQ(ZNI_MainLoop(nullptr), 1);
    std::vector<Win32TestMessageBox> boxes = Win32Test_MessageBoxes();
    bool graphics_box = false;
    for (const Win32TestMessageBox& box : boxes)
        graphics_box |= box.text.rfind("Unable to initialize the graphics (800x600 windowed).", 0) == 0;
    EXPECT_TRUE(graphics_box);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Core initialization failed.");
    EXPECT_EQ(zn_core.window, nullptr);
    EXPECT_TRUE(LogHas("Direct3D8: Unable to CreateDevice."));
    EXPECT_FALSE(TraceHas("Init"));
    // Clears the injected CreateDevice failures so they cannot reach later device use.
    D3D8Test_Reset();
}

TEST_F(BootTest, WindowThatCannotBeMadeEndsTheRun) {
    zn_core.developer_mode = 1;
    g_program.parameters.developer_mode = 1;
    zn_core.renderer = &renderer;
    Win32Test_FailNextCreateWindow();
    EXPECT_EQ(ZNI_MainLoop(nullptr), 1);
    bool popup = false;
    for (const Win32TestMessageBox& box : Win32Test_MessageBoxes())
        popup |= box.text == "Unable to create window. Please try rebooting your system.";
    EXPECT_TRUE(popup);
}

TEST_F(BootTest, ParameterCheckMakesDeveloperModeWindowed) {
    zn_core.developer_mode = 1;
    g_program.parameters.windowed = 0;
    char features[] = "FREE_RESOLUTION";
    zn_core.features = features;
    g_program.parameters.width = 1000;
    g_program.parameters.height = 700;
    // Developer mode forces windowed, FREE_RESOLUTION keeps the program's 1000 x 700 in both the
    // pending size and the video mode, and the program's first event is the parameter check
    // carrying the engine table.
    CheckParametersBeforeVideo();
    EXPECT_EQ(g_program.parameters.windowed, 1);
    EXPECT_EQ(zn_core.pending.width, 1000);
    EXPECT_EQ(zn_video_mode.height, 700);
    EXPECT_EQ(g_events.front().type, (uint32_t)ZN_EVENT_PARAMETER_CHECK);
    EXPECT_EQ(g_events.front().parameter_check.engine, zn_core.engine);
    zn_core.features = nullptr;
}

// The quit flag ends the loop at the end of a turn: a Quit before the loop still gives one
// frame, so the program gets Init and then Exit.
TEST_F(BootTest, QuitBeforeTheLoopStillRunsOneTurn) {
    zn_core.renderer = &renderer;
    ZN_Quit();
    EXPECT_EQ(ZNI_MainLoop(nullptr), 0);
    EXPECT_EQ(TraceCount("Init"), 1);
    EXPECT_EQ(TraceCount("Render eye 0"), 1);
    EXPECT_EQ(TraceCount("Exit"), 1);
    // The frame's Render comes before Exit, so the quit takes effect only after a full turn.
    EXPECT_LT(TraceIndex("Render eye 0"), TraceIndex("Exit"));
}

class FrameMT : public BootTest {};

TEST_F(FrameMT, QuitFromAWorkerEndsTheLoopAndShutdownRuns) {
    zn_core.renderer = &renderer;
    struct Quitter {
        // Reads the frame's state under MAIN_LOOP, which it gets between frames.
        static void Run(void*) {
            for (;;) {
                zn_core.engine->LockMainLoop();
                const bool initialised = zn_core.program_initialised != 0;
                // The lock is released before yielding so the main loop can take it and run the
                // next frame.
                zn_core.engine->UnlockMainLoop();
                if (initialised) break;
                std::this_thread::yield();
            }
            zn_core.engine->Quit();
        }
    };
    ASSERT_NE(ZN_CreateThread("quitter", Quitter::Run, nullptr, 0), nullptr);
    // A quit from the worker ends the loop with 0 and still runs Exit once and sets the program's
    // quitting flag.
    EXPECT_EQ(ZNI_MainLoop(nullptr), 0);
    EXPECT_EQ(TraceCount("Exit"), 1);
    EXPECT_EQ(g_program.parameters.quitting, 1);
}
