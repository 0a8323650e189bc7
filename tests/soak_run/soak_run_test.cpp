// The thread soaks: zanthrun with sound on SDL's dummy output, while the test program's workers
// load and release bitmaps, fonts and sounds round after round and one of them rebuilds the
// atlas of the font the main thread draws with; the main thread plays the workers' sounds every
// frame. The first runs in developer mode (memory estimates every 30 frames, the frame-rate
// overlay on the first font); the second re-initialises video every other frame; in the third
// the workers only load and release fonts, without pause, while video re-initialises. A run ends
// after a number of frames and of rounds, never after a time. A fourth presses F5 in developer
// mode, frame after frame, while workers load and release bitmaps and set the frames of
// sequences they hold. In the fifth, workers with reference counting share names while the main
// thread refreshes. Under the thread stage every race ends the child (halt_on_error) with its
// report on standard error; under the sanitizer build a texture lost keeps the device and ends
// the child with the leak report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fixtures/font_files.h"
#include "tests/fixtures/image_writers.h"
#include "tests/fixtures/run_zanthrun.h"
#include "tests/fixtures/sound_files.h"

namespace {

constexpr int kWorkers = 3;
constexpr int kSoundsPerWorker = 8;  // the test program's counts
constexpr int kFontsPerWorker = 8;

const char kDeveloperXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
    "<node id=\"DEVELOPER\" developer_mode=\"1\"/>\n</array>\n</root>\n";

// The main thread's font and each worker's bitmap, fonts and sounds.
void PutSoakFiles(const zntest::ZanthrunFolder& game, int workers) {
    game.Put("soak/main.mft", zntest::BlockFile());
    for (int k = 0; k < workers; ++k) {
        const std::string n = std::to_string(k);
        game.Put("soak/b" + n + ".png", zntest::images::SmallPng(static_cast<uint8_t>(40 * k)));
        for (int j = 0; j < kFontsPerWorker; ++j)
            game.Put("soak/f" + n + "_" + std::to_string(j) + ".mft", zntest::BlockFile(true));
        for (int j = 0; j < kSoundsPerWorker; ++j)
            game.Put("soak/s" + n + "_" + std::to_string(j) + ".wav",
                     zntest::WriteWav(zntest::Sine(220.0 * (k + 1) + 20 * j, 0.5, 44100, 2205)));
    }
}

// Video re-initialisations of the second soak. Each makes a new GL context, whose programs
// llvmpipe compiles again: about 0.3 s in a plain build, ten times that under ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
constexpr int kReinits = 10;
#else
constexpr int kReinits = 20;
#endif

// A square RGBA PNG of pseudo-random samples, which decodes slowly for its size.
zntest::images::Bytes NoisePng(int side, uint32_t seed) {
    zntest::images::PngSpec spec;
    spec.width = spec.height = side;
    spec.samples.resize(static_cast<size_t>(side) * side * 4);
    for (uint8_t& sample : spec.samples) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        sample = static_cast<uint8_t>(seed);
    }
    return zntest::images::EncodePng(spec);
}

// Runs the game with sound on SDL's dummy output; under the thread stage a race ends the run.
zntest::RunResult RunSoak(const zntest::ZanthrunFolder& game, const std::string& script) {
    zntest::RunOptions options;
    options.script = script;
    options.env = {{"ZN_DSOUND_SINK", "device"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"TSAN_OPTIONS", zntest::ChildTsanOptions(ZN_SOAK_TSAN_SUPPRESSIONS)}};
    options.capture_stderr = true;
    return game.Run(options);
}

// The run ended cleanly, without a race report, and every worker did its rounds.
void ExpectCleanRun(const zntest::RunResult& run, int workers) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;
    for (int k = 0; k < workers; ++k)
        EXPECT_TRUE(run.Traced("soak worker " + std::to_string(k) + " rounds=")) << run.TraceText();
}

// A game that re-initialises video (its sizes kept), with the log on and each worker's files.
void PutReinitGame(const zntest::ZanthrunFolder& game, int workers) {
    game.Put("prog.xml", zntest::ProgXml("FREE_RESOLUTION", 1000));
    game.Put("developer.xml", zntest::kDeveloperLogXml);
    PutSoakFiles(game, workers);
}

// The video re-initialisations the program saw through.
int Reinits(const zntest::RunResult& run) {
    int reinits = 0;
    for (const std::string& line : run.trace) reinits += line == "event 11 after=1";
    return reinits;
}

}  // namespace

TEST(SoakRunMT, WorkersLoadAndReleaseWhileTheMainThreadDrawsAndPlays) {
    zntest::ZanthrunFolder game{ZN_ZANTHRUN, ZN_PROGRAM_GOOD};
    game.Put("prog.xml", zntest::ProgXml("SHOW_FPS", 1000));
    game.Put("developer.xml", kDeveloperXml);
    PutSoakFiles(game, kWorkers);
    const zntest::RunResult run =
        RunSoak(game, "width=320;height=240;ref_counted=1;font=soak/main.mft;text=Soak|ff8000|ing;soak=" +
                          std::to_string(kWorkers) + ";soak_frames=1200;soak_rounds=100");

    ExpectCleanRun(run, kWorkers);
    const int quit = run.Index("soak quit");
    ASSERT_GE(quit, 0) << run.TraceText();
    int updates = 0, voices = 0;
    ASSERT_EQ(std::sscanf(run.trace[quit].c_str(), "soak quit updates=%d voices=%d", &updates, &voices), 2);
    EXPECT_GE(updates, 1200);
    EXPECT_GT(voices, 0);  // the null sound, used without an output, starts none
    EXPECT_TRUE(run.Traced("exit workers_running=0")) << run.TraceText();
}

// Video re-initialised every other frame (to another size, every third time fullscreen) while
// four workers load and release by name without reference counting: each round frees from the
// worker the textures of the font and of the bitmap it held since the round before, while the
// main thread draws the workers' other bitmaps and text, plays their sounds and renders into a
// target. Every re-initialisation ends the device and makes a new one: no texture of the old
// device may outlive it, and every draw reaches the picture.
TEST(SoakRunMT, VideoReinitialisesAgainAndAgainWhileWorkersLoad) {
    constexpr int kReinitWorkers = 4;
    zntest::ZanthrunFolder game{ZN_ZANTHRUN, ZN_PROGRAM_GOOD};
    PutReinitGame(game, kReinitWorkers);
    for (int k = 0; k < kReinitWorkers; ++k)
        game.Put("soak/c" + std::to_string(k) + ".png", NoisePng(256, 2463534242u + k));
    const zntest::RunResult run =
        RunSoak(game, "width=320;height=240;font=soak/main.mft;text=Soak|ff8000|ing;soak=" +
                          std::to_string(kReinitWorkers) +
                          ";reinit=2;soak_frames=" + std::to_string(2 * kReinits) + ";soak_rounds=10");

    ExpectCleanRun(run, kReinitWorkers);
    EXPECT_GE(Reinits(run), kReinits - 1) << run.TraceText();
    std::string log;
    for (const std::string& line : run.log) log += line + "\n";
    EXPECT_EQ(log.find("Should be zero."), std::string::npos) << log;
    EXPECT_EQ(log.find("vertex memory"), std::string::npos) << log;
}

// Six workers load and release fonts of their own as fast as they can, without reference
// counting, so a record a release frees is soon another load's; the main thread never touches
// them, but its frame uploads their atlases and video re-initialises every few frames.
TEST(SoakRunMT, WorkersCyclingFontsOfTheirOwnMeetNeitherTheFrameNorTheRenderer) {
    constexpr int kFontWorkers = 6;
    zntest::ZanthrunFolder game{ZN_ZANTHRUN, ZN_PROGRAM_GOOD};
    PutReinitGame(game, kFontWorkers);
    const zntest::RunResult run =
        RunSoak(game, "width=320;height=240;soak=" + std::to_string(kFontWorkers) +
                          ";soak_fonts=1;reinit=8;soak_frames=" + std::to_string(8 * kReinits / 2) +
                          ";soak_rounds=200");
    ExpectCleanRun(run, kFontWorkers);
    EXPECT_GE(Reinits(run), kReinits / 2 - 1) << run.TraceText();
}

// F5 in developer mode drops and reloads every referenced bitmap on the main thread, while two
// workers load and release a bitmap each and set the frame of a sequence each holds. The
// manifest gives the sequences' frames a pack mode, which each load of a frame logs: every
// press reloads both sequences.
TEST(SoakRunMT, F5ReloadsBitmapsWhileWorkersLoadReleaseAndSetFrames) {
    constexpr int kPresses = 40;
    zntest::ZanthrunFolder game{ZN_ZANTHRUN, ZN_PROGRAM_GOOD};
    game.Put("prog.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
             "<node id=\"APPLICATION\" fps_limit=\"1000\" manifest=\"data/manifest.xml\"/>\n</array>\n"
             "<array id=\"VARIANTS\">\n<node id=\"WINDOWS/LARGE\" resolutions=\"*\"/>\n</array>\n</root>\n");
    game.Put(
        "developer.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
        "<node id=\"DEVELOPER\" developer_mode=\"1\" console=\"1\" logging=\"1\"/>\n</array>\n</root>\n");
    std::string manifest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"BITMAPS\">\n";
    for (int k = 0; k < 2; ++k) {
        const std::string n = std::to_string(k);
        game.Put("f5/b" + n + ".png", zntest::images::SmallPng(static_cast<uint8_t>(40 * k)));
        for (int f = 0; f < 3; ++f) {
            const std::string frame = "f5/q" + n + "-000" + std::to_string(f) + ".png";
            game.Put(frame, zntest::images::SmallPng(static_cast<uint8_t>(60 * f + k)));
            manifest += "<node id=\"" + frame + "\" w=\"8\" h=\"8\" pack_mode=\"NO_PADDING\"/>\n";
        }
    }
    game.Put("data/manifest.xml", manifest + "</array>\n</root>\n");
    const zntest::RunResult run =
        RunSoak(game, "width=320;height=240;ref_counted=1;f5=" + std::to_string(kPresses));

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;
    EXPECT_TRUE(run.Traced("f5 quit presses=" + std::to_string(kPresses))) << run.TraceText();
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(run.Traced("f5 worker " + std::to_string(k) + " turns=")) << run.TraceText();
    int frame_loads = 0;
    for (const std::string& line : run.log)
        frame_loads += line.find("Using pack mode 'NO_PADDING'") != std::string::npos;
    EXPECT_GE(frame_loads, 2 * 3 * (kPresses + 1)) << run.err;
}

// Frames and rounds of every worker in the soak of shared names: under ThreadSanitizer a frame
// takes a hundred times as long, and a few rounds show a race.
#if defined(__SANITIZE_THREAD__)
constexpr int kSharedFrames = 20, kSharedRounds = 20;
#else
constexpr int kSharedFrames = 400, kSharedRounds = 150;
#endif

// Six workers with reference counting get or load, change and release resources by names they
// all share (bitmaps in every cache mode, fonts measured, saved and re-made, sounds, created
// bitmaps), while the main thread refreshes four of the shared bitmaps it holds, every frame
// here, draws bitmaps and fonts and renders into a target. Then the workers stop and the game
// quits: under the leak check every texture must have gone with its record, and the device
// with them. ZN_SHARED_SOAK_MS makes a run by hand last at least that long.
TEST(SoakRunMT, WorkersSharingNamesLoseNoTexture) {
    constexpr int kSharedWorkers = 6;
    const char* ms = std::getenv("ZN_SHARED_SOAK_MS");
    zntest::ZanthrunFolder game{ZN_ZANTHRUN, ZN_PROGRAM_GOOD};
    game.Put("prog.xml", zntest::ProgXml("", 1000));
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        game.Put("shared/f" + n + ".mft", zntest::BlockFile(i % 2 == 0));
        if (i < 7) game.Put("shared/b" + n + ".png", zntest::images::SmallPng(static_cast<uint8_t>(30 * i)));
        if (i >= 4) continue;
        game.Put("shared/m" + n + ".png", zntest::images::SmallPng(static_cast<uint8_t>(200 + i)));
        game.Put("shared/s" + n + ".wav", zntest::WriteWav(zntest::Sine(220.0 + 40 * i, 0.5, 44100, 2205)));
    }
    const zntest::RunResult run = RunSoak(
        game, "width=320;height=240;ref_counted=1;shared_refresh=1;shared=" + std::to_string(kSharedWorkers) +
                  ";shared_frames=" + std::to_string(kSharedFrames) +
                  ";shared_rounds=" + std::to_string(kSharedRounds) + ";shared_ms=" + (ms ? ms : "0"));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_TRUE(run.Traced("shared quit")) << run.TraceText();
    EXPECT_TRUE(run.Traced("exit workers_running=0")) << run.TraceText();
}
