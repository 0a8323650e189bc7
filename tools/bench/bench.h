// Shared pieces of the renderer benchmark (tools/bench).
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zanth.h"

// The calling thread's CPU time in milliseconds: other work on the machine does not count.
inline double BenchThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The engine drawing through the Direct3D 8 renderer on an 800 x 600 offscreen window, with the
// table entries the benchmark draws with. Null when no renderer starts.
znInterface* BenchOpenEngine();
void BenchBeginFrame();
void BenchEndFrame();  // flushes the batcher and presents
// The presented frame as B, G, R, A bytes, rows top first; false when there is none.
bool BenchReadPresented(std::vector<uint8_t>* bgra);
void BenchCloseEngine();

int RunDrawBench(int quads, int frames);
// Our scenes against SDL's own renderer, interleaved for `rounds` rounds, then the first-frame
// figures (bench_sdl_peer.cpp). `self` is this program's path, `game` the minimal game's zanthrun.
int RunPeerBench(int rounds, const char* self, const char* game);
// One scene of that comparison on one side (`sdl` false: ours, straight through the renderer),
// printed as "scene <i> <ms a frame> filter <name>" (the filter the side sampled the scene's
// textures with, "-" for none): what the window rounds run on the private display.
int RunPeerSide(int scene, bool sdl);
// One scene of that comparison on one side only (`sdl` false: ours), for profiling.
int RunPeerScene(int scene, bool sdl, int frames);
// The window rounds (bench_window.cpp): a private Xvfb display for the benchmark's run, and one
// round of every scene on it, each side in a process of its own: the bench game run by `game`
// (its zanthrun), then `self --peer-side <scene> ours|sdl`. Their times lower best[scene].ms.
// Each answers false when there is no window to be had.
enum WindowSide { kWindowGame, kWindowDirect, kWindowSdl, kWindowSides };
struct WindowBest {
    double ms[kWindowSides];  // the best frame time of each side
    // The game's CPU time a frame off its main thread (llvmpipe's rasteriser threads, mostly) in
    // the run of its best time.
    double game_off_main_ms;
    std::string filter[kWindowSides];  // as the direct and SDL sides report it
};
bool BenchStartWindowDisplay();
void BenchStopWindowDisplay();
bool BenchWindowRound(const char* self, const char* game, WindowBest best[]);
// The rasteriser threads llvmpipe starts in this process and its children: LP_NUM_THREADS, or
// else the CPUs the process may run on (none when that is one), at most 32.
int LlvmpipeThreads();
// The bare SDL2 + GL program of the first-frame comparison: window, clear, present, quit;
// with audio, an audio device is open (silence) from start to exit.
int RunBareFirstFrame(bool audio);
// Bitmap loading: decode, main-thread get, worker-thread get through the queue, release and
// get again, and resident memory in cache modes 4 and 6 (bench_bitmaps.cpp). argv: [N].
int RunBitmapBench(int argc, char** argv);
// Image resizing beside the same formula as a plain loop, best of `rounds` (bench_resize.cpp).
int RunResizeBench(int rounds);
