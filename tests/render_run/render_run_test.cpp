// zanthrun with the test program, headless: the renderer starts, the program sees event 63
// before Init, frames are rendered and presented, and the run ends cleanly. Each case runs
// zanthrun as a child process from its own temporary game folder, so no engine state is shared.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exit_code = -1;
    std::vector<std::string> trace;
};

RunResult RunZanthrun(const std::string& script) {
    RunResult run;
    const fs::path folder = fs::temp_directory_path() / ("zn_render_run_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(ZN_ZANTHRUN, folder / "zanthrun");
    fs::permissions(folder / "zanthrun", fs::perms::owner_all);
    fs::copy_file(ZN_PROGRAM_GOOD, folder / "prog.so");
    const std::string trace = (folder / "trace.txt").string();
    setenv("ZN_TEST_TRACE", trace.c_str(), 1);
    setenv("ZN_TEST_SCRIPT", script.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    const std::string exe = (folder / "zanthrun").string();
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    }
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) run.trace.push_back(line);
    fs::remove_all(folder);
    return run;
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
