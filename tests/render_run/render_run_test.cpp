// zanthrun with the test program, headless: the renderer starts, the program sees event 63
// before Init, frames are rendered and presented, and the run ends cleanly. Each case runs
// zanthrun as a child process from its own temporary game folder, so no engine state is shared.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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

// Heavy frames headless: the frame loop waits for them as the rasteriser draws them, so memory
// does not grow with the run's length, and the loop's time is the time the frames take. The
// program traces, at each Render, the process's peak memory so far and the CPU time the threads
// other than the main one (the rasteriser's) have worked; in the last Render it reads back a
// render target, which waits until every frame before is drawn. Work, not wall time, is
// compared, so a machine loaded by other work does not change the outcome.
TEST(RenderRun, HeavyFramesKeepTheirMemoryAndTakeTheTimeTheyAreDrawnIn) {
    constexpr int kFrames = 80, kQuarter = kFrames / 4;
    zntest::ZanthrunFolder game(ZN_ZANTHRUN, ZN_PROGRAM_GOOD);
    game.Put("prog.xml", zntest::ProgXml("", 1000));  // no frame time limit
    zntest::RunOptions options;
    options.script = "width=800;height=600;windowed=1;sprites=5000;quit_at=" + std::to_string(kFrames);
    // Under the address sanitiser, memory the rasteriser frees each frame is reused at once
    // rather than held in quarantine, which would grow with the run whatever the renderer does.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {{"ASAN_OPTIONS", (asan && *asan ? std::string(asan) + ":" : "") + "quarantine_size_mb=0"}};
    const RunResult run = game.Run(options);
    ASSERT_EQ(run.exit_code, 0) << run.TraceText();
    std::vector<double> raster_ms;
    std::vector<long> peak_kb;
    double drawn_raster_ms = -1, clock_ms = 0;
    for (const std::string& line : run.trace) {
        int frame = 0;
        double ms = 0;
        long kb = 0;
        if (std::sscanf(line.c_str(), "sprites frame=%d clock_ms=%lf peak_kb=%ld raster_ms=%lf", &frame,
                        &clock_ms, &kb, &ms) == 4) {
            raster_ms.push_back(ms);
            peak_kb.push_back(kb);
        }
        std::sscanf(line.c_str(), "sprites drawn clock_ms=%lf raster_ms=%lf", &clock_ms, &drawn_raster_ms);
    }
    // Frames of 0 ms skip Update, so there may be more Renders than the frames asked for.
    ASSERT_GE(raster_ms.size(), static_cast<size_t>(kFrames)) << run.TraceText();
    ASSERT_GE(drawn_raster_ms, raster_ms.back()) << run.TraceText();
    // Peak memory after a quarter of the frames and after all of them: a frame of these sprites
    // held in the rasteriser's queue takes about 0.5 MB.
    EXPECT_LE(peak_kb.back() - peak_kb[kQuarter], 4096)
        << "peak after " << kQuarter << " frames " << peak_kb[kQuarter] << " kB, after " << kFrames
        << " frames " << peak_kb.back() << " kB";
    // The rasteriser's work from the first Render to the last, against its work until the frames
    // before the last are drawn: two of them may still be in flight when the last Render starts,
    // a few hundredths of the whole. Frames queued ahead would leave most of it to the end.
    const double loop_ms = raster_ms.back() - raster_ms.front(), all_ms = drawn_raster_ms - raster_ms.front();
    EXPECT_GE(loop_ms, 0.9 * all_ms) << "rasteriser CPU during the loop " << loop_ms << " ms, until drawn "
                                     << all_ms << " ms";
}
