// Window stand-in: classes, window creation arithmetic and styles, metrics, synchronous
// activation and destruction, the message queue, cursors and quit signals.
#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "sys/win32/win32_signal_internal.h"
#include "tests/sys/win32_window_fixture.h"

using WindowClass = Win32WindowTest;
using WindowCreate = Win32WindowTest;
using WindowActivation = Win32WindowTest;
using WindowQueue = Win32WindowTest;
using WindowCursor = Win32WindowTest;

// Reads back what the fixture's SetUp registered, then expects a second registration of the same
// name to fail and leave the first procedure in place.
TEST_F(WindowClass, KeepsFieldsAndRefusesSecondRegistration) {
    Win32TestClass c = Win32Test_GetClass("ZanthWindowClass");
    ASSERT_TRUE(c.registered);
    EXPECT_EQ(c.style, CS_HREDRAW | CS_VREDRAW);
    EXPECT_EQ(c.proc, &RecordingProc);
    EXPECT_EQ(c.brush, (HBRUSH)(uintptr_t)6);

    WNDCLASSEX other = {};
    other.cbSize = sizeof(other);
    other.lpfnWndProc = DefWindowProc;
    other.lpszClassName = "ZanthWindowClass";
    EXPECT_EQ(RegisterClassEx(&other), 0);
    EXPECT_EQ(Win32Test_GetClass("ZanthWindowClass").proc, &RecordingProc);
    // With no module, an icon asked for by resource number yields null.
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(102)), nullptr);
}

// Each case gives the outer size CreateWindowEx receives and the client size the backend must be
// asked for; for the two captioned styles the client is the outer size less 16 across (8-pixel
// frame each side) and less 39 down (8 + 23 caption + 8), e.g. 816 x 639 gives 800 x 600.
TEST_F(WindowCreate, StylesGiveShapeAndClientSize) {
    struct Case {
        DWORD style;
        int x, y, width, height;
        int client_width, client_height;
        bool decorated, resizable, default_position;
    };
    const Case cases[] = {
        {0xCB0000, CW_USEDEFAULT, CW_USEDEFAULT, 816, 639, 800, 600, true, true, true},
        {0xCA0000, CW_USEDEFAULT, CW_USEDEFAULT, 496, 359, 480, 320, true, false, true},
        {0x80000000, CW_USEDEFAULT, CW_USEDEFAULT, 1920, 1080, 1920, 1080, false, false, true},
        {0x80000008, 0, 0, 1280, 720, 1280, 720, false, false, false},
    };
    for (const Case& c : cases) {
        // Cleared first so the record holds only this case's creation call.
        Win32Test_ClearRecord();
        HWND window = CreateWindowEx(0x40000, "ZanthWindowClass", "T", c.style, c.x, c.y, c.width, c.height,
                                     nullptr, nullptr, nullptr, nullptr);
        // The fourth case passes explicit 0, 0 instead of CW_USEDEFAULT, which is why only it
        // expects default_position false.
        ASSERT_NE(window, nullptr);
        auto calls = Win32Test_CreateCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].style, c.style);
        EXPECT_EQ(calls[0].client_width, c.client_width) << std::hex << c.style;
        EXPECT_EQ(calls[0].client_height, c.client_height) << std::hex << c.style;
        EXPECT_EQ(calls[0].decorated, c.decorated) << std::hex << c.style;
        EXPECT_EQ(calls[0].resizable, c.resizable) << std::hex << c.style;
        EXPECT_EQ(calls[0].default_position, c.default_position) << std::hex << c.style;
        DestroyWindow(window);
    }
}

// An unknown class name fails without touching the injected-failure switch; the switch then fails
// exactly one creation.
TEST_F(WindowCreate, FailsForUnknownClassAndInjectedFailure) {
    EXPECT_EQ(
        CreateWindowEx(0, "NoSuchClass", "T", 0xCB0000, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    Win32Test_FailNextCreateWindow();
    EXPECT_EQ(Create(), nullptr);
    EXPECT_NE(Create(), nullptr);  // only the next one fails
}

// The rectangle grows by the frame on each side and by frame plus caption on top: top = 0 - (8 +
// 23) = -31, bottom = 600 + 8 = 608.
TEST_F(WindowCreate, AdjustWindowRectAddsFrameOnlyWithCaption) {
    RECT captioned = {0, 0, 800, 600};
    ASSERT_TRUE(AdjustWindowRect(&captioned, 0xCB0000, FALSE));
    EXPECT_EQ(captioned.left, -8);
    EXPECT_EQ(captioned.top, -31);
    EXPECT_EQ(captioned.right, 808);
    EXPECT_EQ(captioned.bottom, 608);

    // Every style here leaves the rectangle unchanged, so the frame is added only along with a
    // caption.
    for (DWORD style : {0x80000000u, 0x80000008u, 0x00800000u}) {  // border bit alone: no caption
        RECT plain = {10, 20, 30, 40};
        AdjustWindowRect(&plain, style, FALSE);
        EXPECT_EQ(plain.left, 10);
        EXPECT_EQ(plain.top, 20);
        EXPECT_EQ(plain.right, 30);
        EXPECT_EQ(plain.bottom, 40);
    }
}

// MoveWindow takes the outer rectangle; the client origin is offset by the frame and caption: 552
// + 8 = 560 and 220 + 31 = 251, and the size is 816 - 16 by 639 - 39.
TEST_F(WindowCreate, MoveWindowPlacesOuterRectangleAndClientFollows) {
    HWND window = Create();
    Win32Test_ClearRecord();
    ASSERT_TRUE(MoveWindow(window, 552, 220, 816, 639, TRUE));
    auto moves = Win32Test_MoveCalls();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 552);
    EXPECT_EQ(moves[0].y, 220);
    EXPECT_EQ(moves[0].width, 816);
    EXPECT_EQ(moves[0].height, 639);
    EXPECT_EQ(moves[0].repaint, TRUE);
    EXPECT_EQ(moves[0].client_x, 560);
    EXPECT_EQ(moves[0].client_y, 251);
    EXPECT_EQ(moves[0].client_width, 800);
    EXPECT_EQ(moves[0].client_height, 600);

    // For the popup style the client is the outer rectangle itself, including a negative y and a
    // height above the 1080 screen.
    HWND popup = Create(0x80000000, 1280, 1200);
    MoveWindow(popup, 320, -71, 1280, 1200, TRUE);
    moves = Win32Test_MoveCalls();
    EXPECT_EQ(moves.back().client_x, 320);
    EXPECT_EQ(moves.back().client_y, -71);
    EXPECT_EQ(moves.back().client_height, 1200);
}

TEST_F(WindowCreate, SystemMetrics) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    Win32Test_SetScreenSize(1280, 800);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 8);
    EXPECT_EQ(GetSystemMetrics(SM_CYFRAME), 8);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 23);
    EXPECT_EQ(GetSystemMetrics(999), 0);
}

// Each of the four calls, on a fresh window, must deliver WM_ACTIVATE with WA_ACTIVE to the
// procedure before it returns.
TEST_F(WindowActivation, FirstShowOrActivateSendsActivateBeforeReturning) {
    using Activate = HWND (*)(HWND);
    const Activate calls[] = {
        [](HWND w) {
            SetFocus(w);
            return w;
        },
        [](HWND w) {
            SetForegroundWindow(w);
            return w;
        },
        [](HWND w) {
            SetActiveWindow(w);
            return w;
        },
        [](HWND w) {
            ShowWindow(w, SW_SHOWNORMAL);
            return w;
        },
    };
    for (Activate call : calls) {
        HWND window = Create();
        // Cleared after Create so that messages sent during creation are not counted.
        ProcCalls().clear();
        call(window);
        ASSERT_EQ(ProcCalls().size(), 1u);
        EXPECT_EQ(ProcCalls()[0].message, WM_ACTIVATE);
        EXPECT_EQ(ProcCalls()[0].wparam, WA_ACTIVE);
        // Later calls send nothing more.
        SetFocus(window);
        SetForegroundWindow(window);
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        // Still one message: activation is sent only once for each window, whichever call came
        // first.
        EXPECT_EQ(ProcCalls().size(), 1u);
        DestroyWindow(window);
    }
}

// SetFocus makes the window active, which is why destruction must first send WA_INACTIVE; the
// injected WM_PAINT checks that the window's queued messages are dropped.
TEST_F(WindowActivation, DestroySendsInactiveThenDestroyAndForgetsWindow) {
    HWND window = Create();
    SetFocus(window);
    MSG pending = {};
    pending.hwnd = window;
    pending.message = WM_PAINT;
    Win32Test_InjectMessage(pending);
    ProcCalls().clear();

    ASSERT_TRUE(DestroyWindow(window));
    ASSERT_EQ(ProcCalls().size(), 2u);
    EXPECT_EQ(ProcCalls()[0].message, WM_ACTIVATE);
    EXPECT_EQ(ProcCalls()[0].wparam, WA_INACTIVE);
    EXPECT_EQ(ProcCalls()[1].message, WM_DESTROY);
    // The handle is forgotten, so a second destroy and any later move both fail.
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(MoveWindow(window, 0, 0, 10, 10, TRUE));
    EXPECT_TRUE(Drain().empty());  // its queued messages went with it

    // A window never shown gets WM_DESTROY alone.
    HWND hidden = Create();
    ProcCalls().clear();
    DestroyWindow(hidden);
    ASSERT_EQ(ProcCalls().size(), 1u);
    EXPECT_EQ(ProcCalls()[0].message, WM_DESTROY);
}

// Each call is recorded by name with its argument as a number, so SW_SHOWNORMAL and TRUE both
// appear as 1.
TEST_F(WindowActivation, CreationSequenceIsRecorded) {
    HWND window = Create();
    Win32Test_ClearRecord();
    SetFocus(window);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    DragAcceptFiles(window, TRUE);
    const std::vector<std::string> expected = {"SetFocus", "ShowWindow 1", "UpdateWindow",
                                               "DragAcceptFiles 1"};
    EXPECT_EQ(Win32Test_Calls(), expected);
    EXPECT_TRUE(Win32Test_DropsEnabled());
}

TEST_F(WindowQueue, PeekGetDispatchAndQuit) {
    HWND window = Create();
    MSG msg;
    // The queue starts empty, so the first peek finds nothing.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));

    MSG close = {};
    close.hwnd = window;
    close.message = WM_CLOSE;
    Win32Test_InjectMessage(close);
    // Posted after the injected WM_CLOSE, so WM_QUIT comes out second.
    PostQuitMessage(0);
    // No-remove leaves it waiting.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // A second no-remove peek still sees WM_CLOSE at the head, showing the first peek took
    // nothing.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_CLOSE);

    // GetMessage answers TRUE for any message other than WM_QUIT and removes it.
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_CLOSE);
    ProcCalls().clear();
    DispatchMessage(&msg);
    ASSERT_EQ(ProcCalls().size(), 1u);
    EXPECT_EQ(ProcCalls()[0].message, WM_CLOSE);
    // The procedure passed it on: DefWindowProc recorded it and answered 0.
    ASSERT_EQ(Win32Test_DefWindowProcMessages().size(), 1u);
    EXPECT_EQ(Win32Test_DefWindowProcMessages()[0].message, WM_CLOSE);

    // For WM_QUIT GetMessage answers FALSE but still fills msg, and the queue is then empty.
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(DispatchMessage(&msg), 0);  // no window: nothing to call
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowCursor, SystemCursorsShowAndHide) {
    const char* ids[] = {IDC_ARROW,   IDC_HAND,     IDC_IBEAM,    IDC_WAIT,   IDC_CROSS,
                         IDC_UPARROW, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS,
                         IDC_SIZEALL, IDC_NO,       IDC_HELP};
    // Every listed system cursor must load; a failure prints the numeric id that was asked for.
    for (const char* id : ids) EXPECT_NE(LoadCursor(nullptr, id), nullptr) << (uintptr_t)id;
    // A number outside the system cursor set loads nothing.
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
    // The same id gives the same handle on each load.
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_ARROW));

    Win32Test_ClearRecord();
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    // SetCursor returns the cursor it replaces: none before the first call, then the hand.
    EXPECT_EQ(SetCursor(hand), nullptr);
    EXPECT_EQ(SetCursor(nullptr), hand);
    // The record names a shown cursor by the numeric id IDC_HAND carries and a null cursor as
    // hidden.
    const std::vector<std::string> expected = {"SetCursor 32649", "SetCursor hidden"};
    EXPECT_EQ(Win32Test_Calls(), expected);
}

// A quit signal kills the process forked by a thread that shows a box (as SDL forks one) and
// leaves other forks alone; no box begins after it.
TEST(WindowSignal, QuitSignalKillsTheBoxProcessOnly) {
    Win32_InstallSignalHandlers();
    // Between Begin and End, a fork from this thread counts as the box process.
    ASSERT_TRUE(Win32_BeginBoxProcess());
    const pid_t box = fork();
    if (box == 0) {
        pause();
        _exit(0);
    }
    pid_t other = -1;
    // Forked on another thread, this child is not the box process and must survive the quit
    // signal.
    std::thread([&] {
        other = fork();
        if (other == 0) {
            pause();
            _exit(0);
        }
    }).join();
    ASSERT_GT(box, 0);
    ASSERT_GT(other, 0);
    raise(SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(box, &status, 0), box);
    // The box child must have been ended by SIGKILL, not by exiting from pause on its own.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    Win32_EndBoxProcess();
    // WNOHANG answering 0 means the other child is still running.
    EXPECT_EQ(waitpid(other, &status, WNOHANG), 0);
    kill(other, SIGKILL);
    waitpid(other, &status, 0);
    // After a quit signal no new box process may begin.
    EXPECT_FALSE(Win32_BeginBoxProcess());
}

TEST(WindowSignal, QuitSignalSetsFlagAndRestoresDefault) {
    Win32_InstallSignalHandlers();
    // The hint stops SDL from installing handlers of its own over the ones installed here.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS), "1");
    EXPECT_FALSE(Win32_QuitSignalled());
    const int quit_signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction now = {};
    for (int signal : quit_signals) {
        sigaction(signal, nullptr, &now);
        // All three quit signals are caught before any arrives.
        EXPECT_NE(now.sa_handler, SIG_DFL) << signal;
    }
    raise(SIGTERM);
    EXPECT_TRUE(Win32_QuitSignalled());
    // A second one, whichever, would end the process: the handlers are the default again.
    for (int signal : quit_signals) {
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
    }
    // SIGQUIT dumps core, as it is meant to.
    sigaction(SIGQUIT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    // Caught, neither ended by nor ignored (an ignored signal stays so in programs started later).
    sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_DFL);
    EXPECT_NE(now.sa_handler, SIG_IGN);
}

// Started with hangups ignored (nohup), the game outlives its terminal, even after a quit signal.
TEST(WindowSignal, IgnoredHangupStaysIgnored) {
    // Hangups are ignored before the handlers are installed, as a nohup start would leave them.
    signal(SIGHUP, SIG_IGN);
    Win32_InstallSignalHandlers();
    raise(SIGHUP);
    // The ignored SIGHUP neither sets the quit flag nor ends the process.
    EXPECT_FALSE(Win32_QuitSignalled());
    raise(SIGTERM);
    EXPECT_TRUE(Win32_QuitSignalled());
    struct sigaction now = {};
    sigaction(SIGHUP, nullptr, &now);
    // The quit signal reset SIGINT to the default but left SIGHUP ignored.
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
