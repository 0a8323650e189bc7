// Quit signals while a popup waits, in a real X window: zanthrun in developer mode on a private
// Xvfb display raises a question popup in its third Update, on the main thread or (with
// NON_BLOCKING_POPUPS) on a popup thread, while a worker keeps logging, locking and opening
// files. SDL shows the box in a process of its own, a child of the game. SIGINT or SIGTERM then
// ends the game as Quit does (Exit runs, the log is finished, exit code 0), the main thread's
// question answered No; after a SIGKILL no box process is left either.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/run_zanthrun.h"
#include "tests/fixtures/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond a run's few seconds, even on two loaded cores under a sanitizer.
constexpr auto kLimit = std::chrono::seconds(60);

// A process as /proc shows it; the start time tells it from a later one with the same pid.
struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    unsigned long long start = 0;
};

bool ReadProcess(pid_t pid, Process* out) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    const size_t name_end = stat.rfind(')');  // the name may hold blanks and parentheses
    if (name_end == std::string::npos) return false;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string skip;
    out->pid = pid;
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

struct Case {
    const char* name;
    bool popup_thread;  // NON_BLOCKING_POPUPS
    int signal;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class PopupSignalRunMT : public testing::TestWithParam<Case> {};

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
    XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";

    zntest::ZanthrunFolder game(ZN_ZANTHRUN, ZN_PROGRAM_GOOD);
    game.Put("prog.xml", zntest::ProgXml(c.popup_thread ? "NON_BLOCKING_POPUPS" : ""));
    game.Put(
        "developer.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
        "<node id=\"DEVELOPER\" developer_mode=\"1\" console=\"1\" logging=\"1\"/>\n</array>\n</root>\n");
    zntest::RunOptions options;
    options.script = "popup_at=3;busy_worker=1";
    options.env = {{"SDL_VIDEODRIVER", "x11"},
                   {"DISPLAY", server.Display()},
                   {"TSAN_OPTIONS", zntest::ChildTsanOptions(ZN_SIGNAL_TSAN_SUPPRESSIONS)}};
    options.capture_stderr = true;
    const pid_t pid = game.Spawn(options);
    ASSERT_GT(pid, 0);

    // The box waits once the popup is raised and the game has a child (it may start short-lived
    // ones of its own earlier); on the main thread the popup has not answered then (a box that
    // cannot show answers at once).
    Process self;
    ASSERT_TRUE(ReadProcess(pid, &self));
    const auto trace = [&] {
        std::ifstream in(game.Root() / "trace.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    WaitFor([&] {
        const std::string text = trace();
        if (!c.popup_thread && text.find("popup answer=") != std::string::npos) return true;
        return !Running(self) || (text.find("popup 3\n") != std::string::npos && !ChildrenOf(pid).empty());
    });
    bool hung = false;
    if (ChildrenOf(pid).empty()) {
        const zntest::RunResult run = game.WaitUntil(pid, Clock::now(), &hung);
        FAIL() << "no box process (SDL's X11 box needs the fonts of xfonts-base)\n"
               << run.TraceText() << run.err;
    }
    if (c.popup_thread) {
        EXPECT_TRUE(
            WaitFor([&] { return trace().find("popup answer=1") != std::string::npos; }));  // as before
    } else {
        EXPECT_EQ(trace().find("popup answer="), std::string::npos) << trace();
    }
    const std::vector<Process> boxes = ChildrenOf(pid);

    kill(pid, c.signal);
    const zntest::RunResult run = game.WaitUntil(pid, Clock::now() + kLimit, &hung);
    EXPECT_FALSE(hung) << "the game still ran " << kLimit.count() << " s after the signal\n" << run.err;
    if (c.signal == SIGKILL) {
        EXPECT_EQ(run.exit_code, 128 + SIGKILL);
    } else {
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(run.Traced("exit ")) << run.TraceText();  // Exit ran
        EXPECT_TRUE(Logged(run, "Shutdown successful. Closing console and logging.")) << run.err;
        // The main thread's question answered No; a popup thread's answered at once.
        EXPECT_TRUE(run.Traced(c.popup_thread ? "popup answer=1" : "popup answer=6")) << run.TraceText();
    }
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;

    for (const Process& box : boxes) {
        EXPECT_TRUE(WaitFor([&] { return !Running(box); }))
            << "box process " << box.pid << " outlived the game";
        if (Running(box)) kill(box.pid, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PopupSignalRunMT,
    testing::Values(Case{"MainThreadTerm", false, SIGTERM}, Case{"MainThreadInt", false, SIGINT},
                    Case{"MainThreadKill", false, SIGKILL}, Case{"PopupThreadTerm", true, SIGTERM},
                    Case{"PopupThreadKill", true, SIGKILL}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
