// The DirectSound device of the stand-in: DirectSoundCreate, the cooperative level, buffer
// creation, and the output (SDL2 audio on the default device, or the tests' capture sink).
// The output opens with the first device and closes at the last device's release.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "sys/dsound/dsound_internal.h"
#include "sys/win32/win32_base.h"

namespace dsound {

DSoundTestSink SinkFromEnvironment() {
    const char* value = std::getenv("ZN_DSOUND_SINK");
    // An unset or unknown value selects the real device.
    if (!value) return DSOUND_SINK_DEVICE;
    if (std::strcmp(value, "capture") == 0) return DSOUND_SINK_CAPTURE;
    if (std::strcmp(value, "none") == 0) return DSOUND_SINK_NONE;
    return DSOUND_SINK_DEVICE;
}

namespace {

void SDLCALL OutputCallback(void*, Uint8* stream, int length) {
    // length is in bytes, two per 16-bit sample.
    Mix(reinterpret_cast<int16_t*>(stream), length / 2);
}

// Opens SDL audio with the current output format; caller holds device_lock.
bool OpenOutput() {
    State& s = Get();
    // With no sink the output never opens, and DirectSoundCreate fails with DSERR_NODRIVER.
    if (s.sink == DSOUND_SINK_NONE) return false;
    // Capture marks the output open and counts it without touching SDL.
    if (s.sink == DSOUND_SINK_CAPTURE) {
        s.output_open = true;
        ++s.open_count;
        return true;
    }
    // SDL's audio device watch and the device's own thread are SDL's, not the program's.
    Win32_LibraryThreadScope audio_threads;
    if (!s.sdl_audio_up) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        s.sdl_audio_up = true;
    }
    SDL_AudioSpec want{};
    {
        // SetFormat writes the output format under this lock, so it is read under it too.
        std::lock_guard<std::mutex> guard(s.lock);
        want.freq = (int)s.output.nSamplesPerSec;
        want.channels = (Uint8)s.output.nChannels;
    }
    want.format = AUDIO_S16LSB;
    // Requests 1024 frames per callback, the same value State::lead_frames starts with.
    want.samples = 1024;
    want.callback = OutputCallback;
    // With no obtained spec and no allowed changes, SDL converts between this format and the
    // device's own.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id == 0) return false;
    s.sdl_device = id;
    s.output_open = true;
    ++s.open_count;
    // Unpausing starts the callbacks into Mix.
    SDL_PauseAudioDevice(id, 0);
    return true;
}

// Caller holds device_lock but not lock: closing waits for a running callback, which takes it.
void CloseOutput() {
    State& s = Get();
    if (!s.output_open) return;
    // The capture sink has no SDL device, so only the flag and the count change.
    if (s.sdl_device) {
        SDL_CloseAudioDevice(s.sdl_device);
        s.sdl_device = 0;
    }
    s.output_open = false;
    ++s.close_count;
}

bool ValidSecondaryFormat(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_PCM && f->wBitsPerSample == 16 && f->nChannels >= 1 &&
           f->nChannels <= 2 && f->nBlockAlign == 2 * f->nChannels && f->nSamplesPerSec >= DSBFREQUENCY_MIN &&
           f->nSamplesPerSec <= DSBFREQUENCY_MAX && f->nAvgBytesPerSec == f->nBlockAlign * f->nSamplesPerSec;
}

// Only these creation flags are kept in a buffer's desc; others are dropped.
constexpr DWORD kKeptFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                             DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;

class Device final : public IDirectSound {
   public:
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        HRESULT failed;
        if (ShouldFail(DSOUND_CALL_SetCooperativeLevel, &failed)) return failed;
        // The window and level are only checked, never stored.
        if (!window || level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override {
        HRESULT failed;
        if (ShouldFail(DSOUND_CALL_CreateSoundBuffer, &failed)) return failed;
        if (!desc || !out || outer || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
        *out = nullptr;
        Buffer* b = nullptr;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // The primary buffer takes no size or format. It has no ring and is not added to the
            // mix list; its SetFormat sets the output format.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            b = new (std::nothrow) Buffer;
            if (!b) return DSERR_OUTOFMEMORY;
            b->primary = true;
            b->desc = *desc;
            *out = b;
            return DS_OK;
        }
        if (!ValidSecondaryFormat(desc->lpwfxFormat)) return DSERR_BADFORMAT;
        const WAVEFORMATEX& f = *desc->lpwfxFormat;
        // The size must hold whole frames: 1002 bytes of 4-byte stereo frames is rejected.
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
            desc->dwBufferBytes % f.nBlockAlign) {
            return DSERR_INVALIDPARAM;
        }
        b = new (std::nothrow) Buffer;
        if (!b) return DSERR_OUTOFMEMORY;
        // The zeroed ring plays silence until it is written.
        b->ring = static_cast<uint8_t*>(std::calloc(desc->dwBufferBytes, 1));
        if (!b->ring) {
            delete b;
            return DSERR_OUTOFMEMORY;
        }
        b->desc = *desc;
        b->desc.dwFlags &= kKeptFlags;
        b->format = f;
        b->format.cbSize = 0;
        // desc points at the buffer's own copy of the format, so the caller's may go away.
        b->desc.lpwfxFormat = &b->format;
        b->bytes = desc->dwBufferBytes;
        b->frequency = f.nSamplesPerSec;
        {
            State& s = Get();
            std::lock_guard<std::mutex> guard(s.lock);
            // From here Mix sees the buffer, but it adds nothing until Play.
            s.buffers.push_back(b);
        }
        *out = b;
        return DS_OK;
    }

    ULONG Release() override {
        State& s = Get();
        {
            std::lock_guard<std::mutex> device(s.device_lock);
            // Each device is counted once, and the last one closes the output. Release always
            // deletes and returns 0.
            if (--s.devices == 0) CloseOutput();
        }
        delete this;
        return 0;
    }
};

}  // namespace

State& Get() {
    // Runs once. The output starts as 44100 Hz stereo 16-bit.
    static State* state = [] {
        State* s = new State;
        s->output = DefaultOutputFormat();
        s->sink = SinkFromEnvironment();
        return s;
    }();
    return *state;
}

WAVEFORMATEX DefaultOutputFormat() {
    return WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
}

bool ShouldFail(DSoundTestCall call, HRESULT* result) {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.fail_nth[call] <= 0) return false;
    // A countdown: with fail_nth 3 the first two calls pass and the third fails with fail_result.
    // The count then stays 0, so later calls pass.
    if (--s.fail_nth[call] > 0) return false;
    *result = s.fail_result[call];
    return true;
}

void ReopenOutput() {
    State& s = Get();
    // Only the real device is reopened; the capture sink keeps its counts unchanged.
    if (!s.output_open || s.sink != DSOUND_SINK_DEVICE) return;
    CloseOutput();
    OpenOutput();
}

}  // namespace dsound

using namespace dsound;

HRESULT DirectSoundCreate(const void* guid, IDirectSound** device, void* outer) {
    HRESULT failed;
    if (ShouldFail(DSOUND_CALL_DirectSoundCreate, &failed)) return failed;
    if (!device || guid || outer) return DSERR_INVALIDPARAM;
    *device = nullptr;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.device_lock);
    // The first device opens the output; later devices share it.
    if (!s.output_open && !OpenOutput()) return DSERR_NODRIVER;
    Device* d = new (std::nothrow) Device;
    if (!d) {
        // The output is closed only if no other device is using it.
        if (s.devices == 0) CloseOutput();
        return DSERR_OUTOFMEMORY;
    }
    ++s.devices;
    *device = d;
    return DS_OK;
}
