// zanthrun as a headless subprocess from a temporary game folder with a test program library.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exit_code = -100;
    std::string err;
    std::vector<std::string> trace;
    bool Traced(const std::string& prefix) const {
        for (const std::string& l : trace)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    int Index(const std::string& prefix) const {
        for (size_t i = 0; i < trace.size(); ++i)
            if (trace[i].rfind(prefix, 0) == 0) return (int)i;
        return -1;
    }
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GameFolder {
public:
    explicit GameFolder(const char* library) {
        char pattern[] = "/tmp/zn-boot-XXXXXX";
        root_ = mkdtemp(pattern);
        fs::create_directories(root_ / "game");
        fs::create_directories(root_ / "home");
        fs::copy_file(ZN_ZANTHRUN, root_ / "game" / "zanthrun");
        if (library) fs::copy_file(library, root_ / "game" / "prog.so");
    }
    ~GameFolder() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

    // Runs zanthrun; with signal_after_update it sends SIGTERM once the trace shows an update.
    RunResult Start(const std::string& script, std::vector<std::string> args = {},
              bool signal_after_update = false, const fs::path& cwd = {},
              const std::string& library_path = "") {
        pid_t pid = Spawn(script, std::move(args), cwd, library_path);
        if (signal_after_update) {
            WaitForTrace("update");
            kill(pid, SIGTERM);
        }
        return Wait(pid);
    }

    pid_t Spawn(const std::string& script, std::vector<std::string> args = {}, const fs::path& cwd = {},
                const std::string& library_path = "") {
        fs::path trace = root_ / "trace.txt", err = root_ / "stderr.txt";
        fs::remove(trace);
        pid_t pid = fork();
        if (pid == 0) {
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(98);
            FILE* e = freopen(err.c_str(), "w", stderr);
            (void)e;
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("HOME", (root_ / "home").c_str(), 1);
            setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
            setenv("ZN_TEST_TRACE", trace.c_str(), 1);
            setenv("ZN_TEST_SCRIPT", script.c_str(), 1);
            if (!library_path.empty()) setenv("LD_LIBRARY_PATH", library_path.c_str(), 1);
            std::string exe = (root_ / "game" / "zanthrun").string();
            std::vector<char*> argv = {exe.data()};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(99);
        }
        return pid;
    }

    // Polls the trace for up to 10 s.
    bool WaitForTrace(const std::string& text) {
        for (int i = 0; i < 2000; ++i) {
            if (ReadFile(root_ / "trace.txt").find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    RunResult Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        RunResult run;
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.err = ReadFile(root_ / "stderr.txt");
        std::istringstream lines(ReadFile(root_ / "trace.txt"));
        for (std::string l; std::getline(lines, l);) run.trace.push_back(l);
        return run;
    }

private:
    fs::path root_;
};

bool Before(const std::string& text, const std::string& a, const std::string& b) {
    size_t ia = text.find(a), ib = text.find(b);
    return ia != std::string::npos && ib != std::string::npos && ia < ib;
}

const char* const kFailure = "Failed to initialize the application.";

}  // namespace

TEST(BootRun, BindingOutcomesAndExitCodes) {
    {
        GameFolder game(nullptr);
        RunResult run = game.Start("");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find("Could not locate Program library file."), std::string::npos);
    }
    {
        GameFolder game(ZN_PROGRAM_1243);
        RunResult run = game.Start("quit_at=2");
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_NE(run.err.find("(1243 instead of 1244)"), std::string::npos);
        EXPECT_FALSE(run.Traced("init"));
    }
    struct Case {
        const char* library;
        const char* first;
    } failing[] = {
        {ZN_PROGRAM_FALSE, "couldn't be created"},
        {ZN_PROGRAM_NONE, "Interface not found"},
        {ZN_PROGRAM_NULL, "couldn't be created"},
    };
    for (const Case& c : failing) {
        GameFolder game(c.library);
        RunResult run = game.Start("quit_at=2");
        EXPECT_EQ(run.exit_code, 0) << c.library;
        EXPECT_TRUE(Before(run.err, c.first, kFailure)) << run.err;
        EXPECT_FALSE(run.Traced("init"));
    }
    {
        GameFolder game(ZN_PROGRAM_GETINTERFACE);
        RunResult run = game.Start("quit_at=2");
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_TRUE(run.Traced("init"));
    }
    {
        GameFolder game(ZN_PROGRAM_BOTH);
        RunResult run = game.Start("quit_at=2");
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_TRUE(run.Traced("bind ZN_GetProgramInterface"));
        EXPECT_FALSE(run.Traced("bind ZN_GetInterface"));
    }
}

// Only <executable folder>/prog.so is loaded, never one from the working folder or a
// library search path.
TEST(BootRun, ProgramLibraryElsewhereIsNeverLoaded) {
    GameFolder game(nullptr);
    fs::path other = game.root() / "other";
    fs::create_directories(other);
    fs::copy_file(ZN_PROGRAM_GOOD, other / "prog.so");
    RunResult run = game.Start("quit_at=2", {}, false, other, other.string());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(run.Traced("bind"));
}

TEST(BootRun, CallbacksComeInOrder) {
    GameFolder game(ZN_PROGRAM_GOOD);
    RunResult run = game.Start("quit_at=3", {"--level", "two words"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const int event18 = run.Index("event 18 engine=table");
    const int init = run.Index("init identity");
    ASSERT_GE(event18, 0);
    ASSERT_GT(init, event18);
    for (int i = 0; i < init; ++i) EXPECT_NE(run.trace[i].rfind("event 10", 0), 0u) << run.trace[i];
    EXPECT_TRUE(run.Traced("init command_line=\"--level \"two words\"\""));
    EXPECT_GT(run.Index("update"), init);
    EXPECT_GT(run.Index("render"), run.Index("update"));
    EXPECT_EQ(run.trace.back().rfind("exit", 0), 0u);
    int exits = 0;
    for (const std::string& l : run.trace) exits += l.rfind("exit", 0) == 0;
    EXPECT_EQ(exits, 1);
}

TEST(BootRun, SigtermEndsInOrder) {
    GameFolder game(ZN_PROGRAM_GOOD);
    RunResult run = game.Start("", {}, true);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.Traced("exit"));
}

// A worker still running program code at shutdown keeps the library loaded: the process ends
// normally instead of crashing in unmapped code.
TEST(BootRun, LongWorkerKeepsTheLibrary) {
    GameFolder game(ZN_PROGRAM_GOOD);
    RunResult run = game.Start("quit_at=2;threads=1;thread_ms=5000");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.Traced("exit workers_running=1"));
}

TEST(BootRun, ShortWorkersAreWaitedFor) {
    GameFolder game(ZN_PROGRAM_GOOD);
    RunResult run = game.Start("quit_at=2;threads=2;thread_ms=100");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.Traced("exit workers_running=0"));
}

// A second copy with the same id and window title finds the first, which is raised, and ends
// with exit code 0 before Init; with another title it runs on its own.
TEST(BootRun, SecondSingleInstanceCopyFindsTheFirst) {
    GameFolder first(ZN_PROGRAM_GOOD), second(ZN_PROGRAM_GOOD);
    const std::string id = "zn.single." + std::to_string(getpid());
    pid_t running = first.Spawn("single_instance=1;id=" + id + ";title=Single A");
    ASSERT_TRUE(first.WaitForTrace("update"));

    RunResult same = second.Start("single_instance=1;quit_at=2;id=" + id + ";title=Single A");
    EXPECT_EQ(same.exit_code, 0) << same.err;
    EXPECT_FALSE(same.Traced("init"));

    RunResult other = second.Start("single_instance=1;quit_at=2;id=" + id + ";title=Single B");
    EXPECT_EQ(other.exit_code, 0) << other.err;
    EXPECT_TRUE(other.Traced("init"));

    kill(running, SIGTERM);
    EXPECT_EQ(first.Wait(running).exit_code, 0);
}
