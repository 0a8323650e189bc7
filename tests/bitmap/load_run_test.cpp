// End to end: zanthrun runs the test program, which gets "hero" at Init and eight bitmaps on a
// worker thread; each becomes drawable (state 3, a texture) within two frames of its get.
// Runs in a child process.
#include <gtest/gtest.h>

#include <map>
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

}  // namespace
#endif
