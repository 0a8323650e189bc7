// The comparison scenes in a real X window, where users see them: a private Xvfb display started
// by the benchmark (-displayfd), and on it, with SDL's x11 driver (GLX), each scene in three
// processes in turn: the bench game run by zanthrun as a user runs a game, this program drawing
// the same scene straight through the renderer (--peer-side N ours) and SDL's renderer
// (--peer-side N sdl). Each prints "scene <i> <ms a frame>", the game its main thread's and its
// process's CPU time a frame after it, the other two the filter they sampled with.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/fixtures/xvfb_server.h"
#include "tools/bench/bench.h"
#include "tools/bench/bench_scenes.h"

extern char** environ;

namespace {

// Wide enough for both sides' windows side by side, so neither covers the other.
constexpr const char* kScreen = "1700x700x24";

std::unique_ptr<XvfbServer> g_server;

// Runs `args` with DISPLAY and SDL_VIDEODRIVER set for the private display; its standard output
// is answered, and empty when it failed.
std::string RunOnDisplay(const std::vector<std::string>& args) {
    std::vector<std::string> env_text = {"DISPLAY=" + g_server->Display(), "SDL_VIDEODRIVER=x11"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0)
            env_text.emplace_back(*e);
    std::vector<char*> env, argv;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (err == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (err != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return text;
}

struct SceneLine {
    double ms = 0;  // 0: no line for the scene
    double main_cpu_ms = 0, process_cpu_ms = 0;
    std::string filter;
};

// The line "scene <scene> <ms> [<main CPU ms> <process CPU ms>] [filter <name>]" of a child's
// output.
SceneLine ParseScene(const std::string& text, int scene) {
    SceneLine line;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string row = text.substr(at, end - at);
        int got = -1, used = 0;
        double ms = 0;
        if (std::sscanf(row.c_str(), "scene %d %lf%n", &got, &ms, &used) == 2 && got == scene && ms > 0) {
            line.ms = ms;
            const char* rest = row.c_str() + used;
            char filter[16] = {};
            if (std::sscanf(rest, " filter %15s", filter) == 1)
                line.filter = filter;
            else
                std::sscanf(rest, "%lf %lf", &line.main_cpu_ms, &line.process_cpu_ms);
            return line;
        }
        at = end + 1;
    }
    return line;
}

}  // namespace

bool BenchStartWindowDisplay() {
    if (!XvfbServer::Installed()) {
        std::printf("window mode: Xvfb is not installed\n");
        return false;
    }
    g_server = std::make_unique<XvfbServer>(kScreen);
    if (g_server->Display().empty()) {
        std::printf("window mode: Xvfb did not start\n");
        g_server.reset();
        return false;
    }
    return true;
}

void BenchStopWindowDisplay() {
    g_server.reset();
}

bool BenchWindowRound(const char* self, const char* game, WindowBest best[]) {
    if (!g_server) return false;
    for (int scene = 0; scene < bench::kSceneCount; ++scene) {
        const std::string index = std::to_string(scene);
        const std::vector<std::string> commands[kWindowSides] = {
            {game, index}, {self, "--peer-side", index, "ours"}, {self, "--peer-side", index, "sdl"}};
        WindowBest& b = best[scene];
        for (int side = 0; side < kWindowSides; ++side) {
            const SceneLine line = ParseScene(RunOnDisplay(commands[side]), scene);
            if (line.ms <= 0) {
                std::printf("window mode: %s did not run scene %d\n", commands[side][0].c_str(), scene);
                return false;
            }
            if (line.ms >= b.ms[side]) continue;
            b.ms[side] = line.ms;
            if (side == kWindowGame) b.game_off_main_ms = line.process_cpu_ms - line.main_cpu_ms;
            if (!line.filter.empty()) b.filter[side] = line.filter;
        }
    }
    return true;
}

int LlvmpipeThreads() {
    // As llvmpipe counts: the CPUs of the process's affinity mask, rasterising on the drawing
    // thread itself when there is only one; LP_NUM_THREADS, when it starts with a number,
    // overrides; 32 threads at most.
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0
                         ? CPU_COUNT(&set)
                         : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    long threads = cpus > 1 ? cpus : 0;
    if (const char* env = std::getenv("LP_NUM_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 0);
        if (end != env) threads = n;
    }
    return static_cast<int>(std::clamp(threads, 0L, 32L));
}
