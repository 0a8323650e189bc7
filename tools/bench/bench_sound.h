// Sound benchmark cases: CPU time per second of audio mixed by the engine's driver through the
// DirectSound stand-in's capture sink, and streaming decode speed, each beside SDL_mixer.
#pragma once

#include <string>
#include <vector>

// One voice of a mix: a file of the benchmark folder, looping.
struct BenchVoice {
    std::string file;
    float volume, pan, pitch;
};

// SDL_mixer mixing the same voices through SDL's disk driver with no delay; answers CPU
// milliseconds of its audio thread per second of audio, or -1. It has no pitch: without
// own_rates every voice plays at the file's rate, with own_rates an effect first reads each
// voice at its pitch as the DirectSound stand-in does (linear interpolation).
double PeerMixCpuMs(const std::vector<BenchVoice>& voices, double audio_seconds, bool own_rates);
// SDL_mixer playing an Ogg file as music; answers seconds of audio per CPU second, or -1.
double PeerStreamRate(const std::string& file, double audio_seconds);

// Runs the sound cases and prints their table; 0 on success.
int RunSoundBench(double audio_seconds);
