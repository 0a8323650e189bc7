// The exit while threads keep calling the engine: the test program starts threads of one kind
// that loop forever over a log line, a named lock, a file open and loading and releasing a
// bitmap, a sound and a font, then quits. Each run must end with exit code 0, the log's
// shutdown line, no sanitizer report and no hang. The runs of a kind start together, half with
// reference counting on; there are 20 of them in a plain build, 4 under AddressSanitizer and 3
// under ThreadSanitizer (ZN_EXIT_RUNS overrides the count).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/font_files.h"
#include "tests/fixtures/image_writers.h"
#include "tests/fixtures/run_zanthrun.h"
#include "tests/fixtures/sound_files.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kDefaultRuns = 3;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultRuns = 4;
#else
constexpr int kDefaultRuns = 20;
#endif

constexpr int kThreads = 2;  // the test program's default count, each with files of its own

// Far beyond a run's few seconds, even on two loaded cores under a sanitizer: past it the run hangs.
constexpr auto kRunLimit = std::chrono::seconds(90);

int Runs() {
    const char* runs = std::getenv("ZN_EXIT_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : kDefaultRuns;
}

zntest::images::Bytes SmallPng() {
    zntest::images::PngSpec spec;
    spec.width = 8;
    spec.height = 8;
    spec.samples.assign(8 * 8 * 4, 200);
    return zntest::images::EncodePng(spec);
}

// The thread stage's options for the child, with the GL driver's own reports suppressed.
std::string TsanOptions() {
    const char* stage = std::getenv("TSAN_OPTIONS");
    std::string options = stage ? stage : "";
    if (!options.empty()) options += ":";
    return options + "suppressions=" ZN_SHUTDOWN_TSAN_SUPPRESSIONS;
}

// Waits for the child until the limit; a child still running then is killed and reported.
zntest::RunResult WaitWithin(const zntest::ZanthrunFolder& game, pid_t pid,
                             std::chrono::steady_clock::time_point deadline, bool* hung) {
    *hung = false;
    while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != 0) {
            // Collected here: hand the folder's reader a status it can read again.
            zntest::RunResult run = game.Wait(-1);
            run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *hung = pid > 0;
    if (pid > 0) kill(pid, SIGKILL);
    return game.Wait(pid);
}

bool Logged(const zntest::RunResult& run, const std::string& text) {
    for (const std::string& line : run.log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class ShutdownRunMT : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(ShutdownRunMT, ThreadsCallingTheEngineNeverBringTheExitDown) {
    const std::string kind = GetParam();
    const int runs = Runs();
    std::vector<std::unique_ptr<zntest::ZanthrunFolder>> games;
    std::vector<pid_t> pids;
    for (int i = 0; i < runs; ++i) {
        auto game = std::make_unique<zntest::ZanthrunFolder>(ZN_ZANTHRUN, ZN_PROGRAM_GOOD);
        game->Put("prog.xml", zntest::ProgXml());
        game->Put("developer.xml", zntest::kDeveloperLogXml);
        for (int t = 0; t < kThreads; ++t) {
            const std::string n = std::to_string(t);
            game->Put("exit/b" + n + ".png", SmallPng());
            game->Put("exit/s" + n + ".wav", zntest::WriteWav(zntest::Sine(440.0, 0.5, 44100, 441)));
            game->Put("exit/f" + n + ".mft", zntest::BlockFile(true));
        }
        zntest::RunOptions options;
        options.script =
            "width=320;height=240;exit_threads=" + kind + ";ref_counted=" + std::to_string(i % 2);
        options.env = {{"TSAN_OPTIONS", TsanOptions()}};
        options.capture_stderr = true;
        pids.push_back(game->Spawn(options));
        games.push_back(std::move(game));
    }
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i) + " ref_counted=" + std::to_string(i % 2));
        bool hung = false;
        const zntest::RunResult run = WaitWithin(*games[i], pids[i], deadline, &hung);
        EXPECT_FALSE(hung) << run.err;
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(run.Traced("exit threads running")) << run.TraceText();
        EXPECT_TRUE(Logged(run, "Shutdown successful. Closing console and logging.")) << run.err;
        for (const char* report : {"Sanitizer", "runtime error"})
            EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShutdownRunMT,
                         testing::Values("std", "pthread", "joinable", "vertex", "engine"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
