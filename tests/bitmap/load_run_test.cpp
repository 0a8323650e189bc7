// End to end, in zanthrun child processes: the test program gets "hero" at Init and eight
// bitmaps on a worker thread, each drawable (state 3, a texture) within two frames of its get;
// and a save past the file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#ifdef ZN_ZANTHRUN
#include "tests/fixtures/run_zanthrun.h"

namespace {

std::string Tga(int w, int h) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = static_cast<char>(w);
    bytes[14] = static_cast<char>(h);
    bytes[16] = 32;
    bytes[17] = 0x28;
    bytes.append(static_cast<size_t>(w) * h * 4, '\x7f');
    return bytes;
}

int Number(const std::string& line, const std::string& key) {
    size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size());
}

TEST(BitmapRun, InitAndWorkerBitmapsBecomeDrawableWithinTwoFrames) {
    zntest::GameFiles files = zntest::LoggingGameFiles();
    files.push_back({"hero.tga", Tga(8, 8)});
    for (int i = 0; i < 8; ++i) files.push_back({"w" + std::to_string(i) + ".tga", Tga(4, 4)});
    zntest::RunResult run = zntest::RunZanthrun(ZN_ZANTHRUN, ZN_PROGRAM_GOOD,
                                                "width=320;height=240;windowed=1;quit_at=40;bitmap=hero;"
                                                "worker_bitmaps=8",
                                                files);
    const std::string all = run.TraceText();
    EXPECT_EQ(run.exit_code, 0) << all;
    std::map<std::string, int> got, ready;
    for (const std::string& line : run.trace) {
        if (line.rfind("bitmap ", 0) != 0) continue;
        std::string name = line.substr(7, line.find(' ', 7) - 7);
        if (line.find(" got ") != std::string::npos) got[name] = Number(line, "update=");
        if (line.find(" ready ") != std::string::npos) {
            ready[name] = Number(line, "update=");
            EXPECT_NE(line.find("state=3 loaded=1"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(got.size(), 9u) << all;
    for (const auto& [name, at] : got) {
        ASSERT_TRUE(ready.count(name)) << name << "\n" << all;
        EXPECT_LE(ready[name], at + 2) << name << "\n" << all;
    }
    std::string log;
    for (const std::string& line : run.log) log += line + "\n";
    EXPECT_NE(log.find("..caching bitmap 'hero'"), std::string::npos) << log;
    EXPECT_EQ(log.find("Should be zero."), std::string::npos) << log;
}

// A save past the process's file-size limit (as `prlimit --fsize` sets it) answers false with
// its log line and the system's reason, as on a full disk, and the old file stays; the file-size signal does
// not end the process. A run without the limit, beside it, saves the same image whole.
TEST(BitmapRun, SaveBeyondTheFileSizeLimitAnswersFalse) {
    std::unique_ptr<zntest::ZanthrunFolder> games[2];
    pid_t pids[2];
    const char kOld[] = "the old image";
    for (int limited = 0; limited < 2; ++limited) {
        games[limited] = std::make_unique<zntest::ZanthrunFolder>(ZN_ZANTHRUN, ZN_PROGRAM_GOOD);
        for (const auto& [name, text] : zntest::LoggingGameFiles()) games[limited]->Put(name, text);
        const std::filesystem::path user = games[limited]->Home() / "Tavrik Test" / "Zanth_Test_Program";
        std::filesystem::create_directories(user);
        std::ofstream(user / "shot.png") << kOld;
        zntest::RunOptions options;
        options.script = "quit_at=2;save=user://shot.png";
        options.capture_stderr = true;
        // The child inherits the limit; the soft one is lowered only around the start.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = 64 * 1024;
        if (limited) {
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
        }
        pids[limited] = games[limited]->Spawn(options);
        if (limited) setrlimit(RLIMIT_FSIZE, &saved);
    }
    for (int limited = 0; limited < 2; ++limited) {
        SCOPED_TRACE(limited ? "limited" : "unlimited");
        const zntest::RunResult run = games[limited]->Wait(pids[limited]);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(run.Traced(std::string("save user://shot.png answer=") + (limited ? "0" : "1")))
            << run.TraceText();
        const std::filesystem::path user = games[limited]->Home() / "Tavrik Test" / "Zanth_Test_Program";
        std::ifstream in(user / "shot.png", std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int writes_failed = 0;
        std::string failures;
        for (const std::string& line : run.log) {
            if (line.find("Unable to write image file") == std::string::npos) continue;
            ++writes_failed;
            failures += line + "\n";
        }
        if (limited) {
            EXPECT_EQ(content, kOld);
            EXPECT_EQ(writes_failed, 1);
            EXPECT_NE(failures.find("/shot.png' (File too large)."), std::string::npos) << failures;
        } else {
            EXPECT_GT(content.size(), 64u * 1024);
            EXPECT_EQ(writes_failed, 0);
        }
        for (const auto& entry : std::filesystem::directory_iterator(user))
            EXPECT_NE(entry.path().filename().string().rfind(".zn-", 0), 0u) << entry.path();
    }
}

}  // namespace
#endif
