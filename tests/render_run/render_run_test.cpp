// zanthrun with the test program, headless: the renderer starts, the program sees event 63
// before Init, frames are rendered and presented, and the run ends cleanly. Each case runs
// zanthrun as a child process from its own temporary game folder, so no engine state is shared.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/fixtures/run_zanthrun.h"

namespace {

using zntest::RunResult;

RunResult RunZanthrun(const std::string& script) {
    return zntest::RunZanthrun(ZN_ZANTHRUN, ZN_PROGRAM_GOOD, script);
}

int IndexOf(const RunResult& run, const std::string& prefix) {
    for (size_t i = 0; i < run.trace.size(); ++i)
        if (run.trace[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST(RenderRun, StartsHeadlessAndRendersFrames) {
    const RunResult run = RunZanthrun("width=320;height=240;windowed=1;quit_at=3");
    std::ostringstream all;
    for (const std::string& line : run.trace) all << line << "\n";
    EXPECT_EQ(run.exit_code, 0) << all.str();
    const int resolution = IndexOf(run, "event 63 name=RESOLUTION_CHANGE");
    const int init = IndexOf(run, "init");
    ASSERT_GE(resolution, 0) << all.str();
    ASSERT_GE(init, 0) << all.str();
    EXPECT_LT(resolution, init);
    EXPECT_GE(IndexOf(run, "render"), 0) << all.str();
}

// With the developer log on, the renderer's start and its clean shutdown show in the log file.
TEST(RenderRun, LogShowsRendererStartAndNoHeldReferences) {
    const zntest::GameFiles files = zntest::LoggingGameFiles();
    const RunResult run =
        zntest::RunZanthrun(ZN_ZANTHRUN, ZN_PROGRAM_GOOD, "width=320;height=240;windowed=1;quit_at=3", files);
    EXPECT_EQ(run.exit_code, 0);
    auto has = [&](const std::string& text) {
        for (const std::string& line : run.log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    std::ostringstream all;
    for (const std::string& line : run.log) all << line << "\n";
    EXPECT_TRUE(has("Renderer Initializing: ")) << all.str();
    EXPECT_TRUE(has("Direct3D8 initialization ok."));
    EXPECT_TRUE(has("Renderer Initialization done."));
    EXPECT_FALSE(has("Should be zero."));
}
