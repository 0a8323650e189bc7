// Our drawing against SDL2's own 2D renderer (opengl driver, batching on): the same scenes on
// an 800 x 600 window of the same video driver, blending on, the same colours, alpha and
// positions, interleaved scene by scene for several rounds. Each side draws the same pixels
// with the least work it can: a sprite drawn texel for pixel is sampled nearest on both (our
// renderer picks it; it is SDL's default), one that scales linearly on both. Each side draws a
// few warm-up frames, then a timed run of frames that ends with glFinish, so the rasteriser's
// work is inside the time. Prints the best round of each side, the filter each sampled with, the
// ratio (peer time / ours: above 1 we are faster) and whether one frame of each scene has the
// same pixels on both sides. Then the time and peak memory to the first presented frame: the
// minimal game (bench_minimal_prog.cpp: the demo's window, no assets, one cleared frame), the
// same game with the demo's autoscaling (its frame also draws the letterbox), a bare SDL2 + GL
// program (this program with --bare) and the same with an audio device open from start to exit,
// as the game has (--bare-audio), interleaved; the ratios are against each bare program.
//
// The scenes run offscreen in this process and in a real X window on a private Xvfb display, in
// a child (bench_window.cpp). SDL's renderer keeps SDL's default GL attributes in both.
#include <SDL.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "tools/bench/bench.h"
#include "tools/bench/bench_scenes.h"

extern char** environ;

namespace {

using bench::kHeight;
using bench::kSceneCount;
using bench::kScenes;
using bench::kSprite;
using bench::kWidth;
using bench::Scene;
using bench::SceneKind;
constexpr int kWarmUp = bench::kWarmUpFrames;
// The demo's window (examples/demo/prog.xml, which the minimal game copies), for the bare
// program of the first-frame figures.
constexpr int kDemoWidth = 1024;
constexpr int kDemoHeight = 768;

void Finish() {
    static auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    if (finish) finish();
}

// Milliseconds a frame over `frames` frames after the warm-up.
template <typename Frame>
double TimeFrames(Frame frame, int frames) {
    for (int f = 0; f < kWarmUp; ++f) frame();
    Finish();
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) frame();
    Finish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           frames;
}

struct Ours {
    znInterface* e = nullptr;
    znBitmap* sprite = nullptr;       // the round-masked sprite, flagged as having alpha
    znBitmap* game_sprite = nullptr;  // the game's sprite, made as a game makes it
    int frame = 0;

    bool Open() {
        e = BenchOpenEngine();
        if (!e) return false;
        sprite = bench::MakeSceneSprite(e, SceneKind::kSprite, "bench sprite");
        game_sprite = bench::MakeSceneSprite(e, SceneKind::kGameSprite, "bench game sprite");
        return sprite && game_sprite;
    }
    void Frame(const Scene& s) {
        BenchBeginFrame();
        bench::DrawScene(e, s, s.kind == SceneKind::kGameSprite ? game_sprite : sprite, frame);
        BenchEndFrame();
        ++frame;
    }
    // The filter the renderer sampled the scene's sprites with since the counters were reset: the
    // engine's default is linear, and a batch of bitmaps drawn texel for pixel samples nearest.
    static const char* Filter(const Scene& s) {
        if (s.kind == SceneKind::kFill) return "-";
        const D3D8Counters c = D3D8Test_Counters();
        if (c.nearest_batches == c.batches_drawn) return "nearest";
        return c.nearest_batches == 0 ? "linear" : "mixed";
    }
    void Close() {
        if (sprite) ZN_ReleaseBitmap(sprite);
        if (game_sprite) ZN_ReleaseBitmap(game_sprite);
        if (e) BenchCloseEngine();
    }
};

struct Peer {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* sprite = nullptr;
    SDL_Texture* game_sprite = nullptr;
    int frame = 0;

    bool Open() {
        // Our device keeps the heap from handing llvmpipe's per-frame memory back to the system
        // (and faulting it in again each frame); SDL's side gets the same, so the renderers are
        // compared and not the heap's trimming. In a process of its own it would draw fills at a
        // fraction of its rate without it.
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        // The scale quality stays SDL's default (nearest), as its users have it.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        // SDL's own defaults, as an SDL program has them, whatever our device asked for. In a
        // window the two sides' windows lie side by side.
        SDL_GL_ResetAttributes();
        window = SDL_CreateWindow("peer", kWidth + 50, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (!renderer) return false;
        sprite = MakeSprite(SceneKind::kSprite);
        game_sprite = MakeSprite(SceneKind::kGameSprite);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        return sprite && game_sprite;
    }
    SDL_Texture* MakeSprite(SceneKind kind) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSprite, kSprite);
        if (!t) return nullptr;
        const std::vector<uint32_t> px = bench::SpritePixels(kind);
        SDL_UpdateTexture(t, nullptr, px.data(), kSprite * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        return t;
    }
    SDL_Texture* Texture(const Scene& s) const {
        return s.kind == SceneKind::kFill ? nullptr : s.kind == SceneKind::kSprite ? sprite : game_sprite;
    }
    // Nearest where the scene lands texel for pixel (the default: nothing is changed), linear where
    // it scales.
    void UseFilter(const Scene& s) {
        SDL_Texture* t = Texture(s);
        const SDL_ScaleMode want = bench::SceneScales(s) ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
        SDL_ScaleMode now = want;
        if (t && SDL_GetTextureScaleMode(t, &now) == 0 && now != want) SDL_SetTextureScaleMode(t, want);
    }
    const char* Filter(const Scene& s) const {
        SDL_ScaleMode mode = SDL_ScaleModeNearest;
        if (!Texture(s) || SDL_GetTextureScaleMode(Texture(s), &mode) != 0) return "-";
        return mode == SDL_ScaleModeNearest ? "nearest" : "linear";
    }
    // `picture`, when given, gets the frame as B, G, R, A bytes, rows top first.
    void Frame(const Scene& s, std::vector<uint8_t>* picture = nullptr) {
        UseFilter(s);
        // The bytes our engine makes of the scene's colours (0.1 grey; 0.2, 0.6, 0.9 at alpha 0.5):
        // it truncates value * 255.
        SDL_SetRenderDrawColor(renderer, 25, 25, 25, 255);
        SDL_RenderClear(renderer);
        const float size = static_cast<float>(s.size);
        const auto rect = [&](int q) {
            return SDL_FRect{bench::SceneX(s, q, frame), bench::SceneY(s, q, frame), size, size};
        };
        switch (s.kind) {
            case SceneKind::kFill:
                SDL_SetRenderDrawColor(renderer, 51, 153, 229, 127);
                for (int q = 0; q < s.count; ++q) {
                    const SDL_FRect r = rect(q);
                    SDL_RenderFillRectF(renderer, &r);
                }
                break;
            case SceneKind::kSprite:
                for (int q = 0; q < s.count; ++q) {
                    const SDL_FRect r = rect(q);
                    SDL_RenderCopyF(renderer, sprite, nullptr, &r);
                }
                break;
            case SceneKind::kGameSprite:
                // The game's SetColor and SetAlpha before each sprite: SDL's colour and alpha
                // modulation of the texture.
                for (int q = 0; q < s.count; ++q) {
                    SDL_SetTextureColorMod(game_sprite, 255, 255, 255);
                    SDL_SetTextureAlphaMod(game_sprite, 255);
                    const SDL_FRect r = rect(q);
                    SDL_RenderCopyF(renderer, game_sprite, nullptr, &r);
                }
                break;
        }
        if (picture) {
            picture->assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
            if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, picture->data(),
                                     kWidth * 4) != 0)
                picture->clear();
        }
        SDL_RenderPresent(renderer);
        ++frame;
    }
    void Close() {
        if (sprite) SDL_DestroyTexture(sprite);
        if (game_sprite) SDL_DestroyTexture(game_sprite);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

void PrintLoad(const char* when) {
    double load[3] = {};
    if (getloadavg(load, 3) == 3) std::printf("load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

struct Run {
    double ms = 0;
    long peak_kb = 0;
    bool ok = false;
};

// Runs a program to its end: wall time from start to exit and its peak resident memory.
Run Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return run;
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peak_kb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A child's peak memory counts its parent's at the time of the spawn, so this runs first,
// while the benchmark is still small; the figures are printed at the end.
enum FirstFrameSide { kGame, kGameAutoscale, kBare, kBareAudio, kSides };
// A start takes well under a second, and one start is easily disturbed on a shared machine.
constexpr int kFirstFrameMinRounds = 10;

struct FirstFrameFigures {
    Run best[kSides];
    double median_ms[kSides] = {};
    int rounds = 0;
    bool ok = false;
    const char* audio_note = "";
};

// The autoscaling copy of the minimal game lies beside it: <build>/bench_minimal_autoscale/.
std::string AutoscaleGame(const std::string& game) {
    const size_t slash = game.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : game.substr(0, slash);
    return folder + "_autoscale/zanthrun";
}

FirstFrameFigures MeasureFirstFrame(const char* self, const char* game, int rounds) {
    FirstFrameFigures figures;
    figures.rounds = std::max(rounds, kFirstFrameMinRounds);
    Run* best = figures.best;
    std::vector<double> times[kSides];
    const std::vector<std::string> commands[kSides] = {
        {game}, {AutoscaleGame(game)}, {self, "--bare"}, {self, "--bare-audio"}};
    // Both the game and the audio-opening program need an audio device; without one here,
    // SDL's dummy driver stands in for both.
    if (!Spawn(commands[kBareAudio]).ok) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        figures.audio_note = " (no audio device: SDL_AUDIODRIVER=dummy)";
    }
    for (int r = 0; r < figures.rounds; ++r)
        for (int side = 0; side < kSides; ++side) {
            const Run run = Spawn(commands[side]);
            if (!run.ok) {
                std::printf("first frame: %s did not run\n", commands[side][0].c_str());
                return figures;
            }
            if (!best[side].ok || run.ms < best[side].ms) best[side] = run;
            times[side].push_back(run.ms);
        }
    for (int side = 0; side < kSides; ++side) {
        std::sort(times[side].begin(), times[side].end());
        figures.median_ms[side] = times[side][times[side].size() / 2];
    }
    figures.ok = true;
    return figures;
}

void PrintFirstFrame(const FirstFrameFigures& figures) {
    if (!figures.ok) return;
    const Run* best = figures.best;
    const Run& bare = best[kBare];
    std::printf("\nfirst presented frame, best and median of %d interleaved rounds (start to exit)%s\n",
                figures.rounds, figures.audio_note);
    std::printf("%-46s %8s %8s %10s %8s %8s %8s %8s\n", "program", "best ms", "med ms", "peak KiB", "best x",
                "med x", "KiB x", "med x a");
    const char* names[kSides] = {"minimal game, one frame (clears)",
                                 "same with the demo's autoscale (letterbox)",
                                 "bare SDL2 + GL (clear, present)", "bare SDL2 + GL + an open audio device"};
    for (int side = 0; side < kSides; ++side)
        std::printf("%-46s %8.1f %8.1f %10ld %8.2f %8.2f %8.2f %8.2f\n", names[side], best[side].ms,
                    figures.median_ms[side], best[side].peak_kb, best[side].ms / bare.ms,
                    figures.median_ms[side] / figures.median_ms[kBare],
                    static_cast<double>(best[side].peak_kb) / static_cast<double>(bare.peak_kb),
                    figures.median_ms[side] / figures.median_ms[kBareAudio]);
    std::printf("(x: against the bare program, lower is better; x a: against the one with audio)\n");
}

// One round of every scene, ours then SDL's: best[i] gets the lower of its times and these.
void SceneRound(Ours& ours, Peer& peer, double best[][2]) {
    for (int i = 0; i < kSceneCount; ++i) {
        const Scene& s = kScenes[i];
        best[i][0] = std::min(best[i][0], TimeFrames([&] { ours.Frame(s); }, bench::kTimedFrames));
        best[i][1] = std::min(best[i][1], TimeFrames([&] { peer.Frame(s); }, bench::kTimedFrames));
    }
}

double Rate(const Scene& s, double ms) {
    return s.count * 1000.0 / ms;
}

// What one frame of a scene shows on both sides.
struct Comparison {
    const char* filter[2] = {"?", "?"};  // ours, SDL's
    std::string pixels;
};

// Where two B, G, R, A pictures differ in colour (alpha aside: our back buffer keeps none).
std::string PictureDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.empty() || a.size() != b.size()) return "unread";
    long differ = 0;
    int most = 0;
    for (size_t p = 0; p < a.size(); p += 4) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(a[p + c] - b[p + c]));
        differ += d > 0;
        most = std::max(most, d);
    }
    if (differ == 0) return "same";
    char text[48];
    std::snprintf(text, sizeof text, "%ld px by <=%d", differ, most);
    return text;
}

// One frame of each scene on both sides at the same frame number, after the timed rounds (our
// device copies every presented picture aside once one has been read).
void CompareScenes(Ours& ours, Peer& peer, Comparison out[]) {
    for (int i = 0; i < kSceneCount; ++i) {
        const Scene& s = kScenes[i];
        std::vector<uint8_t> mine, theirs;
        peer.frame = ours.frame;
        D3D8Test_ResetCounters();
        ours.Frame(s);
        out[i].filter[0] = Ours::Filter(s);
        const bool read = BenchReadPresented(&mine);
        peer.Frame(s, &theirs);
        out[i].filter[1] = peer.Filter(s);
        out[i].pixels = read ? PictureDifference(mine, theirs) : "unread";
    }
}

std::string Filters(const char* ours, const char* sdl) {
    return std::string(ours) + "/" + sdl;
}

void PrintOffscreen(const double best[][2], const Comparison compared[]) {
    std::printf("%-14s %8s %14s %14s %-16s %8s  %s\n", "scene", "count", "ours quads/s", "SDL quads/s",
                "filter ours/SDL", "ratio", "pixels of a frame");
    for (int i = 0; i < kSceneCount; ++i) {
        const Scene& s = kScenes[i];
        std::printf("%-14s %8d %14.0f %14.0f %-16s %8.2f  %s\n", s.name, s.count, Rate(s, best[i][0]),
                    Rate(s, best[i][1]), Filters(compared[i].filter[0], compared[i].filter[1]).c_str(),
                    best[i][1] / best[i][0], compared[i].pixels.c_str());
    }
}

// The ratio and the target are the game's against SDL's. The rasteriser column is how close the
// game's frame comes to llvmpipe's limit: its CPU time off the main thread, shared among the
// rasteriser threads, against the frame's wall time (1: every thread busy all frame long).
void PrintWindow(const WindowBest best[], int raster_threads) {
    std::printf("%-14s %8s %13s %14s %12s %-16s %6s %6s %6s %6s %4s\n", "scene", "count", "game quads/s",
                "direct quads/s", "SDL quads/s", "filter ours/SDL", "ratio", "target", "raster", "target",
                "met");
    for (int i = 0; i < kSceneCount; ++i) {
        const Scene& s = kScenes[i];
        const WindowBest& b = best[i];
        const double ratio = b.ms[kWindowSdl] / b.ms[kWindowGame];
        const double raster =
            raster_threads > 0 ? b.game_off_main_ms / raster_threads / b.ms[kWindowGame] : 0;
        const bool met = ratio >= s.target && (s.raster_target == 0 || raster >= s.raster_target);
        char raster_target[16] = "-";
        if (s.raster_target > 0) std::snprintf(raster_target, sizeof raster_target, "%.2f", s.raster_target);
        std::printf("%-14s %8d %13.0f %14.0f %12.0f %-16s %6.2f %6.2f %6.2f %6s %4s\n", s.name, s.count,
                    Rate(s, b.ms[kWindowGame]), Rate(s, b.ms[kWindowDirect]), Rate(s, b.ms[kWindowSdl]),
                    Filters(b.filter[kWindowDirect].c_str(), b.filter[kWindowSdl].c_str()).c_str(), ratio,
                    s.target, raster, raster_target, met ? "yes" : "no");
    }
}

bool OpenBoth(Ours& ours, Peer& peer) {
    if (ours.Open() && peer.Open()) return true;
    std::fprintf(stderr, "zanth_bench: the comparison cannot start (%s)\n", SDL_GetError());
    peer.Close();
    ours.Close();
    return false;
}

// The bench game lies beside the minimal game: <build>/bench_game/zanthrun.
std::string BenchGame(const std::string& game) {
    const size_t slash = game.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : game.substr(0, slash);
    const size_t parent = folder.find_last_of('/');
    return (parent == std::string::npos ? std::string(".") : folder.substr(0, parent)) +
           "/bench_game/zanthrun";
}

}  // namespace

int RunPeerBench(int rounds, const char* self, const char* game) {
    const FirstFrameFigures first = MeasureFirstFrame(self, game, rounds);
    Ours ours;
    Peer peer;
    if (!OpenBoth(ours, peer)) return 1;
    double offscreen[kSceneCount][2];
    WindowBest window[kSceneCount];
    for (int i = 0; i < kSceneCount; ++i) {
        offscreen[i][0] = offscreen[i][1] = 1e30;
        for (double& w : window[i].ms) w = 1e30;
        window[i].game_off_main_ms = 0;
    }
    const std::string bench_game = BenchGame(game);
    bool windowed = BenchStartWindowDisplay();
    PrintLoad("before");
    // Offscreen rounds run here, window rounds in children on the private display, in turn.
    for (int r = 0; r < rounds; ++r) {
        SceneRound(ours, peer, offscreen);
        if (windowed) windowed = BenchWindowRound(self, bench_game.c_str(), window);
    }
    PrintLoad("after");
    BenchStopWindowDisplay();
    Comparison compared[kSceneCount];
    CompareScenes(ours, peer, compared);
    std::printf("\nscenes against SDL_Renderer (opengl, batching), %d x %d, best of %d interleaved rounds\n",
                kWidth, kHeight, rounds);
    std::printf("offscreen, drawn straight through the renderer in this process:\n");
    PrintOffscreen(offscreen, compared);
    if (windowed) {
        const int threads = LlvmpipeThreads();
        std::printf(
            "\nin a window on a private Xvfb display (GLX), each side its own process: the bench game run by "
            "zanthrun\n(frames presented a wall second), the same drawing straight through the renderer, "
            "SDL_Renderer;\nllvmpipe rasteriser threads: %d (%s), raster: the game's CPU time off its main "
            "thread / threads / frame time:\n",
            threads,
            std::getenv("LP_NUM_THREADS") ? "LP_NUM_THREADS" : "the CPUs this process may use, at most 32");
        PrintWindow(window, threads);
    }
    peer.Close();
    ours.Close();
    PrintFirstFrame(first);
    return 0;
}

int RunPeerSide(int scene, bool sdl) {
    if (scene < 0 || scene >= kSceneCount) return 2;
    const Scene& s = kScenes[scene];
    Ours ours;
    Peer peer;
    const bool open = sdl ? peer.Open() : ours.Open();
    if (open) {
        D3D8Test_ResetCounters();
        const double ms = sdl ? TimeFrames([&] { peer.Frame(s); }, bench::kTimedFrames)
                              : TimeFrames([&] { ours.Frame(s); }, bench::kTimedFrames);
        std::printf("scene %d %.6f filter %s\n", scene, ms, sdl ? peer.Filter(s) : Ours::Filter(s));
    }
    peer.Close();
    ours.Close();
    return open ? 0 : 1;
}

int RunPeerScene(int scene, bool sdl, int frames) {
    if (scene < 0 || scene >= kSceneCount || frames <= 0) {
        std::fprintf(stderr, "zanth_bench: scene 0..%d, frames above 0\n", kSceneCount - 1);
        return 2;
    }
    const Scene& s = kScenes[scene];
    Ours ours;
    Peer peer;
    if (sdl ? !peer.Open() : !ours.Open()) {
        std::fprintf(stderr, "zanth_bench: the scene cannot start (%s)\n", SDL_GetError());
        peer.Close();
        ours.Close();
        return 1;
    }
    // The submitting thread's own time is steadier than the frame time on a busy machine.
    const auto cpu_ms = [](clockid_t clock) {
        timespec t = {};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    const auto frame = [&] { sdl ? peer.Frame(s) : ours.Frame(s); };
    for (int f = 0; f < kWarmUp; ++f) frame();
    const double thread_start = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
    const double process_start = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    const double ms = TimeFrames(frame, frames);
    const double thread_ms = (cpu_ms(CLOCK_THREAD_CPUTIME_ID) - thread_start) / (frames + kWarmUp);
    const double process_ms = (cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - process_start) / (frames + kWarmUp);
    PrintLoad("after");
    std::printf("%s %s %d: %.3f ms a frame (main thread %.3f ms, all threads %.3f ms), %.0f quads/s\n",
                sdl ? "SDL" : "ours", s.name, s.count, ms, thread_ms, process_ms, s.count * 1000.0 / ms);
    peer.Close();
    ours.Close();
    return 0;
}

int RunBareFirstFrame(bool audio) {
    if (SDL_Init(SDL_INIT_VIDEO | (audio ? SDL_INIT_AUDIO : 0)) != 0) return 1;
    // The game's output: 44.1 kHz stereo in 1024-frame periods, open from start to exit.
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = [](void*, Uint8* stream, int bytes) { SDL_memset(stream, 0, (size_t)bytes); };
    const SDL_AudioDeviceID device = audio ? SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0) : 0;
    if (audio && device == 0) return 1;
    if (device) SDL_PauseAudioDevice(device, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          kDemoWidth, kDemoHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return 1;
    auto clear_color =
        reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
    clear_color(0.0f, 0.0f, 0.0f, 1.0f);
    clear(0x00004000u);  // the colour buffer
    SDL_GL_SwapWindow(window);
    Finish();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    if (device) SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 0;
}
