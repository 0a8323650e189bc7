// Sound cases of the benchmark: 8, 32 and 64 looping voices (mono and stereo, varied volume,
// pan and pitch, so the stand-in resamples) mixed by the engine's SKRV driver into the
// DirectSound stand-in's capture sink with the driver's refill passes, timed as CPU time per
// second of audio; and the streaming decode rate of a 44.1 kHz stereo Ogg Vorbis file as a
// multiple of real time. Each figure stands beside SDL_mixer's for the same sounds. SDL_mixer
// has no pitch, so in the first rows it mixes every voice at the file's rate while we resample
// nine in ten; in the "own rates" rows every voice has a pitch other than 1 on both sides
// (SDL_mixer's voices are resampled by an effect, bench_sound_peer.cpp). Every figure is the
// median of 5 interleaved runs, with their range.
#include "tools/bench/bench_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/core_state.h"
#include "core/core_thread.h"
#include "fs/fs_file.h"
#include "fs/fs_path.h"
#include "fs/fs_search.h"
#include "sound/skrv_driver.h"
#include "sound/skrv_test.h"
#include "sys/dsound/dsound_testctl.h"
#include "sys/win32/win32_file_testctl.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/engine_state.h"
#include "tests/fixtures/sound_files.h"
#include "tools/bench/bench.h"

namespace {

constexpr int kRate = 44100;
constexpr int kPass = 441;  // frames pulled between driver passes (10 ms)

void FillTable(znInterface& t) {
    t.GetTime = ZN_GetTime;
    t.OpenFile = ZN_OpenFile;
    t.CloseFile = ZN_CloseFile;
    t.ReadFile = ZN_ReadFile;
    t.SeekFile = ZN_SeekFile;
    t.TellFile = ZN_TellFile;
    t.ReadByte = ZN_ReadByte;
}

struct Folder {
    std::filesystem::path root;
    std::filesystem::path game;
    bool Make() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zn_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return false;
        root = pattern;
        game = root / "game";
        std::filesystem::create_directories(game);
        return true;
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(game / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
    ~Folder() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

// The engine's file system over the folder's game/ as res://, and the driver on the capture
// sink without its mixer thread, passes on the fake clock.
bool StartEngine(const Folder& folder) {
    static znInterface table;
    Win32Test_UseFakeClock(true);
    zntest::ResetEngineState(table, FillTable);
    Win32Test_SetModuleFileName((folder.game / "zanthrun").c_str());
    setenv("XDG_DATA_HOME", (folder.root / "xdg").c_str(), 1);
    ZNFS_RegisterFileOpeners();
    ZNFS_InitBaseFolders();
    SetupRootFolders();
    ZN_AddSearchPath("res://", false);
    DSoundTest_Reset();
    DSoundTest_SetSink(DSOUND_SINK_CAPTURE);
    SKRVTest_UseMixerThread(false);
    return SKRV_InitAudio(kRate, 64, 0);
}

// Pulls audio_seconds of output with a driver pass every 10 ms; CPU seconds taken.
double MixFor(double audio_seconds) {
    const int passes = (int)(audio_seconds * kRate / kPass);
    const double start = BenchThreadCpuMs() * 1e-3;
    for (int i = 0; i < passes; ++i) {
        DSoundTest_Pull(kPass);
        Win32Test_AdvanceTick(10);
        SKRV_Update();
    }
    return BenchThreadCpuMs() * 1e-3 - start;
}

// n voices: stereo ones first (at most 8, the driver's stereo channels), the rest mono. The
// pitches run 0.8 to 1.25 (one voice in ten at 1), or with own_rates 0.82 to 1.27 (none at 1).
std::vector<BenchVoice> Voices(int n, bool own_rates) {
    std::vector<BenchVoice> voices;
    const int stereo = n / 4 < 8 ? n / 4 : 8;
    for (int i = 0; i < n; ++i) {
        const bool two = i < stereo;
        // Eight files of each kind: one sample plays on at most 8 channels at once.
        const std::string file = (two ? "s" : "m") + std::to_string(i % 8) + ".wav";
        voices.push_back({file, 0.3f + 0.1f * (float)(i % 6), (float)(i % 5) * 0.4f - 0.8f,
                          (own_rates ? 0.82f : 0.8f) + 0.05f * (float)(i % 10)});
    }
    return voices;
}

double OurMixCpuMs(const std::vector<BenchVoice>& voices, double audio_seconds) {
    std::vector<skrvSample*> samples;
    bool all_play = true;
    for (const BenchVoice& v : voices) {
        samples.push_back(SKRV_LoadSample(v.file.c_str(), 0));
        all_play = SKRV_Play(samples.back(), v.volume, v.pan, v.pitch, 1) > 0 && all_play;
    }
    double cpu = -1.0;
    if (all_play) {
        MixFor(0.1);  // warm-up
        cpu = MixFor(audio_seconds);
    }
    SKRV_StopChannel(-1);
    for (skrvSample* s : samples) SKRV_FreeSample(s);
    return cpu < 0 ? -1.0 : cpu / audio_seconds * 1000.0;
}

double OurStreamRate(const std::string& file, double audio_seconds) {
    skrvSample* s = SKRV_LoadSample(file.c_str(), 0);
    double cpu = -1.0;
    if (s->type == SKRV_SAMPLE_STREAM && SKRV_Play(s, 1.0f, 0.0f, 1.0f, 1) > 0) {
        MixFor(0.1);
        cpu = MixFor(audio_seconds);
    }
    SKRV_StopChannel(-1);
    SKRV_FreeSample(s);
    return cpu > 0 ? audio_seconds / cpu : -1.0;
}

constexpr int kRuns = 5;

// One row's runs on both sides.
struct Case {
    std::string name;
    bool lower_is_better;  // CPU time; a rate is better higher
    std::vector<double> ours, peer;
};

// "median [lowest-highest]" of the runs; "-" when a run failed.
std::string Spread(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    if (runs.empty() || runs.front() < 0) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f [%.2f-%.2f]", runs[runs.size() / 2], runs.front(), runs.back());
    return text;
}

double Median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs.empty() || runs.front() < 0 ? -1.0 : runs[runs.size() / 2];
}

void PrintRow(const Case& c) {
    const double ours = Median(c.ours), peer = Median(c.peer);
    std::printf("%-26s %-27s %22s %22s", c.name.c_str(),
                c.lower_is_better ? "CPU ms/s, lower is better" : "x real time, higher is better",
                Spread(c.ours).c_str(), Spread(c.peer).c_str());
    // How many times better we are, whichever way the unit runs.
    if (ours > 0 && peer > 0)
        std::printf(" %10.2f\n", c.lower_is_better ? peer / ours : ours / peer);
    else
        std::printf(" %10s\n", "-");
}

}  // namespace

int RunSoundBench(double audio_seconds) {
    Folder folder;
    if (!folder.Make()) {
        std::fprintf(stderr, "zanth_bench: no temporary folder\n");
        return 1;
    }
    for (int i = 0; i < 8; ++i) {
        const double hz = 110.0 * (i + 2);
        folder.Put("m" + std::to_string(i) + ".wav", zntest::WriteWav(zntest::Sine(hz, 0.5, kRate, kRate)));
        folder.Put("s" + std::to_string(i) + ".wav",
                   zntest::WriteWav(zntest::Sine(hz, 0.5, kRate, kRate, 2), {.channels = 2}));
    }
    folder.Put("music.ogg", zntest::WriteOgg(zntest::Sine(330, 0.5, kRate, kRate * 20, 2), 2, kRate));
    if (!StartEngine(folder)) {
        std::fprintf(stderr, "zanth_bench: the sound driver did not start\n");
        return 1;
    }

    std::vector<Case> cases;
    for (bool own_rates : {false, true})
        for (int n : {8, 32, 64})
            cases.push_back(
                {std::to_string(n) + (own_rates ? " voices, own rates" : " voices"), true, {}, {}});
    cases.push_back({"Ogg stream decode", false, {}, {}});
    double load[3] = {};
    getloadavg(load, 3);
    for (int run = 0; run < kRuns; ++run) {
        size_t row = 0;
        for (bool own_rates : {false, true})
            for (int n : {8, 32, 64}) {
                const std::vector<BenchVoice> voices = Voices(n, own_rates);
                std::vector<BenchVoice> peer = voices;
                for (BenchVoice& v : peer) v.file = (folder.game / v.file).string();
                cases[row].ours.push_back(OurMixCpuMs(voices, audio_seconds));
                cases[row++].peer.push_back(PeerMixCpuMs(peer, audio_seconds, own_rates));
            }
        cases[row].ours.push_back(OurStreamRate("music.ogg", audio_seconds));
        cases[row].peer.push_back(PeerStreamRate((folder.game / "music.ogg").string(), audio_seconds));
    }
    std::printf(
        "\nsound cases, median [range] of %d interleaved runs of %.1f s of audio; load %.2f %.2f %.2f\n",
        kRuns, audio_seconds, load[0], load[1], load[2]);
    std::printf("%-26s %-27s %22s %22s %10s\n", "case", "unit", "zanth", "SDL_mixer", "zanth x");
    for (const Case& c : cases) PrintRow(c);
    std::printf("(zanth x: how many times better zanth is; above 1 zanth is ahead)\n");
    SKRV_ShutdownAudio();
    ZNFS_CloseAllFileOpeners();
    ZNFS_ClearSearchPaths();
    return 0;
}
