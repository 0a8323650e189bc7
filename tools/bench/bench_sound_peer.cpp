// The SDL_mixer peer of the sound benchmark. SDL's disk driver with SDL_DISKAUDIODELAY=0 mixes
// as fast as it can into /dev/null; the post-mix hook counts the audio produced and reads the
// audio thread's CPU clock, so the figure is CPU time per second of audio, as for the driver.
#include <SDL.h>
#include <SDL_mixer.h>
#include <time.h>

#include <atomic>
#include <cstdlib>

#include "tools/bench/bench_sound.h"

namespace {

constexpr int kRate = 44100;

struct Meter {
    std::atomic<long long> bytes{0};
    std::atomic<double> cpu_start{-1.0};
    std::atomic<double> cpu_now{0.0};
    long long skip_bytes = kRate * 4 / 10;  // the first 0.1 s warms up
};
Meter meter;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void PostMix(void*, Uint8*, int len) {
    if (meter.cpu_start < 0.0) {
        meter.skip_bytes -= len;
        if (meter.skip_bytes <= 0) meter.cpu_start = ThreadCpuSeconds();
        return;
    }
    meter.bytes += len;
    meter.cpu_now = ThreadCpuSeconds();
}

bool Open() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    meter.bytes = 0;
    meter.cpu_start = -1.0;
    meter.skip_bytes = kRate * 4 / 10;
    Mix_SetPostMix(PostMix, nullptr);
    return true;
}

// Waits until audio_seconds were mixed; answers CPU seconds per second of audio.
double Measure(double audio_seconds) {
    const long long want = (long long)(audio_seconds * kRate * 4);
    for (int i = 0; i < 60000 && meter.bytes < want; ++i) SDL_Delay(1);
    Mix_SetPostMix(nullptr, nullptr);
    const double seconds = (double)meter.bytes / (kRate * 4);
    return seconds > 0 ? (meter.cpu_now - meter.cpu_start) / seconds : -1.0;
}

void Close() {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

double PeerMixCpuMs(const std::vector<BenchVoice>& voices, double audio_seconds) {
    if (!Open()) return -1.0;
    Mix_AllocateChannels((int)voices.size());
    std::vector<Mix_Chunk*> chunks;
    for (size_t i = 0; i < voices.size(); ++i) {
        Mix_Chunk* chunk = Mix_LoadWAV(voices[i].file.c_str());
        if (!chunk) continue;
        chunks.push_back(chunk);
        const int channel = (int)i;
        Mix_Volume(channel, (int)(voices[i].volume * MIX_MAX_VOLUME));
        const float pan = voices[i].pan;
        Mix_SetPanning(channel, (Uint8)(pan > 0 ? 255 * (1 - pan) : 255),
                       (Uint8)(pan < 0 ? 255 * (1 + pan) : 255));
        Mix_PlayChannel(channel, chunk, -1);
    }
    const double cpu = Measure(audio_seconds);
    Mix_HaltChannel(-1);
    for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
    Close();
    return cpu < 0 ? -1.0 : cpu * 1000.0;
}

double PeerStreamRate(const std::string& file, double audio_seconds) {
    if (!Open()) return -1.0;
    Mix_Music* music = Mix_LoadMUS(file.c_str());
    double cpu = -1.0;
    if (music && Mix_PlayMusic(music, -1) == 0) cpu = Measure(audio_seconds);
    Mix_HaltMusic();
    if (music) Mix_FreeMusic(music);
    Close();
    return cpu > 0 ? 1.0 / cpu : -1.0;
}
