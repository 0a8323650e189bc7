// zanthrun as a headless subprocess from a temporary game folder with a test program library.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/run_zanthrun.h"

namespace fs = std::filesystem;

namespace {

using zntest::RunOptions;
using zntest::RunResult;

// zanthrun and a test program library (or none) in a temporary game folder.
class GameFolder : public zntest::ZanthrunFolder {
   public:
    explicit GameFolder(const char* library) : ZanthrunFolder(ZN_ZANTHRUN, library) {}

    // Runs zanthrun; with signal_after_update it sends SIGTERM once the trace shows an update.
    RunResult Start(const std::string& script, std::vector<std::string> args = {},
                    bool signal_after_update = false, const fs::path& cwd = {},
                    const std::string& library_path = "") {
        pid_t pid = Spawn(script, std::move(args), cwd, library_path);
        if (signal_after_update && pid > 0) {
            WaitForTrace("update");
            kill(pid, SIGTERM);
        }
        return Wait(pid);
    }

    pid_t Spawn(const std::string& script, std::vector<std::string> args = {}, const fs::path& cwd = {},
                const std::string& library_path = "") {
        RunOptions options;
        options.script = script;
        options.args = std::move(args);
        options.cwd = cwd.string();
        options.capture_stderr = true;
        if (!library_path.empty()) options.env.emplace_back("LD_LIBRARY_PATH", library_path);
        return ZanthrunFolder::Spawn(options);
    }
};

bool Before(const std::string& text, const std::string& a, const std::string& b) {
    size_t ia = text.find(a), ib = text.find(b);
    return ia != std::string::npos && ib != std::string::npos && ia < ib;
}

const char* const kFailure = "Failed to initialize the application.";

// The file binding tried, as the executable sees its own folder (links resolved).
std::string LibraryFile(const GameFolder& game) {
    return (fs::canonical(game.Game()) / "prog.so").string();
}

}  // namespace

TEST(BootRun, BindingOutcomesAndExitCodes) {
    {
        GameFolder game(nullptr);
        RunResult run = game.Start("");
        EXPECT_EQ(run.exit_code, 1);
        // Standard error names the file and the folder, before the box.
        EXPECT_TRUE(
            Before(run.err,
                   "Program library '" + LibraryFile(game) +
                       "' not found: it is looked for only in the folder of the executable file itself, '" +
                       fs::canonical(game.Game()).string() + "'",
                   "Could not locate Program library file."))
            << run.err;
        // There, but no library: the loader's own reason comes first.
        game.Put("prog.so", "not a library");
        run = game.Start("");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(Before(run.err, "LoadLibrary: " + LibraryFile(game), "' could not be loaded."))
            << run.err;
        EXPECT_TRUE(Before(run.err, "Program library '" + LibraryFile(game) + "' could not be loaded.",
                           "Could not locate Program library file."))
            << run.err;
    }
    {
        GameFolder game(ZN_PROGRAM_1243);
        RunResult run = game.Start("quit_at=2");
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_TRUE(Before(run.err,
                           "Program library '" + LibraryFile(game) +
                               "' filled its table with interface_version 1243; this engine's interface "
                               "version is 1244 (ZN_INTERFACE_VERSION). Rebuild the game against this "
                               "engine's include/ headers.\n",
                           "(1243 instead of 1244)"))
            << run.err;
        EXPECT_FALSE(run.Traced("init"));
    }
    struct Case {
        const char* library;
        const char* line;  // on standard error after the file's name, before the box
        const char* first;
    } failing[] = {
        {ZN_PROGRAM_FALSE,
         "was refused by its ZN_GetProgramInterface, which answered false. This engine's interface "
         "version is 1244 (ZN_INTERFACE_VERSION); a game built against other headers answers false.\n",
         "couldn't be created"},
        {ZN_PROGRAM_NONE, "exports neither ZN_GetProgramInterface nor ZN_GetInterface.",
         "Interface not found"},
        {ZN_PROGRAM_NULL, "was refused by its ZN_GetInterface, which answered null.", "couldn't be created"},
    };
    for (const Case& c : failing) {
        GameFolder game(c.library);
        RunResult run = game.Start("quit_at=2");
        EXPECT_EQ(run.exit_code, 0) << c.library;
        EXPECT_TRUE(Before(run.err, "Program library '" + LibraryFile(game) + "' " + c.line, c.first))
            << run.err;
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
    fs::path other = game.Root() / "other";
    fs::create_directories(other);
    fs::copy_file(ZN_PROGRAM_GOOD, other / "prog.so");
    RunResult run = game.Start("quit_at=2", {}, false, other, other.string());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(run.Traced("bind"));
}

// Started through a link, zanthrun looks for prog.so beside the file the link leads to, not
// beside the link: standard error names that folder.
TEST(BootRun, StartedThroughALinkLooksBesideTheLinkedFile) {
    GameFolder game(ZN_PROGRAM_GOOD);
    const fs::path real = game.Root() / "engine";
    fs::create_directories(real);
    fs::rename(game.Game() / "zanthrun", real / "zanthrun");
    fs::create_symlink(real / "zanthrun", game.Game() / "zanthrun");
    RunResult run = game.Start("quit_at=2");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(run.Traced("bind"));
    EXPECT_TRUE(
        Before(run.err,
               "Program library '" + (fs::canonical(real) / "prog.so").string() +
                   "' not found: it is looked for only in the folder of the executable file itself, '" +
                   fs::canonical(real).string() + "' (a link to the executable leads there).",
               "Could not locate Program library file."))
        << run.err;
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
    zntest::RunOptions options;
    options.script = "quit_at=2;threads=1;thread_ms=5000";
    options.capture_stderr = true;
    // The process ends with the worker still running on purpose; a leak check racing that
    // thread at exit says nothing about the engine.
    options.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    RunResult run = game.Run(options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.Traced("exit workers_running=1"));
}

// A thread that keeps logging, locking and opening files after shutdown gave up on it never
// brings the exit down: twenty runs at once all end with exit code 0 and no sanitizer report.
TEST(BootRun, ThreadOutlivingShutdownNeverCrashesTheExit) {
    constexpr int kRuns = 20;
    std::vector<std::unique_ptr<GameFolder>> games;
    std::vector<pid_t> pids;
    for (int i = 0; i < kRuns; ++i) {
        games.push_back(std::make_unique<GameFolder>(ZN_PROGRAM_GOOD));
        pids.push_back(games.back()->Spawn("quit_at=2;busy_worker=1"));
    }
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(i);
        RunResult run = games[i]->Wait(pids[i]);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(run.Traced("exit workers_running=0"));
        for (const char* report : {"Sanitizer", "runtime error", "LeakSanitizer"})
            EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
    }
}

// Threads the game started itself (a pthread and a std::thread, unknown to the engine) still
// run in its library when the process ends: the library stays mapped, so every run ends with
// exit code 0 instead of a crash in unmapped code.
TEST(BootRun, GameOwnThreadsNeverCrashTheExit) {
    constexpr int kRuns = 8;
    std::vector<std::unique_ptr<GameFolder>> games;
    std::vector<pid_t> pids;
    for (int i = 0; i < kRuns; ++i) {
        games.push_back(std::make_unique<GameFolder>(ZN_PROGRAM_GOOD));
        RunOptions options;
        options.script = "quit_at=2;own_threads=1";
        options.capture_stderr = true;
        // The threads are still running when the leak check would start; it says nothing here.
        options.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
        pids.push_back(games.back()->ZanthrunFolder::Spawn(options));
    }
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(i);
        RunResult run = games[i]->Wait(pids[i]);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(run.Traced("own threads running"));
        EXPECT_TRUE(run.Traced("exit"));
    }
}

// Manifests that do not load are never silent: one log line each, naming the file and the
// reason, and in developer mode the file's popup, once, whether prog.xml names the file before
// developer mode is known (APPLICATION) or after (the variant). A manifest that loads is not named.
TEST(BootRun, ManifestsThatDoNotLoadAreReported) {
    GameFolder game(ZN_PROGRAM_GOOD);
    game.Put("prog.xml",
             "<?xml version=\"1.0\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
             "<node id=\"APPLICATION\" manifest=\"broken.xml,good.xml,bom.xml\"/>\n</array>\n"
             "<array id=\"VARIANTS\">\n<node id=\"WINDOWS/LARGE\" manifest=\"gone.xml,broken.xml\"/>\n"
             "</array>\n</root>\n");
    game.Put(
        "developer.xml",
        "<?xml version=\"1.0\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
        "<node id=\"DEVELOPER\" developer_mode=\"1\" console=\"1\" logging=\"1\"/>\n</array>\n</root>\n");
    game.Put("broken.xml", "<root>\n<array>\n<node id=\"ui/back.png\" w=\"64\"/>\n</array>\n</root>\n");
    // There, but refused by the XML reader: its own reason, never "not found".
    game.Put("bom.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n</root>\n");
    game.Put(
        "good.xml",
        "<?xml version=\"1.0\"?>\n<root>\n<array>\n<node id=\"ui/back.png\" w=\"64\"/>\n</array>\n</root>\n");
    RunResult run = game.Start("quit_at=2");
    ASSERT_EQ(run.exit_code, 0) << run.err;

    const std::string broken =
        "DataManager: XML database needs to start with '?xml' tag, not 'root'. 'res://broken.xml' is "
        "invalid.";
    const std::string gone = "XML Array File 'res://gone.xml' not found!";
    const std::string bom =
        "First non-whitespace char in XML document needs to be '<'. First char in 'res://bom.xml' is #-17 "
        "'\xEF'. "
        "Note: UTF8 BOM is not supported.";
    auto count = [](const std::vector<std::string>& lines, const std::string& text) {
        int n = 0;
        for (const std::string& line : lines) n += line.find(text) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count(run.log, "Manifest 'res://broken.xml' not loaded: " + broken), 1) << run.TraceText();
    EXPECT_EQ(count(run.log, "Manifest 'res://gone.xml' not loaded: " + gone), 1);
    EXPECT_EQ(count(run.log, "Manifest 'res://bom.xml' not loaded: " + bom), 1);
    EXPECT_EQ(count(run.log, "'res://bom.xml' not found"), 0);
    EXPECT_EQ(count(run.log, "Manifest 'res://good.xml'"), 0);
    // Headless message boxes go to standard error, one block per box.
    std::vector<std::string> err_lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) err_lines.push_back(line);
    EXPECT_EQ(count(err_lines, broken), 1) << run.err;
    EXPECT_EQ(count(err_lines, gone), 1) << run.err;
    EXPECT_EQ(count(err_lines, bom), 1) << run.err;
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
    // Both copies run as one user: one private runtime folder (mkdtemp makes it 0700), which
    // the children inherit.
    char runtime[] = "/tmp/zn_run_XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    const char* old_runtime = getenv("XDG_RUNTIME_DIR");
    const bool had_runtime = old_runtime != nullptr;
    const std::string saved = had_runtime ? old_runtime : "";
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    pid_t running = first.Spawn("single_instance=1;id=" + id + ";title=Single A");
    ASSERT_TRUE(first.WaitForTrace("update"));

    // It says so, as exit code 0 does not.
    const std::string said = "Single instance: another instance of 'Single A' (program id '" + id +
                             "') is running; its window comes to the front and this one ends.\n";
    RunResult same = second.Start("single_instance=1;quit_at=2;id=" + id + ";title=Single A");
    EXPECT_EQ(same.exit_code, 0) << same.err;
    EXPECT_FALSE(same.Traced("init"));
    EXPECT_NE(same.err.find(said), std::string::npos) << same.err;

    RunResult other = second.Start("single_instance=1;quit_at=2;id=" + id + ";title=Single B");
    EXPECT_EQ(other.exit_code, 0) << other.err;
    EXPECT_TRUE(other.Traced("init"));
    EXPECT_EQ(other.err.find("Single instance:"), std::string::npos) << other.err;

    kill(running, SIGTERM);
    EXPECT_EQ(first.Wait(running).exit_code, 0);
    if (had_runtime)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime);
}
