// The window: creation arithmetic, the window procedure, activation and cursors, on the
// recording backend with a 1920 x 1080 screen.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "boot_fixture.h"
#include "core/core_event.h"
#include "core/core_frame.h"
#include "core/core_interface.h"
#include "core/core_window.h"
#include "render/render_start.h"
#include "sys/win32/win32_window_testctl.h"

namespace {

// Packs a position into a mouse-message LPARAM, with x in the low 16 bits and y in the high 16, so
// Point(100, 50) gives 100 + 50 * 65536.
LPARAM Point(int x, int y) {
    return (LPARAM)(x | (y << 16));
}
// The delta is narrowed to 16 bits before the shift, so a negative turn such as -120 lands as
// 0xFF88 in the high word instead of spreading sign bits above it.
WPARAM WheelDelta(int16_t delta) {
    return (WPARAM)((uint16_t)delta) << 16;
}

// Dispatches everything queued; the WM_QUIT of an earlier destroyed window is skipped.
void PumpMessages() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // GetMessage returns 0 for WM_QUIT after taking it from the queue, so the continue drops
        // that message and the loop still ends once the queue is empty.
        if (!GetMessage(&msg, nullptr, 0, 0)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

}  // namespace

// Each row gives the client size and mode, the styles and outer size passed to CreateWindowEx, and
// any later MoveWindow on the 1920 x 1080 screen. For 800 x 600 windowed the outer size is 816 x
// 639, centred at ((1920 - 816) / 2, (1080 - 639) / 2) = (552, 220) rounding down; 480 x 320 gives
// 496 x 359 at (712, 360).
TEST_F(BootTest, WindowCreationTable) {
    struct Case {
        int w, h;
        bool windowed;
        DWORD ex_style, style;
        int x, y, width, height;  // CreateWindowEx position and outer size
        bool moved;
        int mx, my, mw, mh;
    } cases[] = {
        {800, 600, true, 0x40100, 0xCB0000, CW_USEDEFAULT, CW_USEDEFAULT, 816, 639, true, 552, 220, 816, 639},
        {480, 320, true, 0x40100, 0xCA0000, CW_USEDEFAULT, CW_USEDEFAULT, 496, 359, true, 712, 360, 496, 359},
        {1920, 1080, true, 0x40100, 0x80000000, CW_USEDEFAULT, CW_USEDEFAULT, 1936, 1119, true, 0, 0, 1920,
         1080},
        {1280, 1200, true, 0x40100, 0x80000000, CW_USEDEFAULT, CW_USEDEFAULT, 1296, 1239, true, 320, -71,
         1280, 1200},
        {1280, 720, false, 0x40000, 0x80000008, 0, 0, 1280, 720, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Win32Test_ClearRecord();
        zn_video_mode.width = c.w;
        zn_video_mode.height = c.h;
        zn_video_mode.windowed = c.windowed ? 1 : 0;
        ASSERT_TRUE(ZNI_CreateWindow());
        std::vector<Win32TestCreateCall> creates = Win32Test_CreateCalls();
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].ex_style, c.ex_style);
        EXPECT_EQ(creates[0].style, c.style);
        EXPECT_EQ(creates[0].title, "Test Game");
        EXPECT_EQ(creates[0].x, c.x);
        EXPECT_EQ(creates[0].y, c.y);
        EXPECT_EQ(creates[0].width, c.width);
        EXPECT_EQ(creates[0].height, c.height);
        std::vector<Win32TestMoveCall> moves = Win32Test_MoveCalls();
        ASSERT_EQ(moves.size(), c.moved ? 1u : 0u);
        // A windowed frame that does not fit the screen is moved to its client size instead: 1920
        // x 1080 goes to (0, 0), and 1280 x 1200 keeps x = (1920 - 1280) / 2 = 320 with a negative
        // y. The fullscreen row is created at (0, 0) at its own size and never moved.
        if (c.moved) {
            EXPECT_EQ(moves[0].x, c.mx);
            EXPECT_EQ(moves[0].y, c.my);
            EXPECT_EQ(moves[0].width, c.mw);
            EXPECT_EQ(moves[0].height, c.mh);
        }
        EXPECT_TRUE(
            LogHas("= Zanth Created Window (" + std::to_string(c.w) + "x" + std::to_string(c.h) + ")."));
        EXPECT_EQ(zn_core.window_active, 1);  // activated before the call returned
        ZNI_DestroyWindow();
    }
    // The class recorded under ZanthWindowClass carries only the two redraw styles.
    EXPECT_EQ(Win32Test_GetClass("ZanthWindowClass").style, (UINT)(CS_HREDRAW | CS_VREDRAW));
}

// A size larger than the device can draw, from developer.xml, the resolution list or the
// program's request, is refused or skipped with its line and never reaches window creation.
TEST_F(BootTest, SizesTheDeviceCannotDrawNeverReachTheWindow) {
    enum Source { kForced, kList, kRequest };
    struct Case {
        Source source;
        const char* text;  // the size, or the whole list
        int32_t width, height;
        // The log text the case must leave; the device limit in every case is 16384.
        const char* line;
    } cases[] = {
        {kForced, "", 2147483640, 100,
         "Window size 2147483640x100 is larger than the device can draw (16384)."},
        {kForced, "", INT32_MAX, INT32_MAX,
         "Window size 2147483647x2147483647 is larger than the device can draw (16384)."},
        {kForced, "", 16385, 100, "Window size 16385x100 is larger than the device can draw (16384)."},
        {kList, "99999999999x2", 0, 0,
         "Resolution 2147483647x2 is larger than the device can draw (16384); skipped."},
        {kList, "2147483647x2147483647, 99999x99999", 0, 0,
         "Resolution 99999x99999 is larger than the device can draw (16384); skipped."},
        {kRequest, "", 2147483640, 100,
         "Resolution 2147483640x100 is larger than the device can draw (16384)."},
        {kRequest, "", 100, INT32_MAX,
         "Resolution 100x2147483647 is larger than the device can draw (16384)."},
    };
    zn_core.renderer = &renderer;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        Win32Test_ClearRecord();
        zn_core.pending = g_program.parameters;
        zn_core.reinit_pending = 0;
        zn_core.resolution_forced = c.source == kForced;
        zn_core.force_width = c.width;
        zn_core.force_height = c.height;
        std::free(zn_core.resolutions);
        // Cases without a list of their own get "*" as the resolution list. The entry
        // "99999999999x2" is logged as 2147483647x2, so a number too large for int32 is clamped
        // before the size check.
        zn_core.resolutions = strdup(c.source == kList ? c.text : "*");
        if (c.source == kRequest) {
            // A program choosing its own size: the request is checked as it is, then replaced.
            zn_core.features = strdup("FREE_RESOLUTION");
            znParameters request = g_program.parameters;
            request.width = c.width;
            request.height = c.height;
            ZN_ReinitializeWithParameters(request);
            std::free(zn_core.features);
            zn_core.features = nullptr;
        } else {
            // After the size is picked, the pending parameters become the video mode so
            // ZNI_CreateWindow sees that size; a forced size past the limit must make it return
            // false without any CreateWindowEx call.
            ZNI_SelectOptimalResolution(true, false);
            zn_video_mode = zn_core.pending;
            if (c.source == kForced) {
                EXPECT_FALSE(ZNI_CreateWindow());
            }
        }
        EXPECT_TRUE(LogHas(c.line));
        EXPECT_TRUE(Win32Test_CreateCalls().empty());
        // Whatever size replaced a refused list entry or request stays within the 16384 limit;
        // forced cases are left out of this check.
        if (c.source != kForced) {
            EXPECT_LE(zn_core.pending.width, 16384);
            EXPECT_LE(zn_core.pending.height, 16384);
        }
        // No case may leave a window behind.
        EXPECT_EQ(zn_core.window, nullptr);
    }
    // A list keeps the entries that fit.
    std::free(zn_core.resolutions);
    // The oversized first entry is skipped and 1024x768, the one that fits, is chosen.
    zn_core.resolutions = strdup("99999999999x2, 1024x768");
    zn_core.resolution_forced = 0;
    EXPECT_TRUE(ZNI_SelectOptimalResolution(true, false));
    EXPECT_EQ(zn_core.pending.width, 1024);
    EXPECT_EQ(zn_core.pending.height, 768);
    // The test renderer is detached again so later tests start without it.
    zn_core.renderer = nullptr;
}

// A second ZNI_CreateWindow succeeds but keeps the first handle, records one CreateWindowEx call
// and logs that the window already exists.
TEST_F(BootTest, SecondCreateMakesNoWindow) {
    ASSERT_TRUE(ZNI_CreateWindow());
    HWND first = zn_core.window;
    ASSERT_TRUE(ZNI_CreateWindow());
    EXPECT_EQ(zn_core.window, first);
    EXPECT_EQ(Win32Test_CreateCalls().size(), 1u);
    EXPECT_TRUE(LogHas("Window already created."));
}

// Destroying sends one activation-lost event and leaves a WM_QUIT in the queue, yet ZNI_IsQuitting
// stays false, so destroying alone does not end the main loop.
TEST_F(BootTest, DestroyDeactivatesThenQueuesQuitWithoutEndingTheLoop) {
    StartEngine();
    ZNI_DestroyWindow();
    EXPECT_EQ(zn_core.window, nullptr);
    std::vector<znEvent> activation = EventsOfType(ZN_EVENT_ACTIVATION);
    ASSERT_EQ(activation.size(), 1u);
    EXPECT_EQ(activation[0].activation.lost, 1);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);  // WM_QUIT
    EXPECT_FALSE(ZNI_IsQuitting());
}

TEST_F(BootTest, KeysAreRecordedAndQueued) {
    StartEngine();
    // A key press is stored as 3 in key_states and a release as 0, and neither is delivered until
    // ZNI_DispatchEvents runs.
    EXPECT_EQ(ZNI_WindowProc(zn_core.window, WM_KEYDOWN, 'W', 0), 0);
    EXPECT_EQ(zn_core.key_states['W'], 3u);
    EXPECT_EQ(ZNI_WindowProc(zn_core.window, WM_KEYUP, 'W', 0), 0);
    EXPECT_EQ(zn_core.key_states['W'], 0u);
    EXPECT_TRUE(g_events.empty());  // queued until the frame dispatches them
    ZNI_DispatchEvents();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].type, (uint32_t)ZN_EVENT_KEY_DOWN);
    EXPECT_EQ(g_events[1].type, (uint32_t)ZN_EVENT_KEY_UP);
    EXPECT_EQ(g_events[1].key.code, 'W');

    g_events.clear();
    // WM_CHAR is delivered straight away without a dispatch, and only the low byte of 0x1E9 is
    // kept, giving 0xE9.
    ZNI_WindowProc(zn_core.window, WM_CHAR, 0x1E9, 0);  // the low byte only, at once
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].type, (uint32_t)ZN_EVENT_CHARACTER);
    EXPECT_EQ(g_events[0].ch.character, 0xE9);
}

TEST_F(BootTest, AltKeysAndMaximiseRequestModeChanges) {
    char features[] = "FREE_RESOLUTION";  // the request keeps its size
    zn_core.features = features;
    StartEngine();
    Win32Test_ClearRecord();
    // Alt alone is taken by the procedure: nothing goes to the default procedure and no
    // reinitialisation is asked for.
    EXPECT_EQ(ZNI_WindowProc(zn_core.window, WM_SYSKEYDOWN, VK_MENU, 0), 0);
    EXPECT_EQ(ZNI_WindowProc(zn_core.window, WM_SYSKEYUP, VK_MENU, 0), 0);
    EXPECT_TRUE(Win32Test_DefWindowProcMessages().empty());
    EXPECT_FALSE(zn_core.reinit_pending);

    // Alt+Return asks for the other mode; with FREE_RESOLUTION set the request keeps the starting
    // width of 800.
    EXPECT_EQ(ZNI_WindowProc(zn_core.window, WM_SYSKEYDOWN, VK_RETURN, 0), 0);
    EXPECT_TRUE(zn_core.reinit_pending);
    EXPECT_EQ(zn_core.pending.windowed, 0);  // windowed inverted
    EXPECT_EQ(zn_core.pending.width, 800);

    zn_core.reinit_pending = 0;
    zn_core.pending.windowed = 1;
    // Maximising a windowed window asks for fullscreen and logs the maximised size, 1904 x 1041
    // here.
    EXPECT_EQ(ZNI_WindowProc(zn_core.window, WM_SIZE, SIZE_MAXIMIZED, Point(1904, 1041)), 0);
    EXPECT_TRUE(zn_core.reinit_pending);
    EXPECT_EQ(zn_core.pending.windowed, 0);
    EXPECT_TRUE(LogHas("Window maximized: size 1904x1041.."));

    // A plain resize goes to the default procedure and requests nothing.
    zn_core.reinit_pending = 0;
    ZNI_WindowProc(zn_core.window, WM_SIZE, SIZE_RESTORED, Point(700, 500));
    EXPECT_FALSE(zn_core.reinit_pending);
    EXPECT_EQ(Win32Test_DefWindowProcMessages().size(), 1u);
    // features points at a local array, so it is cleared before the array goes out of scope.
    zn_core.features = nullptr;
}

TEST_F(BootTest, CloseAsksTheProgram) {
    StartEngine();
    // With ZN_EVENT_REFUSE_CLOSE the close returns 0 and the run goes on. With answer 0 it returns
    // 1 and sets quitting, but leaves the window in place. Each attempt sends one close event.
    g_script.close_answer = ZN_EVENT_REFUSE_CLOSE;
    EXPECT_EQ(ZNI_WindowProc(zn_core.window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(ZNI_IsQuitting());
    g_script.close_answer = 0;
    EXPECT_EQ(ZNI_WindowProc(zn_core.window, WM_CLOSE, 0, 0), 1);
    EXPECT_TRUE(ZNI_IsQuitting());
    EXPECT_NE(zn_core.window, nullptr);  // not destroyed here
    EXPECT_EQ(EventsOfType(ZN_EVENT_CLOSE).size(), 2u);
}

// The wheel is posted from the window position of the last mouse message, not from the
// already mapped key-state words.
TEST_F(BootTest, WheelUsesTheLastWindowPosition) {
    StartEngine();
    // With overlay_zoom 2 the move at (100, 50) maps to (50, 25). The wheel message carries (0, 0)
    // but is posted at that mapped last position, and the signed delta -120 survives the unsigned
    // key-state word.
    zn_core.overlay_zoom = 2.0f;
    ZNI_WindowProc(zn_core.window, WM_MOUSEMOVE, 0, Point(100, 50));
    ZNI_WindowProc(zn_core.window, WM_MOUSEWHEEL, WheelDelta(-120), Point(0, 0));
    ZNI_DispatchEvents();
    std::vector<znEvent> wheel = EventsOfType(ZN_EVENT_MOUSE_WHEEL);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].pointer.x, 50);
    EXPECT_EQ(wheel[0].pointer.y, 25);
    EXPECT_EQ(wheel[0].pointer.wheel, -120);
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_X], 50u);
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_Y], 25u);
    EXPECT_EQ((int32_t)zn_core.key_states[ZN_MOUSE_WHEEL], -120);
}

TEST_F(BootTest, DroppedFileReachesTheProgramInDeveloperMode) {
    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer" : "player");
        ZNI_DestroyWindow();
        g_events.clear();
        zn_core.developer_mode = developer ? 1 : 0;
        // core_started is cleared, with the window destroyed above, so that StartEngine starts the
        // engine again under this pass's developer_mode.
        zn_core.core_started = 0;
        StartEngine();
        EXPECT_EQ(Win32Test_DropsEnabled(), developer);
        Win32Test_SetMousePosition(12, 34);
        const uint32_t id = Win32Test_WindowId(zn_core.window);
        // A full drop is injected: begin, one file with backslash separators, then complete. In
        // developer mode it becomes one FILE_DRAGGED message with forward slashes and the mouse
        // position as "12,34"; in player mode no message comes.
        SDL_Event drop = {};
        drop.drop.windowID = id;
        drop.type = SDL_DROPBEGIN;
        Win32Test_InjectEvent(drop);
        drop.type = SDL_DROPFILE;
        drop.drop.file = SDL_strdup("assets\\levels\\one.xml");
        Win32Test_InjectEvent(drop);
        drop.type = SDL_DROPCOMPLETE;
        drop.drop.file = nullptr;
        Win32Test_InjectEvent(drop);
        PumpMessages();
        std::vector<znEvent> messages = EventsOfType(ZN_EVENT_MESSAGE);
        if (!developer) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_STREQ(messages[0].message.name, "FILE_DRAGGED");
        EXPECT_STREQ(messages[0].message.path, "assets/levels/one.xml");
        EXPECT_STREQ(messages[0].message.position, "12,34");
    }
}

TEST_F(BootTest, ActivationActsOnlyOnChange) {
    StartEngine();
    zn_core.key_states[200] = 3;
    zn_core.key_states[300] = 3;
    // Setting the state the window already has does nothing; false twice then true gives only two
    // events, lost then regained.
    SetWindowActive(true);  // already active
    EXPECT_TRUE(EventsOfType(ZN_EVENT_ACTIVATION).empty());
    SetWindowActive(false);
    SetWindowActive(false);
    SetWindowActive(true);
    std::vector<znEvent> activation = EventsOfType(ZN_EVENT_ACTIVATION);
    ASSERT_EQ(activation.size(), 2u);
    EXPECT_EQ(activation[0].activation.lost, 1);
    EXPECT_EQ(activation[1].activation.lost, 0);
    // Losing activation clears held keys below 255, so code 200 goes to 0 while 300 keeps its 3.
    EXPECT_EQ(zn_core.key_states[200], 0u);
    EXPECT_EQ(zn_core.key_states[300], 3u);  // only codes 0..254
    EXPECT_EQ(renderer.set_active, (std::vector<bool>{false, true}));
    EXPECT_EQ(input.set_active, (std::vector<bool>{false, true}));

    // With renderer_ready cleared, the renderer is not told of the change but input still is,
    // which takes its list to three entries.
    zn_core.renderer_ready = 0;  // a renderer that is not ready is left alone
    SetWindowActive(false);
    EXPECT_EQ(renderer.set_active.size(), 2u);
    EXPECT_EQ(input.set_active.size(), 3u);
}

TEST_F(BootTest, CursorsByName) {
    zn_core.engine->SetMouseCursor("FOO");  // before the table: nothing, no recursion
    EXPECT_TRUE(Win32Test_Calls().empty());
    ZNI_InitCursors();
    struct Case {
        const char* name;
        const char* call;
    } cases[] = {
        {"FOO", "SetCursor 32512"},   {"ARROW", "SetCursor 32512"}, {"FINGER_POINT", "SetCursor 32649"},
        {"HELP", "SetCursor 32651"},  {"NULL", "SetCursor hidden"}, {nullptr, "SetCursor hidden"},
        {"arrow", "SetCursor 32512"},
    };
    // Unknown names such as FOO get the same cursor as ARROW, "arrow" matches like ARROW, and both
    // "NULL" and a null name hide the cursor; each call makes exactly one SetCursor.
    for (const Case& c : cases) {
        Win32Test_ClearRecord();
        zn_core.engine->SetMouseCursor(c.name);
        std::vector<std::string> calls = Win32Test_Calls();
        ASSERT_EQ(calls.size(), 1u) << (c.name ? c.name : "null");
        EXPECT_EQ(calls[0], c.call);
    }
    // hide_cursor overrides the name: even IBEAM gives the hidden cursor.
    zn_core.hide_cursor = 1;
    Win32Test_ClearRecord();
    zn_core.engine->SetMouseCursor("IBEAM");
    EXPECT_EQ(Win32Test_Calls(), (std::vector<std::string>{"SetCursor hidden"}));
}

// Each message's answer and whether it goes on to the default procedure.
TEST_F(BootTest, WindowProcedureResultsAndDefaultProcedure) {
    // Painting and plain keys are handled and kept from the default procedure, and WM_ERASEBKGND
    // answers 1. System keys, activation, mouse and wheel messages and the other message are also
    // passed on, each answering 0.
    StartEngine();
    struct Case {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        LRESULT result;
        bool reaches_default;
    } cases[] = {
        {WM_PAINT, 0, 0, 0, false},
        {WM_ERASEBKGND, 0, 0, 1, false},
        {WM_KEYDOWN, 'A', 0, 0, false},
        {WM_KEYUP, 'A', 0, 0, false},
        {WM_CHAR, 'a', 0, 0, false},
        {WM_SYSKEYDOWN, 'F', 0, 0, true},
        {WM_SYSKEYUP, VK_RETURN, 0, 0, true},
        {WM_ACTIVATE, WA_ACTIVE, 0, 0, true},
        {WM_MOUSEMOVE, 0, Point(10, 20), 0, true},
        {WM_LBUTTONDOWN, 0, Point(10, 20), 0, true},
        {WM_LBUTTONUP, 0, Point(10, 20), 0, true},
        {WM_RBUTTONDOWN, 0, Point(10, 20), 0, true},
        {WM_RBUTTONUP, 0, Point(10, 20), 0, true},
        {WM_MBUTTONDOWN, 0, Point(10, 20), 0, true},
        {WM_MBUTTONUP, 0, Point(10, 20), 0, true},
        {WM_MOUSEWHEEL, WheelDelta(120), 0, 0, true},
        {0x0400, 0, 0, 0, true},  // any other message
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Win32Test_ClearRecord();
        EXPECT_EQ(ZNI_WindowProc(zn_core.window, c.message, c.wparam, c.lparam), c.result);
        std::vector<MSG> defaults = Win32Test_DefWindowProcMessages();
        ASSERT_EQ(defaults.size(), c.reaches_default ? 1u : 0u);
        if (c.reaches_default) {
            EXPECT_EQ(defaults[0].message, c.message);
        }
    }
}

// The window is placed, then shown and focused in a fixed order; drops only in developer mode.
// A left press with Space held in developer mode brings the window forward.
TEST_F(BootTest, WindowShowSequenceAndDeveloperClick) {
    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer" : "player");
        ZNI_DestroyWindow();
        zn_core.developer_mode = developer ? 1 : 0;
        Win32Test_ClearRecord();
        zn_video_mode.width = 800;
        zn_video_mode.height = 600;
        zn_video_mode.windowed = 1;
        ASSERT_TRUE(ZNI_CreateWindow());
        std::vector<std::string> sequence;
        for (const std::string& call : Win32Test_Calls()) {
            if (call.rfind("MoveWindow", 0) == 0) {
                sequence.push_back("MoveWindow");
            } else if (call.rfind("CreateWindowEx", 0) != 0 && call.rfind("RegisterClassEx", 0) != 0) {
                sequence.push_back(call);
            }
        }
        std::vector<std::string> expected = {"MoveWindow",   "SetFocus",     "SetForegroundWindow",
                                             "ShowWindow 1", "UpdateWindow", "SetForegroundWindow",
                                             "SetFocus"};
        // Drops are accepted only in developer mode, as the last call.
        if (developer) expected.push_back("DragAcceptFiles 1");
        EXPECT_EQ(sequence, expected);

        // With Space held (value 2 in key_states), a left press raises and activates the window in
        // developer mode only; without Space it makes no calls.
        zn_core.key_states[32] = 2;  // Space held
        Win32Test_ClearRecord();
        ZNI_WindowProc(zn_core.window, WM_LBUTTONDOWN, 0, Point(5, 5));
        std::vector<std::string> raised = {"SetForegroundWindow", "SetActiveWindow"};
        EXPECT_EQ(Win32Test_Calls(), developer ? raised : std::vector<std::string>{});
        zn_core.key_states[32] = 0;
        Win32Test_ClearRecord();
        ZNI_WindowProc(zn_core.window, WM_LBUTTONDOWN, 0, Point(5, 5));
        EXPECT_TRUE(Win32Test_Calls().empty());
    }
}
