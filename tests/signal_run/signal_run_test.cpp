// Quit signals and killed boxes while a popup or a dialog waits, in a real X window: zanthrun in
// developer mode on a private Xvfb display.
// - A question popup in the third Update, on the main thread or (with NON_BLOCKING_POPUPS) on a
//   popup thread, while a worker keeps logging, locking and opening files; SDL shows the box in a
//   process of its own, a child of the game. SIGINT, SIGTERM or SIGHUP then ends the game as Quit
//   does (Exit runs, the log is finished, exit code 0), the main thread's question answered No;
//   after a SIGKILL no box process is left either.
// - The same box with its X connection cut, as xkill or a window manager's force-close does: the
//   box answers as closed by its close button, Cancel, and the game ends with 255 and its log line;
//   in the stand-in, each set of buttons answers as its close button.
// - A zenity dialog (edit value, open file) opened at Init: a quit signal closes it (the dialog
//   answers cancelled) and the game ends as Quit does; after a SIGKILL no dialog is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sys/win32/win32_base.h"
#include "sys/win32/win32_window.h"
#include "sys/win32/win32_window_testctl.h"
#include "tests/fixtures/run_zanthrun.h"
#include "tests/fixtures/xvfb_server.h"
#include "tests/signal_run/x_clients.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond a run's few seconds, even on two loaded cores under a sanitizer.
constexpr auto kLimit = std::chrono::seconds(60);

// The test program's title, and so the caption of its question boxes.
constexpr char kQuestionCaption[] = "Zanth Test Program Error";

// A process as /proc shows it; the start time tells it from a later one with the same pid.
struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;
    char state = '?';
    unsigned long long start = 0;
};

bool ReadProcess(pid_t pid, Process* out) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    const size_t name_start = stat.find('(');
    const size_t name_end = stat.rfind(')');  // the name may hold blanks and parentheses
    if (name_start == std::string::npos || name_end == std::string::npos) return false;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string skip;
    out->pid = pid;
    out->name = stat.substr(name_start + 1, name_end - name_start - 1);
    fields >> out->state >> out->parent;
    for (int field = 5; field < 22; ++field) fields >> skip;  // to field 22, the start time
    fields >> out->start;
    return static_cast<bool>(fields);
}

std::vector<Process> ChildrenOf(pid_t parent) {
    std::vector<Process> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        Process process;
        if (ReadProcess(std::stoi(name), &process) && process.parent == parent) children.push_back(process);
    }
    return children;
}

// Still running: the same process, and not a zombie (a reaper that never reaps keeps those).
bool Running(const Process& process) {
    Process now;
    return ReadProcess(process.pid, &now) && now.start == process.start && now.state != 'Z' &&
           now.state != 'X';
}

template <typename Test>
bool WaitFor(Test test, Clock::duration limit = kLimit) {
    for (const auto deadline = Clock::now() + limit; !test();
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        if (Clock::now() >= deadline) return false;
    return true;
}

bool Logged(const zntest::RunResult& run, const std::string& text) {
    for (const std::string& line : run.log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string ReadTrace(const zntest::ZanthrunFolder& game) {
    std::ifstream in(game.Root() / "trace.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The viewable top-level window named name, or 0.
unsigned long WindowNamed(const XvfbServer& server, const std::string& name) {
    for (const XTopWindow& window : XTopWindows(server.Display()))
        if (window.name == name) return window.id;
    return 0;
}

// A run that ended as Quit ends it: Exit ran and the log is finished.
void ExpectEndedAsQuit(const zntest::RunResult& run) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.Traced("exit ")) << run.TraceText();
    EXPECT_TRUE(Logged(run, "Shutdown successful. Closing console and logging.")) << run.err;
}

void ExpectNoSanitizerReport(const zntest::RunResult& run) {
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
}

void ExpectGone(const std::vector<Process>& processes, const char* what) {
    for (const Process& process : processes) {
        EXPECT_TRUE(WaitFor([&] { return !Running(process); }))
            << what << " process " << process.pid << " (" << process.name << ") outlived the game";
        if (Running(process)) kill(process.pid, SIGKILL);
    }
}

struct Case {
    const char* name;
    bool popup_thread;  // NON_BLOCKING_POPUPS
    int signal;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

template <typename Param>
std::string CaseName(const testing::TestParamInfo<Param>& info) {
    return info.param.name;
}

// A test game in developer mode, in a window on a private Xvfb display of its own.
template <typename Param>
class WindowGameTest : public testing::TestWithParam<Param> {
   protected:
    // Starts the game with the test program running script; after the test's skips.
    void Start(bool popup_thread, const std::string& script) {
        // Where the tests run with hangups ignored (nohup), the game would keep ignoring them.
        signal(SIGHUP, SIG_DFL);
        server = std::make_unique<XvfbServer>();
        ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
        game.Put("prog.xml", zntest::ProgXml(popup_thread ? "NON_BLOCKING_POPUPS" : ""));
        game.Put(
            "developer.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
            "<node id=\"DEVELOPER\" developer_mode=\"1\" console=\"1\" logging=\"1\"/>\n</array>\n</root>\n");
        zntest::RunOptions options;
        options.script = script;
        options.env = {{"SDL_VIDEODRIVER", "x11"},
                       {"DISPLAY", server->Display()},
                       {"TSAN_OPTIONS", zntest::ChildTsanOptions(ZN_SIGNAL_TSAN_SUPPRESSIONS)}};
        options.capture_stderr = true;
        pid = game.Spawn(options);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(ReadProcess(pid, &self));
    }

    // Waits for the game to end; one that still runs after kLimit fails the test and is killed.
    zntest::RunResult AwaitEnd(const char* after) const {
        bool hung = false;
        zntest::RunResult run = game.WaitUntil(pid, Clock::now() + kLimit, &hung);
        EXPECT_FALSE(hung) << "the game still ran " << kLimit.count() << " s after " << after << "\n"
                           << run.err;
        return run;
    }

    // Sends the signal and waits: SIGKILL ends the game at once, a quit signal as Quit does.
    zntest::RunResult SignalAndAwaitEnd(int signal) const {
        kill(pid, signal);
        zntest::RunResult run = AwaitEnd("the signal");
        if (signal == SIGKILL) {
            EXPECT_EQ(run.exit_code, 128 + SIGKILL);
        } else {
            ExpectEndedAsQuit(run);
        }
        return run;
    }

    // Kills a game that never got where the test waited for it, and tells what it left.
    std::string StopAndTell() const {
        bool hung = false;
        const zntest::RunResult run = game.WaitUntil(pid, Clock::now(), &hung);
        return run.TraceText() + run.err;
    }

    std::unique_ptr<XvfbServer> server;  // declared first: it outlives the game
    zntest::ZanthrunFolder game{ZN_ZANTHRUN, ZN_PROGRAM_GOOD};
    pid_t pid = -1;
    Process self;
};

class PopupSignalRunMT : public WindowGameTest<Case> {};
class PopupKilledRunMT : public WindowGameTest<Case> {};

struct DialogCase {
    const char* name;
    const char* extension;  // the test program's extension verb: NAME:ARGUMENT
    int signal;
};

void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogSignalRunMT : public WindowGameTest<DialogCase> {};

}  // namespace

TEST_P(PopupSignalRunMT, QuitSignalClosesTheWaitingPopupAndNoBoxProcessOutlivesTheGame) {
    const Case& c = GetParam();
    if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds a signal back while its thread blocks in a call it does not count as
    // blocking, such as SDL's waitpid for the box, so the handler would run only after the box.
    if (!c.popup_thread && c.signal != SIGKILL)
        GTEST_SKIP() << "the signal would wait for the box under ThreadSanitizer";
#endif
    ASSERT_NO_FATAL_FAILURE(Start(c.popup_thread, "popup_at=3;busy_worker=1"));

    // The box waits once the popup is raised and the game has a child (it may start short-lived
    // ones of its own earlier); on the main thread the popup has not answered then (a box that
    // cannot show answers at once).
    WaitFor([&] {
        const std::string text = ReadTrace(game);
        if (!c.popup_thread && text.find("popup answer=") != std::string::npos) return true;
        return !Running(self) || (text.find("popup 3\n") != std::string::npos && !ChildrenOf(pid).empty());
    });
    if (ChildrenOf(pid).empty())
        FAIL() << "no box process (SDL's X11 box needs the fonts of xfonts-base)\n" << StopAndTell();
    if (c.popup_thread) {
        EXPECT_TRUE(WaitFor(
            [&] { return ReadTrace(game).find("popup answer=1") != std::string::npos; }));  // as before
    } else {
        EXPECT_EQ(ReadTrace(game).find("popup answer="), std::string::npos) << ReadTrace(game);
    }
    const std::vector<Process> boxes = ChildrenOf(pid);

    const zntest::RunResult run = SignalAndAwaitEnd(c.signal);
    // The main thread's question answered No; a popup thread's answered at once.
    if (c.signal != SIGKILL) {
        EXPECT_TRUE(run.Traced(c.popup_thread ? "popup answer=1" : "popup answer=6")) << run.TraceText();
    }
    ExpectNoSanitizerReport(run);
    ExpectGone(boxes, "box");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PopupSignalRunMT,
    testing::Values(Case{"MainThreadTerm", false, SIGTERM}, Case{"MainThreadInt", false, SIGINT},
                    Case{"MainThreadHup", false, SIGHUP}, Case{"MainThreadKill", false, SIGKILL},
                    Case{"PopupThreadTerm", true, SIGTERM}, Case{"PopupThreadHup", true, SIGHUP},
                    Case{"PopupThreadKill", true, SIGKILL}),
    CaseName<Case>);

// The box's X connection cut, as xkill does it: the forked box process must end at once, without
// the game's exit-time work (which waits for threads that exist only in the game), and the box
// answers as its close button does: a question or a warning as Cancel.
TEST_P(PopupKilledRunMT, BoxWhoseConnectionIsCutAnswersCancelAndNeverFreezesTheGame) {
    const Case& c = GetParam();
    if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_NO_FATAL_FAILURE(Start(c.popup_thread, "popup_at=3;busy_worker=1"));
    unsigned long box = 0;
    WaitFor([&] { return !Running(self) || (box = WindowNamed(*server, kQuestionCaption)) != 0; });
    if (!box) FAIL() << "no box window\n" << StopAndTell();
    const std::vector<Process> boxes = ChildrenOf(pid);
    ASSERT_TRUE(XKillClientOf(server->Display(), box));

    const zntest::RunResult run = AwaitEnd("its box was killed");
    EXPECT_EQ(run.exit_code, 255) << run.err;
    ASSERT_FALSE(run.log.empty());
    EXPECT_NE(run.log.back().find(
                  "Popup cancelled: the game ends with exit code 255. The popup said: \"Popup of update 3\""),
              std::string::npos)
        << run.log.back();
    EXPECT_FALSE(run.Traced("exit ")) << run.TraceText();
    ExpectNoSanitizerReport(run);
    ExpectGone(boxes, "box");
}

INSTANTIATE_TEST_SUITE_P(Kills, PopupKilledRunMT,
                         testing::Values(Case{"MainThread", false, 0}, Case{"PopupThread", true, 0}),
                         CaseName<Case>);

LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(window, message, wparam, lparam);
}

// The same in the stand-in, for each set of buttons: a box whose X connection is cut answers as
// its close button does, Cancel, or OK when it has OK alone. Without an owner SDL would show the
// box again with zenity once its own failed; it does not.
TEST(KilledBoxMT, AnswersAsItsCloseButtonDoes) {
    if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", server.Display().c_str(), 1);
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = "KilledBox";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    HWND window = CreateWindowEx(0, "KilledBox", "Game", 0xCA0000, CW_USEDEFAULT, CW_USEDEFAULT, 320, 240,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    struct BoxCase {
        bool owned;
        UINT type;
        int answer;
    };
    const BoxCase cases[] = {
        {true, MB_OK, IDOK},
        {true, MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL},
        {true, MB_YESNOCANCEL | MB_ICONEXCLAMATION, IDCANCEL},
        {false, MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL},
    };
    for (const BoxCase& c : cases) {
        const std::string caption = "Box " + std::to_string(&c - cases);
        SCOPED_TRACE(caption);
        // The box waits on this thread: SDL keeps an error text per thread and frees it only for
        // threads of its own. Another cuts the box's connection once it shows.
        std::atomic<bool> answered{false};
        unsigned long box = 0;
        std::thread killer([&] {
            // No X call of this process while the box process is forked: it would inherit Xlib's lock.
            WaitFor([&] { return answered.load() || !ChildrenOf(getpid()).empty(); });
            WaitFor([&] { return answered.load() || (box = WindowNamed(server, caption)) != 0; });
            if (box) XKillClientOf(server.Display(), box);
            if (!WaitFor([&] { return answered.load(); }))
                for (const Process& child : ChildrenOf(getpid())) kill(child.pid, SIGKILL);
        });
        const int answer = MessageBox(c.owned ? window : GetDesktopWindow(), "text", caption.c_str(), c.type);
        answered = true;
        killer.join();
        EXPECT_NE(box, 0u) << "no box window";
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(WindowNamed(server, caption), 0u) << "shown again";
    }
    DestroyWindow(window);
    // SDL's connection closes before its server goes.
    Win32Test_UseRecordingBackend();
}

// The dialog program, zenity, waits at Init for an answer. A quit signal closes it, its call
// answers null (cancelled) and the game ends as Quit does; after a SIGKILL of the game the dialog
// dies with it.
TEST_P(DialogSignalRunMT, QuitSignalClosesTheDialogAndNoDialogOutlivesTheGame) {
    const DialogCase& c = GetParam();
    if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (access("/usr/bin/zenity", X_OK) != 0) GTEST_SKIP() << "zenity is not installed";
#if defined(__SANITIZE_THREAD__)
    // As for a box on the main thread: ThreadSanitizer holds the handler back while the main
    // thread blocks reading the dialog's answer, so it would run only after the dialog.
    if (c.signal != SIGKILL) GTEST_SKIP() << "the signal would wait for the dialog under ThreadSanitizer";
#endif
    ASSERT_NO_FATAL_FAILURE(Start(false, std::string("extension=") + c.extension));

    // Up once zenity shows its window.
    std::vector<Process> dialogs;
    const auto shown = [&] {
        dialogs.clear();
        for (const Process& child : ChildrenOf(pid))
            if (child.name == "zenity") dialogs.push_back(child);
        for (const XTopWindow& window : XTopWindows(server->Display()))
            for (const Process& dialog : dialogs)
                if (window.pid == dialog.pid) return true;
        return false;
    };
    WaitFor([&] { return !Running(self) || shown(); });
    if (!shown()) FAIL() << "no dialog window\n" << StopAndTell();

    const zntest::RunResult run = SignalAndAwaitEnd(c.signal);
    if (c.signal != SIGKILL) {
        const int answer = run.Index("extension ");
        ASSERT_GE(answer, 0) << run.TraceText();
        EXPECT_NE(run.trace[static_cast<size_t>(answer)].find(" answer=(null)"), std::string::npos)
            << run.TraceText();
    }
    ExpectNoSanitizerReport(run);
    ExpectGone(dialogs, "dialog");
}

INSTANTIATE_TEST_SUITE_P(Signals, DialogSignalRunMT,
                         testing::Values(DialogCase{"EditValueTerm", "EditValue:abc", SIGTERM},
                                         DialogCase{"EditValueHup", "EditValue:abc", SIGHUP},
                                         DialogCase{"EditValueKill", "EditValue:abc", SIGKILL},
                                         DialogCase{"OpenFileTerm", "OpenFileDialog:", SIGTERM},
                                         DialogCase{"OpenFileKill", "OpenFileDialog:", SIGKILL}),
                         CaseName<DialogCase>);
