// The bench game: a program library that zanthrun runs as it runs any game, drawing one scene of
// the comparison with SDL's renderer (bench_scenes.h) in its Render, frame after frame, through
// zanthrun's frame loop (pacing, input, sound, the screen transform, overlays, the resource
// queue, present). Its command line is the scene's index, optionally followed by the number of
// timed frames (the scene's own by default). After the warm-up frames it counts the wall time
// of the timed frames as a user counts frames, from one frame's Render to the one that many
// frames later, prints "scene <i> <ms a frame> <main thread CPU ms a frame> <process CPU ms a
// frame>" and quits. The CPU times come from the process's and the main thread's CPU clocks, over
// the same frames: what is off the main thread is mostly llvmpipe's rasteriser threads.
// bench_game_prog.xml gives it an 800 x 600 window and no frame time limit.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/bench/bench_scenes.h"
#include "zanth.h"

namespace {

znProgram* program = nullptr;
znBitmap* sprite = nullptr;
int scene = -1;
int timed_frames = 0;
int frame = 0;
double start_ms[3] = {};

enum Clock { kWall, kThread, kProcess };

double NowMs(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Called from Render, on the main thread. The CPU clocks count to the nanosecond, where /proc's
// stat files count 10 ms ticks: over a few frames that moves the raster share by a hundredth.
void ReadClocks(double out[3]) {
    out[kWall] = NowMs(CLOCK_MONOTONIC);
    out[kThread] = NowMs(CLOCK_THREAD_CPUTIME_ID);
    out[kProcess] = NowMs(CLOCK_PROCESS_CPUTIME_ID);
}

bool Init() {
    const char* line = program->parameters.command_line;
    scene = line ? std::atoi(line) : -1;
    if (scene < 0 || scene >= bench::kSceneCount) {
        std::fprintf(stderr, "bench game: scene 0..%d expected, got '%s'\n", bench::kSceneCount - 1,
                     line ? line : "");
        return false;
    }
    const bench::Scene& s = bench::kScenes[scene];
    // An optional second number sets the timed frames.
    const char* blank = std::strchr(line, ' ');
    timed_frames = blank ? std::atoi(blank + 1) : 0;
    if (timed_frames <= 0) timed_frames = bench::kTimedFrames;
    if (s.kind != bench::SceneKind::kFill &&
        !(sprite = bench::MakeSceneSprite(program->engine, s.kind, "bench game sprite")))
        return false;
    return true;
}

void Update(float) {}

void Render(float) {
    if (scene < 0 || (bench::kScenes[scene].kind != bench::SceneKind::kFill && !sprite)) {
        program->engine->Quit();
        return;
    }
    const bench::Scene& s = bench::kScenes[scene];
    const int timed = timed_frames;
    if (frame == bench::kWarmUpFrames) ReadClocks(start_ms);
    if (frame == bench::kWarmUpFrames + timed) {
        double end_ms[3];
        ReadClocks(end_ms);
        std::printf("scene %d %.6f %.6f %.6f\n", scene, (end_ms[kWall] - start_ms[kWall]) / timed,
                    (end_ms[kThread] - start_ms[kThread]) / timed,
                    (end_ms[kProcess] - start_ms[kProcess]) / timed);
        std::fflush(stdout);
        program->engine->Quit();  // this frame is still drawn and presented, but not counted
    }
    bench::DrawScene(program->engine, s, sprite, frame);
    ++frame;
}

void Exit() {
    if (sprite) program->engine->ReleaseBitmap(sprite);
}

}  // namespace

ZN_PROGRAM_EXPORT bool ZN_GetProgramInterface(znProgram* table, int version) {
    if (version != ZN_INTERFACE_VERSION) return false;
    program = table;
    table->interface_version = ZN_INTERFACE_VERSION;
    std::snprintf(table->id, sizeof(table->id), "zanth.bench.game");
    std::snprintf(table->title, sizeof(table->title), "Zanth Bench Game");
    std::snprintf(table->version, sizeof(table->version), "1.0.0");
    std::snprintf(table->developer_name, sizeof(table->developer_name), "Tavrik");
    table->parameters.width = bench::kWidth;
    table->parameters.height = bench::kHeight;
    table->parameters.windowed = 1;
    table->Init = Init;
    table->Update = Update;
    table->Render = Render;
    table->Exit = Exit;
    return true;
}
