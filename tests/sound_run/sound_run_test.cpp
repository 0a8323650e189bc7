// zanthrun with the test program's sound verb, as a child process from its own temporary game
// folder (no engine state is shared): under SDL's disk driver the output file holds the tone
// at the level asked; without a usable driver, or with NO_SOUND, the null sound is used and
// the run still ends with 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/run_zanthrun.h"
#include "tests/fixtures/sound_files.h"

namespace {

constexpr int kRate = 44100;

struct SoundRun {
    zntest::RunResult run;
    std::vector<int16_t> output;  // interleaved stereo frames the disk driver wrote
};

SoundRun RunWithSound(const zntest::EnvVars& env, const std::string& features = "") {
    zntest::ZanthrunFolder game{ZN_ZANTHRUN, ZN_PROGRAM_GOOD};
    game.Put("tone.wav", zntest::WriteWav(zntest::Sine(440, 0.8, kRate, kRate * 2)));
    game.Put("prog.xml", zntest::ProgXml(features));
    game.Put("developer.xml", zntest::kDeveloperLogXml);
    const std::string raw = (game.Root() / "out.raw").string();
    zntest::RunOptions options;
    options.script = "width=320;height=240;sound=tone;sound_volume=0.5;quit_at=60";
    options.env = {{"SDL_DISKAUDIOFILE", raw}};
    options.env.insert(options.env.end(), env.begin(), env.end());
    SoundRun result;
    result.run = game.Run(options);
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    result.output.resize(bytes.size() / 2);
    if (!result.output.empty()) std::memcpy(result.output.data(), bytes.data(), result.output.size() * 2);
    return result;
}

bool Logged(const zntest::RunResult& run, const std::string& text) {
    for (const std::string& line : run.log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string Log(const zntest::RunResult& run) {
    std::string all;
    for (const std::string& line : run.log) all += line + "\n";
    return all;
}

}  // namespace

TEST(SoundRun, DiskDriverOutputHoldsTheToneAtTheLevelAsked) {
    const SoundRun r = RunWithSound({{"ZN_DSOUND_SINK", "device"}, {"SDL_AUDIODRIVER", "disk"}});
    ASSERT_EQ(r.run.exit_code, 0) << Log(r.run);
    EXPECT_TRUE(Logged(r.run, "SoundImp initialized.")) << Log(r.run);
    ASSERT_TRUE(r.run.Traced("sound voice=")) << r.run.TraceText();
    EXPECT_FALSE(r.run.Traced("sound voice=0")) << r.run.TraceText();

    // The tone starts after the silence written before the program's Init.
    const size_t frames = r.output.size() / 2;
    size_t first = 0;
    while (first < frames && r.output[first * 2] == 0 && r.output[first * 2 + 1] == 0) ++first;
    size_t last = frames;
    while (last > first && r.output[(last - 1) * 2] == 0) --last;
    ASSERT_GT(last - first, (size_t)kRate / 5) << "frames written " << frames;

    // Volume 0.5 is -1000 hundredths of a decibel: 0.3162 of the tone's level, both sides.
    const double want = 0.8 * 32767 * 0.3162;
    for (int side = 0; side < 2; ++side) {
        int peak = 0;
        for (size_t i = first; i < last; ++i) peak = std::max(peak, std::abs((int)r.output[i * 2 + side]));
        EXPECT_NEAR(peak, want, want * 0.01 + 1) << side;
    }
    int crossings = 0;
    for (size_t i = first + 1; i < last; ++i)
        if (r.output[(i - 1) * 2] < 0 && r.output[i * 2] >= 0) ++crossings;
    EXPECT_NEAR(crossings * (double)kRate / (double)(last - first), 440, 10);
}

TEST(SoundRun, WithoutAUsableDriverTheNullSoundIsUsed) {
    struct Case {
        zntest::EnvVars env;
        std::string features;
        const char* line;
    };
    const Case cases[] = {
        {{{"ZN_DSOUND_SINK", "device"}, {"SDL_AUDIODRIVER", "no-such-driver"}},
         "",
         "No Sound Implementation available."},
        {{{"ZN_DSOUND_SINK", "device"}, {"SDL_AUDIODRIVER", "disk"}},
         "NO_SOUND",
         "Sounds disabled. Null Sound Implementation in use."},
        {{}, "", "No Sound Implementation available."},  // the tests' own sink: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SoundRun r = RunWithSound(c.env, c.features);
        EXPECT_EQ(r.run.exit_code, 0) << Log(r.run);
        EXPECT_TRUE(Logged(r.run, c.line)) << Log(r.run);
        EXPECT_TRUE(r.run.Traced("sound voice=0")) << r.run.TraceText();
        EXPECT_TRUE(r.output.empty());
    }
}
