// Developer popups and message boxes (scripted boxes through the win32 test controls).
#include <gmock/gmock.h>
#include <signal.h>

#include "log_fixture.h"
#include "sys/win32/win32_window.h"

namespace {

using namespace logtest;

// Each test starts with the log open to a file and a developer program bound. StartCore then marks
// the core as started with that program, which changes the captions and the box owners.
class Popups : public Runtime {
   protected:
    void SetUp() override {
        Runtime::SetUp();
        OpenLog();
        BindDeveloperProgram();
    }
    void StartCore() {
        zn_core.program = &program_;
        zn_core.core_started = 1;
    }
    static std::vector<Win32TestMessageBox> Boxes() { return Win32Test_MessageBoxes(); }
};
class PopupsMT : public Popups {};
// googletest runs suites whose names end in DeathTest before the others.
class PopupsDeathTest : public Popups {};

TEST_F(Popups, FilteredPopupsLeaveNoTrace) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"threshold above kind", [] { zn_core.log_threshold = 2; }},
        {"no program", [] { zn_core.bound_program = nullptr; }},
        {"developer mode off", [] { zn_core.developer_mode = 0; }},
    };
    // At each turn the program is bound again and the threshold set to 0, so only one condition
    // filters at a time. Each filtered popup returns 0, adds no log line and shows no box.
    StartCore();
    for (const Case& c : cases) {
        BindDeveloperProgram();
        zn_core.log_threshold = 0;
        c.arrange();
        int lines = zn_console.lines.count;
        EXPECT_EQ(ZN_Popup(1, "filtered %s", c.what), 0) << c.what;
        EXPECT_EQ(zn_console.lines.count, lines) << c.what;
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Popups, DeveloperFlagActsBeforeTheProgramSeesItsModeAndBeforeStart) {
    // The program's own developer_mode is still 0, but the core flag lets the popup act. Before
    // start the caption is the runtime's own and the line carries no "[POPUP]" prefix.
    ASSERT_EQ(program_.parameters.developer_mode, 0);
    EXPECT_EQ(ZN_Popup(1, "No build variant found for current platform id '%s'.", "WINDOWS"), 4);
    std::vector<Win32TestMessageBox> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "ZANTH Warning");
    EXPECT_EQ(boxes[0].text, "No build variant found for current platform id 'WINDOWS'.");
    for (const std::string& line : Lines()) {
        EXPECT_EQ(line.find("[POPUP]"), std::string::npos) << line;
    }
}

TEST_F(Popups, CaptionsFollowTitleAndKind) {
    StartCore();
    struct Case {
        int kind;
        const char* caption;
        UINT type;
    };
    const Case cases[] = {
        {1, "Game Warning", MB_OKCANCEL | MB_ICONEXCLAMATION},
        {2, "Game Error", MB_OKCANCEL | MB_ICONEXCLAMATION},
        {3, "Game Error", MB_YESNOCANCEL | MB_ICONEXCLAMATION},
        {0, "Game", MB_OK},
        {4, "Game", MB_OK},
    };
    for (const Case& c : cases) {
        ZNI_MessageBox(c.kind, "t");
        Win32TestMessageBox box = Boxes().back();
        EXPECT_EQ(box.caption, c.caption) << c.kind;
        EXPECT_EQ(box.type, c.type) << c.kind;
    }
    // The title is filled with no terminator, yet the caption takes only 128 of its characters,
    // and the 'V' version text does not appear. Once core_started is cleared, the caption falls
    // back to the runtime's name even with a program bound.
    memset(program_.title, 'T', sizeof program_.title);
    memset(program_.version, 'V', sizeof program_.version);
    ZNI_MessageBox(1, "t");
    EXPECT_EQ(Boxes().back().caption, std::string(128, 'T') + " Warning");
    zn_core.core_started = 0;
    ZNI_MessageBox(0, "t");
    EXPECT_EQ(Boxes().back().caption, "ZANTH");
}

TEST_F(Popups, AnswersAndOwners) {
    struct Case {
        int kind;
        int scripted;
        int answer;
    };
    // 0: a box that a quit signal closed goes on as OK, or No to a question.
    const Case cases[] = {{1, IDOK, 4}, {2, IDOK, 4}, {3, IDYES, 5}, {3, IDNO, 6}, {0, IDOK, 1},
                          {7, IDOK, 1}, {1, 0, 4},    {2, 0, 4},     {3, 0, 6},    {0, 0, 1}};
    for (const Case& c : cases) {
        Win32Test_ScriptMessageBoxAnswer(c.scripted);
        EXPECT_EQ(ZNI_MessageBox(c.kind, "q"), c.answer) << c.kind;
    }
    for (const Win32TestMessageBox& box : Boxes()) {
        EXPECT_EQ(box.owner, GetDesktopWindow());  // no program yet
    }
    // Any non-null value serves here, since only the recorded owner is compared. The program's
    // window owns the box only when the game is windowed; a full-screen game gets the desktop.
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    zn_core.window = window;
    StartCore();
    program_.parameters.windowed = 1;
    ZNI_MessageBox(0, "w");
    EXPECT_EQ(Boxes().back().owner, window);
    program_.parameters.windowed = 0;
    ZNI_MessageBox(0, "f");
    EXPECT_EQ(Boxes().back().owner, GetDesktopWindow());
}

TEST_F(Popups, EachTextPopsUpOnceAndIsLoggedOnce) {
    StartCore();
    EXPECT_EQ(ZN_Popup(2, "broken %d", 7), 4);
    // A second popup with the same text returns 1 with no box and no new line.
    // CoreTest_ResetPopups clears that memory. The 8-character "[POPUP] " prefix pushes the
    // 4095-character text 8 characters past the cut.
    EXPECT_EQ(ZN_Popup(2, "broken %d", 7), 1);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(CountLines("[POPUP] broken 7"), 1);
    EXPECT_EQ(zn_console.lines.data[zn_console.lines.count - 1].level, 2);
    CoreTest_ResetPopups();
    EXPECT_EQ(ZN_Popup(2, "broken %d", 7), 4);
    EXPECT_EQ(Boxes().size(), 2u);
    // The popup line is cut like every log line.
    std::string longest(4095, 'x');
    ZN_Popup(1, "%s", longest.c_str());
    EXPECT_EQ(std::string(zn_console.lines.data[zn_console.lines.count - 1].text),
              "[POPUP] " + longest.substr(8));
}

TEST_F(Popups, HeadlessBoxesAnswerTheFirstButtonThatIsNotCancel) {
    Win32Test_CaptureMessageBoxes(false);
    testing::internal::CaptureStderr();
    // With capture off, the box is printed to standard error. A question answers Yes (5) and an
    // error answers OK (4). Before start the caption is the runtime's own.
    EXPECT_EQ(ZNI_MessageBox(3, "question?"), 5);
    EXPECT_EQ(ZNI_MessageBox(2, "error!"), 4);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ZANTH Error: question?"), std::string::npos) << err;
    EXPECT_NE(err.find("answer: OK"), std::string::npos) << err;
}

// As in a window: after a quit signal a question goes on as No and a warning as OK.
TEST_F(Popups, HeadlessBoxesAfterAQuitSignalAnswerAsInAWindow) {
    Win32Test_CaptureMessageBoxes(false);
    // SIGTERM through the installed handlers counts as a quit signal, so the boxes answer at once
    // with No (6) and OK (4).
    Win32_InstallSignalHandlers();
    raise(SIGTERM);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZNI_MessageBox(3, "question?"), 6);
    EXPECT_EQ(ZNI_MessageBox(1, "warning!"), 4);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ZANTH Error: question?"), std::string::npos) << err;
    EXPECT_NE(err.find("answer: none (quit signal)"), std::string::npos) << err;
}

TEST_F(Popups, PopupUnderPrintIsQueuedUntilFrameEnd) {
    StartCore();
    ZNI_LockNamedLock(ZN_LOCK_PRINT);
    // With the print lock held, the popup returns 4 at once and its box is queued. The first
    // ShowQueuedPopups shows it, and the second finds the queue empty.
    EXPECT_EQ(ZN_Popup(1, "while drawing"), 4);
    ZNI_UnlockNamedLock(ZN_LOCK_PRINT);
    EXPECT_TRUE(Boxes().empty());
    ShowQueuedPopups();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "while drawing");
    ShowQueuedPopups();
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(Popups, PopupFromTheFileLayerKeepsTheLoggedLineIntact) {
    StartCore();
    // The hook pops up while the trigger line is being written. The trigger line is still written
    // whole, the popup line comes after it, and the box waits for ShowQueuedPopups.
    OnWrite() = [](const std::string& text) {
        if (text.find("trigger") != std::string::npos) {
            ZN_Popup(1, "from the file layer");
        }
    };
    ZN_Log("trigger line %d", 1);
    OnWrite() = nullptr;
    EXPECT_EQ(CountLines("trigger line 1"), 1);
    EXPECT_EQ(CountLines("[POPUP] from the file layer"), 1);
    const std::string file = LogFile();
    EXPECT_NE(file.find("] trigger line 1\n"), std::string::npos) << file;
    EXPECT_NE(file.find("] [POPUP] from the file layer\n"), std::string::npos) << file;
    ShowQueuedPopups();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "from the file layer");
}

// The answer is stored through the atomic so the main thread can read it once the worker has
// ended.
void WorkerPopup(void* answer) {
    *static_cast<std::atomic<int>*>(answer) = ZN_Popup(1, "from a worker");
}

TEST_F(PopupsMT, WorkerGetsFourAtOnceAndTheBoxWaitsForFrameEnd) {
    StartCore();
    std::atomic<int> answer{-1};
    ASSERT_NE(ZN_CreateThread("Worker", WorkerPopup, &answer, 0), nullptr);
    WaitUntil([&] { return ZNI_GetLiveThreadCount() == 0; });
    EXPECT_EQ(answer.load(), 4);
    EXPECT_TRUE(Boxes().empty());
    ShowQueuedPopups();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "from a worker");
    EXPECT_EQ(CountLines("[POPUP] from a worker"), 1);
}

TEST_F(PopupsMT, NonBlockingPopupsShowOnAPopupThread) {
    StartCore();
    char features[] = "AUTOSCALE,NON_BLOCKING_POPUPS";
    zn_core.features = features;
    // With NON_BLOCKING_POPUPS in the features, the popup returns 1 at once, and a popup thread
    // shows the box with the desktop as owner. The test waits for that thread as for any live
    // thread. The pointer is cleared because it points into this test's stack array.
    EXPECT_EQ(ZN_Popup(2, "later"), 1);
    WaitUntil([&] { return ZNI_GetLiveThreadCount() == 0; });
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].owner, GetDesktopWindow());
    EXPECT_EQ(Boxes()[0].caption, "Game Error");
    zn_core.features = nullptr;
}

// Marks whether exit-time destructors ran in a dying child process.
struct DestructorMarker {
    // The marker is armed only inside the dying child, so the parent's normal exit prints nothing.
    bool armed = false;
    ~DestructorMarker() {
        if (armed) {
            fputs("static destructor ran\n", stderr);
        }
    }
};
DestructorMarker marker;

// The log file's writes, shown on the dying child's standard error.
void EchoLogWrites() {
    // Copying the log's writes to standard error lets the exit matchers read the log's lines.
    OnWrite() = [](const std::string& text) { fputs(text.c_str(), stderr); };
}

// The log's last line says why the game ends, with the popup's text on one line.
TEST_F(PopupsDeathTest, CancelOnTheMainThreadExitsThroughTheRuntime) {
    // The threadsafe style re-runs the test binary for the child. The expected output shows exit
    // code 255 going through exit-time destructors, and the popup's newlines flattened: the inner
    // one becomes a space and the trailing one is dropped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            marker.armed = true;
            EchoLogWrites();
            Win32Test_ScriptMessageBoxAnswer(IDCANCEL);
            ZN_Popup(2, "cancel me\nnow\n");
        },
        testing::ExitedWithCode(255),
        testing::AllOf(
            testing::HasSubstr("static destructor ran"),
            testing::HasSubstr("Popup cancelled: the game ends with exit code 255. The popup said: "
                               "\"cancel me now\"\n")));
}

// A thread of the program's own may still call the engine: the destructors would free what it
// uses, so the process ends at once.
TEST_F(PopupsDeathTest, CancelOnTheMainThreadWhileAThreadRunsEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            marker.armed = true;
            ZNI_RecordMainThread();
            std::thread([] {
                for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }).detach();
            Win32Test_ScriptMessageBoxAnswer(IDCANCEL);
            ZN_Popup(2, "cancel me");
        },
        testing::ExitedWithCode(255), testing::Not(testing::HasSubstr("static destructor ran")));
}

// Threads that keep logging through the exit add no line after the one that says why it ends.
TEST_F(PopupsDeathTest, CancelLineStaysTheLogsLastWhileThreadsLog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EchoLogWrites();
            ZNI_RecordMainThread();
            static std::atomic<int> started{0};
            for (int i = 0; i < 4; ++i) {
                std::thread([] {
                    ++started;
                    for (;;) ZN_Log("busy line");
                }).detach();
            }
            while (started.load() < 4) std::this_thread::yield();
            Win32Test_ScriptMessageBoxAnswer(IDCANCEL);
            ZN_Popup(2, "cancel me");
        },
        testing::ExitedWithCode(255), testing::EndsWith("The popup said: \"cancel me\"\n"));
}

TEST_F(PopupsDeathTest, CancelOnThePopupThreadEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            marker.armed = true;
            EchoLogWrites();
            StartCore();
            static char features[] = "NON_BLOCKING_POPUPS";
            zn_core.variant_features = features;
            Win32Test_ScriptMessageBoxAnswer(IDCANCEL);
            ZN_Popup(3, "cancel me later");
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        testing::ExitedWithCode(255),
        testing::AllOf(testing::Not(testing::HasSubstr("static destructor ran")),
                       testing::HasSubstr("The popup said: \"cancel me later\"")));
}

// Cancel on a popup thread while the main thread draws the console: the console is the main
// thread's, and the thread sanitizer sees whatever the cancel writes of it.
TEST_F(PopupsMT, CancelOnThePopupThreadLeavesTheConsoleToTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EchoLogWrites();
            StartCore();
            static char features[] = "NON_BLOCKING_POPUPS";
            zn_core.variant_features = features;
            Win32Test_ScriptMessageBoxAnswer(IDCANCEL);
            ZN_Popup(3, "cancel me while drawing");
            for (;;) zn_console.Draw(640, 480);
        },
        testing::ExitedWithCode(255), testing::HasSubstr("The popup said: \"cancel me while drawing\""));
}

}  // namespace
