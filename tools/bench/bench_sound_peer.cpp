// The SDL_mixer peer of the sound benchmark. SDL's disk driver with SDL_DISKAUDIODELAY=0 mixes
// as fast as it can into /dev/null; the post-mix hook counts the audio produced and reads the
// audio thread's CPU clock, so the figure is CPU time per second of audio, as for the driver.
// SDL_mixer has no pitch: for the rows where every voice plays at its own rate, each channel
// plays a silent chunk that an effect, run first, overwrites with its voice read at that rate by
// linear interpolation in 32.32 fixed point (the DirectSound stand-in's method), so both sides
// resample the same frames; SDL_mixer's panning and volume then apply as for any chunk.
#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "tools/bench/bench.h"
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

void PostMix(void*, Uint8*, int len) {
    if (meter.cpu_start < 0.0) {
        meter.skip_bytes -= len;
        if (meter.skip_bytes <= 0) meter.cpu_start = BenchThreadCpuMs() * 1e-3;
        return;
    }
    meter.bytes += len;
    meter.cpu_now = BenchThreadCpuMs() * 1e-3;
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

// One voice of a same-work row: its file's frames as SDL loaded them (16-bit, its own channel
// count) and the read position, advancing by frequency / output rate each output frame.
struct Resampler {
    const int16_t* pcm = nullptr;
    uint32_t frames = 0;
    int channels = 1;
    uint64_t position = 0, step = 0;
};

// Rounds to the nearest integer (halves up) without a library call; v is within 16 bits.
inline int16_t Round16(float v) {
    return (int16_t)((int)(v + 32768.5f) - 32768);
}

// The voice's next output frames over the channel's buffer, in local state so the loop stays
// in registers.
template <int kChannels>
void Resample(Resampler& r, int16_t* out, int frames) {
    const int16_t* pcm = r.pcm;
    const uint32_t count = r.frames;
    const uint64_t end = (uint64_t)count << 32, step = r.step;
    uint64_t position = r.position;
    for (int i = 0; i < frames; ++i) {
        const uint32_t frame = (uint32_t)(position >> 32);
        const uint32_t next = frame + 1 < count ? frame + 1 : 0;  // looping
        const float t = (float)(uint32_t)position * (float)(1.0 / 4294967296.0);
        const float l0 = pcm[frame * kChannels], l1 = pcm[next * kChannels];
        const int16_t left = Round16(l0 + (l1 - l0) * t);
        int16_t right = left;
        if (kChannels == 2) {
            const float r0 = pcm[frame * 2 + 1], r1 = pcm[next * 2 + 1];
            right = Round16(r0 + (r1 - r0) * t);
        }
        out[i * 2] = left;
        out[i * 2 + 1] = right;
        position += step;
        if (position >= end) position -= end;
    }
    r.position = position;
}

void ResampleEffect(int, void* stream, int bytes, void* data) {
    Resampler& r = *static_cast<Resampler*>(data);
    int16_t* out = static_cast<int16_t*>(stream);
    r.channels == 2 ? Resample<2>(r, out, bytes / 4) : Resample<1>(r, out, bytes / 4);
}

}  // namespace

double PeerMixCpuMs(const std::vector<BenchVoice>& voices, double audio_seconds, bool own_rates) {
    if (!Open()) return -1.0;
    Mix_AllocateChannels((int)voices.size());
    std::vector<Mix_Chunk*> chunks;
    std::vector<Resampler> resamplers(voices.size());
    std::vector<Uint8*> sources;
    std::vector<Uint8> silence(own_rates ? (size_t)kRate * 4 : 0, 0);  // one second, stereo
    for (size_t i = 0; i < voices.size(); ++i) {
        const int channel = (int)i;
        Mix_Chunk* chunk = nullptr;
        if (own_rates) {
            SDL_AudioSpec spec;
            Uint8* pcm = nullptr;
            Uint32 bytes = 0;
            if (!SDL_LoadWAV(voices[i].file.c_str(), &spec, &pcm, &bytes)) continue;
            sources.push_back(pcm);
            Resampler& r = resamplers[i];
            r.pcm = reinterpret_cast<const int16_t*>(pcm);
            r.channels = spec.channels;
            r.frames = bytes / (2u * spec.channels);
            // The driver's buffer frequency: the sample's rate times the pitch, cut to an integer.
            const double frequency = (double)(int)((float)spec.freq * voices[i].pitch);
            r.step = (uint64_t)(frequency / kRate * 4294967296.0 + 0.5);
            chunk = Mix_QuickLoad_RAW(silence.data(), (Uint32)silence.size());
            if (chunk) Mix_RegisterEffect(channel, ResampleEffect, nullptr, &r);
        } else {
            chunk = Mix_LoadWAV(voices[i].file.c_str());
        }
        if (!chunk) continue;
        chunks.push_back(chunk);
        Mix_Volume(channel, (int)(voices[i].volume * MIX_MAX_VOLUME));
        const float pan = voices[i].pan;
        Mix_SetPanning(channel, (Uint8)(pan > 0 ? 255 * (1 - pan) : 255),
                       (Uint8)(pan < 0 ? 255 * (1 + pan) : 255));
        Mix_PlayChannel(channel, chunk, -1);
    }
    const double cpu = Measure(audio_seconds);
    Mix_HaltChannel(-1);  // also drops each channel's effects
    for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
    for (Uint8* pcm : sources) SDL_FreeWAV(pcm);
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
