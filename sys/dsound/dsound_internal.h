// Shared state of the DirectSound stand-in: the buffer list and output format under one lock,
// the output device and the test controls. Private to sys/dsound.
#pragma once

#include <mutex>
#include <vector>

#include "sys/dsound/dsound.h"
#include "sys/dsound/dsound_testctl.h"

namespace dsound {

class Buffer final : public IDirectSoundBuffer {
   public:
    HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2, DWORD flags) override;
    HRESULT Unlock(void* p1, DWORD n1, void* p2, DWORD n2) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT Stop() override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Restore() override;
    ULONG Release() override;

    // Fields below are read and written under State::lock. The ring's contents are written by
    // the owner between Lock and Unlock without it; the output reads them only while no lock
    // is held, and plays the copy in `saved` meanwhile.
    bool primary = false;
    DSBUFFERDESC desc{};
    WAVEFORMATEX format{};
    uint8_t* ring = nullptr;
    int locks = 0;             // Lock calls not yet unlocked
    uint8_t* saved = nullptr;  // ring-sized, made at the first Lock
    DWORD saved_from = 0;      // first frame copied at Lock
    DWORD saved_frames = 0;    // frames copied from there (wrapping), one output period's worth
    DWORD bytes = 0;
    ULONG refs = 1;
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;
    bool playing = false;
    bool looping = false;
    DWORD play_frame = 0;   // frames consumed, modulo the buffer's frames
    double fraction = 0.0;  // part of a frame already consumed while resampling

    DWORD Frames() const { return bytes / format.nBlockAlign; }
    // Frames of this buffer, at its frequency, in one output period (rounded up).
    DWORD LeadFrames() const;
    DWORD WriteCursor() const;
};

struct State {
    std::mutex lock;  // buffers, their fields and the output format
    std::vector<Buffer*> buffers;
    WAVEFORMATEX output{};
    int lead_frames = 1024;

    std::mutex device_lock;  // output open and close, taken before lock
    int devices = 0;
    bool output_open = false;
    uint32_t sdl_device = 0;
    // SDL's audio subsystem, once started, stays up for the process: quitting it joins SDL's
    // device-watch thread, which sleeps in 100 ms steps (ALSA), so every quit cost up to 100 ms.
    bool sdl_audio_up = false;
    int open_count = 0;
    int close_count = 0;

    DSoundTestSink sink = DSOUND_SINK_DEVICE;
    int fail_nth[DSOUND_CALL_COUNT] = {};
    HRESULT fail_result[DSOUND_CALL_COUNT] = {};
};

// The one state, made on first use and never destroyed, so an exit without shutdown is safe.
State& Get();
// True when this call of that kind is the one chosen to fail; result gets its answer.
bool ShouldFail(DSoundTestCall call, HRESULT* result);
// Fills out's samples with the mix (interleaved, output channels) under the state's lock, which
// also guards the output format: whole frames, any samples left over silent.
void Mix(int16_t* out, int samples);
WAVEFORMATEX DefaultOutputFormat();
// The sink ZN_DSOUND_SINK names ("capture", "none"); the device otherwise.
DSoundTestSink SinkFromEnvironment();
// Reopens the output with the current format when it is open; caller holds device_lock.
void ReopenOutput();

}  // namespace dsound
