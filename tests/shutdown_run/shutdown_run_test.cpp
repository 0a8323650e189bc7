// The exit while threads keep calling the engine: the test program starts threads of one kind
// that loop forever over a log line, a named lock, a file open and loading and releasing a
// bitmap, a sound and a font, then quits. Three kinds call on what the game holds instead:
// measuring, saving and re-making the atlases of two fonts, the same on one font while another
// thread loads and releases a font of its own, and refreshing two bitmaps (one of them
// http://, from a port nobody listens on), and setting the frame of a sequence (frames). Each
// run must end with exit code 0, the log's
// shutdown line, no sanitizer report and no hang. The runs of a kind start together, half with
// reference counting on (none for the font that is loaded again and again); there are 20 of them in a plain
// build, 4 under AddressSanitizer and 3 under ThreadSanitizer (ZN_EXIT_RUNS overrides the count).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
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

bool Logged(const zntest::RunResult& run, const std::string& text) {
    for (const std::string& line : run.log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A loopback port nobody listens on: one the system just handed out and took back.
int ClosedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class ShutdownRunMT : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(ShutdownRunMT, ThreadsCallingTheEngineNeverBringTheExitDown) {
    const std::string kind = GetParam();
    const int runs = Runs();
    std::vector<std::unique_ptr<zntest::ZanthrunFolder>> games;
    std::vector<pid_t> pids;
    const std::string fallback_font = ReadFile(ZN_TEST_TTF);
    ASSERT_FALSE(fallback_font.empty());
    const std::string url = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/exit.png";
    for (int i = 0; i < runs; ++i) {
        auto game = std::make_unique<zntest::ZanthrunFolder>(ZN_ZANTHRUN, ZN_PROGRAM_GOOD);
        game->Put("prog.xml", zntest::ProgXml());
        game->Put("developer.xml", zntest::kDeveloperLogXml);
        for (int t = 0; t < kThreads; ++t) {
            const std::string n = std::to_string(t);
            game->Put("exit/b" + n + ".png", zntest::images::SmallPng(200));
            game->Put("exit/s" + n + ".wav", zntest::WriteWav(zntest::Sine(440.0, 0.5, 44100, 441)));
            game->Put("exit/f" + n + ".mft", zntest::BlockFile(true));
        }
        if (kind == "frames")
            for (int f = 0; f < 3; ++f)
                game->Put("exit/q-000" + std::to_string(f) + ".png", zntest::images::SmallPng(60 * f));
        if (kind == "fonts" || kind == "fontslots") {
            game->Put("exit/held8.mft", zntest::BlockFile(true));
            game->Put("exit/heldu.mft", zntest::SmallV6(true));
            game->Put("global.ttf", fallback_font);
        }
        // A released record is handed out again only without counting.
        const int counted = kind == "fontslots" ? 0 : i % 2;
        zntest::RunOptions options;
        options.script = "width=320;height=240;exit_threads=" + kind +
                         ";ref_counted=" + std::to_string(counted) + ";exit_url=" + url +
                         (kind == "fonts" ? ";exit_thread_count=3" : "") +
                         (kind == "frames" ? ";exit_thread_count=1" : "");
        options.env = {{"TSAN_OPTIONS", zntest::ChildTsanOptions(ZN_SHUTDOWN_TSAN_SUPPRESSIONS)}};
        options.capture_stderr = true;
        pids.push_back(game->Spawn(options));
        games.push_back(std::move(game));
    }
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        bool hung = false;
        const zntest::RunResult run = games[i]->WaitUntil(pids[i], deadline, &hung);
        EXPECT_FALSE(hung) << run.err;
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(run.Traced("exit threads running")) << run.TraceText();
        EXPECT_TRUE(Logged(run, "Shutdown successful. Closing console and logging.")) << run.err;
        for (const char* report : {"Sanitizer", "runtime error"})
            EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShutdownRunMT,
                         testing::Values("std", "pthread", "joinable", "vertex", "engine", "fonts",
                                         "fontslots", "refresh", "frames"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A C++ game's global object whose destructor runs after main has returned: it releases the
// font, bitmap and sound it holds, which the exit released already, and loads them again.
// Every load answers null until the next engine start, with and without reference counting.
TEST(ShutdownRun, LoadsAfterMainHasReturnedAnswerNull) {
    for (int counted : {0, 1}) {
        SCOPED_TRACE("ref_counted=" + std::to_string(counted));
        zntest::ZanthrunFolder game(ZN_ZANTHRUN, ZN_PROGRAM_GOOD);
        game.Put("prog.xml", zntest::ProgXml());
        game.Put("late/f.mft", zntest::BlockFile(true));
        game.Put("late/b.png", zntest::images::SmallPng(90));
        game.Put("late/s.wav", zntest::WriteWav(zntest::Sine(440.0, 0.5, 44100, 441)));
        zntest::RunOptions options;
        options.script = "width=320;height=240;quit_at=3;late_loads=1;ref_counted=" + std::to_string(counted);
        options.capture_stderr = true;
        const zntest::RunResult run = game.Run(options);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(run.Traced("late loads font=0 bitmap=0 sound=0")) << run.TraceText() << run.err;
        for (const char* report : {"Sanitizer", "runtime error"})
            EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
    }
}
