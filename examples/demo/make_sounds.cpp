// Writes the demo's sounds at build time with the test fixtures' WAV and Ogg writers:
//   sfx/blip.wav        a short falling tone (key 1)
//   sfx/hum.wav         one second that loops without a click (keys 2 and 3)
//   music/theme.ogg     twelve seconds of arpeggio, long enough to be streamed (key M)
//   music/set1..3.ogg   three two-second chords, and music/set.mpl listing them (key N)
// Usage: demo_sounds <data folder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/sound_files.h"

namespace {

constexpr int kRate = 44100;

bool Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

double Note(int semitones_from_a4) {
    return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0);
}

// Stereo notes one after another, each with a soft attack and decay, the right side delayed.
std::vector<int16_t> Arpeggio(const std::vector<int>& notes, double note_s, int repeats) {
    const int per_note = static_cast<int>(note_s * kRate);
    std::vector<int16_t> out;
    for (int r = 0; r < repeats; ++r) {
        for (int n : notes) {
            const double hz = Note(n);
            for (int i = 0; i < per_note; ++i) {
                const double t = static_cast<double>(i) / kRate;
                const double envelope = std::min(1.0, t * 50.0) * std::exp(-3.0 * t / note_s);
                const double left = std::sin(2.0 * M_PI * hz * t) * envelope * 0.35;
                const double right = std::sin(2.0 * M_PI * hz * (t - 0.004)) * envelope * 0.3;
                out.push_back(static_cast<int16_t>(std::lround(left * 32767)));
                out.push_back(static_cast<int16_t>(std::lround(right * 32767)));
            }
        }
    }
    return out;
}

// A held stereo chord of `seconds`, faded in and out at its ends.
std::vector<int16_t> Chord(const std::vector<int>& notes, double seconds) {
    const int frames = static_cast<int>(seconds * kRate);
    std::vector<int16_t> out;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double edge = std::min({1.0, t * 20.0, (seconds - t) * 20.0});
        double v = 0;
        for (int n : notes) v += std::sin(2.0 * M_PI * Note(n) * t);
        v = v / static_cast<double>(notes.size()) * 0.4 * edge;
        out.push_back(static_cast<int16_t>(std::lround(v * 32767)));
        out.push_back(static_cast<int16_t>(std::lround(v * 32767)));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_sounds <data folder>\n");
        return 2;
    }
    const std::filesystem::path data = argv[1];
    using zntest::WriteOgg;
    using zntest::WriteWav;

    std::vector<int16_t> blip(kRate / 4);
    for (size_t i = 0; i < blip.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        blip[i] = static_cast<int16_t>(
            std::lround(std::sin(2.0 * M_PI * (880.0 - 800.0 * t) * t) * std::exp(-12.0 * t) * 0.7 * 32767));
    }
    // Whole periods of 110 and 165 Hz in one second, so the loop point is seamless.
    std::vector<int16_t> hum(kRate);
    for (size_t i = 0; i < hum.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        hum[i] = static_cast<int16_t>(std::lround(
            (std::sin(2.0 * M_PI * 110.0 * t) * 0.3 + std::sin(2.0 * M_PI * 165.0 * t) * 0.15) * 32767));
    }
    bool ok = Save(data / "sfx/blip.wav", WriteWav(blip)) && Save(data / "sfx/hum.wav", WriteWav(hum));
    ok = ok && Save(data / "music/theme.ogg", WriteOgg(Arpeggio({-9, -5, -2, 3, -2, -5}, 0.25, 8), 2, kRate));
    const std::vector<int> chords[3] = {{-9, -5, -2}, {-4, 0, 3}, {-7, -2, 2}};
    std::string playlist;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "music/set" + std::to_string(i + 1) + ".ogg";
        ok = ok && Save(data / name, WriteOgg(Chord(chords[i], 2.0), 2, kRate));
        playlist += "data/" + name + "\r\n";
    }
    ok = ok && Save(data / "music/set.mpl", std::vector<uint8_t>(playlist.begin(), playlist.end()));
    if (!ok) std::fprintf(stderr, "demo_sounds: could not write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
