// SKRV driver start, shutdown, master volume, activity, the mixer thread and the driver table.
// DirectSound is loaded at run time through LoadLibrary ("DSOUND.DLL"), which sys/win32
// answers with the built-in stand-in.
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "sound/skrv_internal.h"
#include "sys/win32/win32_base.h"
#include "sys/win32/win32_module.h"

namespace skrv {

// The default reserved callback; passing the text through "%s" keeps any percent signs in it from
// being read as format.
void LogReserved(const char* text) {
    ZN_Log("%s", text);
}

namespace {

struct ErrorName {
    uint32_t code;
    const char* text;
};

// Known DirectSound results and their texts.
const ErrorName kErrorNames[] = {
    {0x80004001u, "Function not supported"},
    {0x80004002u, "Unsupported interface\n-- Is DirectX 5.0 or later installed?"},
    {0x8007000Eu, "Out of memory"},
    {0x80070057u, "Invalid parameter"},
    {0x8878000Au, "Audio device in use"},
    {0x8878001Eu, "Control requested is not available"},
    {0x88780032u, "Invalid call for the current state"},
    {0x88780046u, "Caller doesn't have priority"},
    {0x88780064u, "Unsupported audio format"},
    {0x88780078u, "No audio device found"},
    {0x88780096u, "Mixing buffer was lost"},
};

// True for a failing HRESULT after naming it, so callers can write if (Failed(...)) return.
bool Failed(const char* step, HRESULT result) {
    if (SUCCEEDED(result)) return false;
    char text[1024];
    NameError(step, result, text, sizeof(text));
    Debug("SKRV DirectSound error: '%s'\n", text);
    return true;
}

// Each pass runs under pass_lock, so a pass from SKRV_Update never overlaps one here; while not
// running the thread only waits.
DWORD MixerThread(void*) {
    Driver& d = D();
    d.thread_alive = true;
    while (!d.stop_requested) {
        if (d.running) {
            std::lock_guard<std::mutex> pass(d.pass_lock);
            Pass();
        }
        // 25 ms between passes; a stop request ends the wait at once, so shutdown never waits
        // out the interval.
        std::unique_lock<std::mutex> wait(d.stop_lock);
        d.stop_signal.wait_for(wait, std::chrono::milliseconds(d.pass_interval_ms),
                               [&d] { return d.stop_requested.load(); });
    }
    d.thread_alive = false;
    return 0;
}

// The flag is set under stop_lock before the notify, so the thread cannot miss it between checking
// the predicate and starting to wait. Then the thread is joined and its handle closed; no thread
// means nothing to do.
void StopThread() {
    Driver& d = D();
    if (!d.thread) return;
    {
        std::lock_guard<std::mutex> wait(d.stop_lock);
        d.stop_requested = true;
    }
    d.stop_signal.notify_all();
    WaitForSingleObject(d.thread, INFINITE);
    CloseHandle(d.thread);
    d.thread = nullptr;
}

// Releases whatever a start made: thread (joined first), buffers, device, library.
void ReleaseAll() {
    Driver& d = D();
    StopThread();
    std::lock_guard<std::recursive_mutex> lock(d.cs);
    // Every slot of the array is released, not just channel_count of them; nulling each pointer
    // makes a second call harmless.
    for (skrvChannel& ch : d.channels) {
        if (ch.buffer) ch.buffer->Release();
        ch.buffer = nullptr;
    }
    if (d.silent) d.silent->Release();
    d.silent = nullptr;
    if (d.device) d.device->Release();
    d.device = nullptr;
    if (d.library) FreeLibrary(d.library);
    d.library = nullptr;
}

// 16-bit PCM at the driver rate: stereo at 44100 has 4-byte frames and 176400 bytes/s. With
// buffer_bytes = rate × 2, a mono buffer holds one second and a stereo one half a second. Null on
// failure.
IDirectSoundBuffer* CreateBuffer(int channels) {
    Driver& d = D();
    WORD align = (WORD)(2 * channels);
    WAVEFORMATEX format{
        WAVE_FORMAT_PCM, (WORD)channels, (DWORD)d.rate, (DWORD)(align * d.rate), align, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0x180E8, (DWORD)d.buffer_bytes, 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    if (Failed("CreateSoundBuffer", d.device->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
    return buffer;
}

// Priority level is what DirectSound requires before the primary buffer's format can be set. On a
// failure the library and device stay in the driver for ReleaseAll.
bool OpenDevice() {
    Driver& d = D();
    d.library = LoadLibrary("DSOUND.DLL");
    if (!d.library) return false;
    auto create = reinterpret_cast<LPDIRECTSOUNDCREATE>(GetProcAddress(d.library, "DirectSoundCreate"));
    if (!create) return false;
    if (Failed("DirectSoundCreate", create(nullptr, &d.device, nullptr))) return false;
    if (Failed("SetCooperativeLevel", d.device->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY))) {
        return false;
    }
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* primary = nullptr;
    if (Failed("CreateSoundBuffer", d.device->CreateSoundBuffer(&desc, &primary, nullptr))) return false;
    // 4-byte frames: two channels of 16 bits.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, (DWORD)d.rate, (DWORD)(d.rate * 4), 4, 16, 0};
    bool ok = !Failed("SetFormat", primary->SetFormat(&format));
    primary->Release();
    return ok;
}

// A stereo buffer of zeros, looping; StartBuffer stops it when a voice starts and Finish restarts
// it when the voice count reaches zero.
bool StartSilentBuffer() {
    Driver& d = D();
    d.silent = CreateBuffer(2);
    if (!d.silent) return false;
    void* p = nullptr;
    DWORD n = 0;
    if (Failed("Lock", d.silent->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) return false;
    std::memset(p, 0, n);
    d.silent->Unlock(p, n, nullptr, 0);
    d.silent->Play(0, 0, DSBPLAY_LOOPING);
    return true;
}

// A process that ends without driver shutdown still joins the thread and closes the output.
void StopAtExit() {
    Driver& d = D();
    // Clearing running first makes the mixer thread skip passes while it is stopped.
    d.running = false;
    ReleaseAll();
}

}  // namespace

Driver& D() {
    // Built on first use and never deleted, so it still exists when the exit handler runs.
    static Driver* driver = [] {
        Driver* d = new Driver;
        std::memset(d->channels, 0, sizeof(d->channels));
        d->reserved = LogReserved;
        return d;
    }();
    return *driver;
}

void Debug(const char* format, ...) {
    (void)format;  // the driver's debug output writes nothing
}

// Unlisted results print in hex; snprintf cuts the text to size.
void NameError(const char* step, HRESULT result, char* text, int size) {
    for (const ErrorName& e : kErrorNames) {
        if (e.code == (uint32_t)result) {
            std::snprintf(text, (size_t)size, "%s: %s", step, e.text);
            return;
        }
    }
    std::snprintf(text, (size_t)size, "%s: Unknown DirectSound error: 0x%x", step, (unsigned)result);
}

}  // namespace skrv

using namespace skrv;

bool SKRV_InitAudio(int rate, int channels, uint32_t flags) {
    // The static initialiser registers the exit handler once per process, however often the driver
    // starts.
    static bool exit_hook = (std::atexit(StopAtExit), true);
    (void)exit_hook;
    Driver& d = D();
    // Any running driver is shut down before the settings are replaced.
    SKRV_ShutdownAudio();
    {
        std::lock_guard<std::recursive_mutex> lock(d.cs);
        d.master_volume = 1.0f;
        d.running = false;
        d.active = false;
        d.rate = rate;
        d.requested_channels = channels;
        // Negative counts give 0; counts above SKRV_MAX_CHANNELS give that maximum.
        d.channel_count = channels < 0 ? 0 : (channels > SKRV_MAX_CHANNELS ? SKRV_MAX_CHANNELS : channels);
        d.start_flags = flags;
        d.bits = 16;
        d.output_channels = 2;
        d.voices_playing = 0;
        d.buffer_bytes = rate * 2;
        d.start_segment = 0;
        d.stop_requested = false;
    }
    // A rate of 0 or less is refused before any device is opened.
    if (rate <= 0 || !OpenDevice()) {
        ReleaseAll();
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(d.cs);
        std::memset(d.channels, 0, sizeof(d.channels));
        for (int i = 0; i < d.channel_count; ++i) {
            skrvChannel& ch = d.channels[i];
            // The last SKRV_STEREO_CHANNELS slots are stereo, the rest mono; with 8 slots and 2
            // stereo, slots 6 and 7. A failed buffer stays null, and ClaimChannel skips that slot.
            int n = i >= d.channel_count - SKRV_STEREO_CHANNELS ? 2 : 1;
            ch.buffer = CreateBuffer(n);
            ch.channels = n;
            ch.buffer_bytes = d.buffer_bytes;
        }
    }
    // Without the thread, passes run only through SKRV_Update.
    if (d.use_thread) {
        d.thread = CreateThread(MixerThread, nullptr);
        if (!d.thread) {
            ReleaseAll();
            return false;
        }
    }
    if (!StartSilentBuffer()) {
        ReleaseAll();
        return false;
    }
    {
        std::lock_guard<std::mutex> pass(d.pass_lock);
        // Set under pass_lock so the first pass after start measures no time.
        d.first_pass = true;
    }
    d.running = true;
    d.active = true;
    return true;
}

void SKRV_ShutdownAudio() {
    Driver& d = D();
    // running is cleared before the thread stops, so setters and getters return their neutral
    // results during shutdown. The thread is joined before channels finish, so no pass runs while
    // slots are cleared.
    if (!d.running) return;
    Debug("SKRV_ShutdownAudio ()\n");
    d.running = false;
    d.active = false;
    StopThread();
    {
        // Finishing closes every decoder before the samples it reads go.
        std::lock_guard<std::recursive_mutex> lock(d.cs);
        for (int i = 0; i < d.channel_count; ++i) {
            if (d.channels[i].handle) Finish(&d.channels[i]);
        }
    }
    FreeAllSamples();
    ReleaseAll();
}

void SKRV_SetReserved(skrvReservedCallback callback) {
    D().reserved = callback;
}

void SKRV_SetMasterVolume(float volume) {
    Driver& d = D();
    std::lock_guard<std::recursive_mutex> lock(d.cs);
    // NaN and negatives give 0, above 1 gives 1; each held channel's level is then re-applied with
    // the new master.
    if (std::isnan(volume) || volume < 0.0f) volume = 0.0f;
    if (volume > 1.0f) volume = 1.0f;
    d.master_volume = volume;
    for (int i = 0; i < d.channel_count; ++i) {
        skrvChannel& ch = d.channels[i];
        if (ch.handle > 0 && ch.buffer) SKRV_SetChannelVolume(ch.handle, ch.volume);
    }
}

float SKRV_GetMasterVolume() {
    Driver& d = D();
    std::lock_guard<std::recursive_mutex> lock(d.cs);
    return d.master_volume;
}

void SKRV_Update() {
    Driver& d = D();
    if (!d.running) return;
    // pass_lock keeps this pass from overlapping the mixer thread's.
    std::lock_guard<std::mutex> pass(d.pass_lock);
    Pass();
}

void SKRV_SetActive(bool active) {
    Driver& d = D();
    // An unchanged state returns before locking. Going inactive stops every buffer but keeps
    // channels held; going active restores possibly lost buffers and resumes and refills only
    // held, unpaused channels.
    if (!d.running || d.active == active) return;
    std::lock_guard<std::recursive_mutex> lock(d.cs);
    d.active = active;
    for (int i = 0; i < d.channel_count; ++i) {
        skrvChannel& ch = d.channels[i];
        if (!ch.buffer) continue;
        if (!active) {
            ch.buffer->Stop();
        } else if (ch.handle > 0 && !ch.paused) {
            ch.buffer->Restore();
            ch.buffer->Play(0, 0, DSBPLAY_LOOPING);
            Refill(&ch);
        }
    }
}

const skrvDriver* SKRV_GetDriver() {
    // Built once on first call; the returned pointer stays valid for the process.
    static const skrvDriver table = [] {
        skrvDriver t{};
        t.version = SKRV_DRIVER_VERSION;
        t.SKRV_InitAudio = SKRV_InitAudio;
        t.SKRV_ShutdownAudio = SKRV_ShutdownAudio;
        t.SKRV_SetReserved = SKRV_SetReserved;
        t.SKRV_SetMasterVolume = SKRV_SetMasterVolume;
        t.SKRV_GetMasterVolume = SKRV_GetMasterVolume;
        t.SKRV_LoadSample = SKRV_LoadSample;
        t.SKRV_FreeSample = SKRV_FreeSample;
        t.SKRV_Play = SKRV_Play;
        t.SKRV_SetChannelPitch = SKRV_SetChannelPitch;
        t.SKRV_SetChannelVolume = SKRV_SetChannelVolume;
        t.SKRV_SetChannelPan = SKRV_SetChannelPan;
        t.SKRV_SetChannelLoop = SKRV_SetChannelLoop;
        t.SKRV_SetChannelPaused = SKRV_SetChannelPaused;
        t.SKRV_GetChannelPitch = SKRV_GetChannelPitch;
        t.SKRV_GetChannelVolume = SKRV_GetChannelVolume;
        t.SKRV_GetChannelPan = SKRV_GetChannelPan;
        t.SKRV_GetChannelLoop = SKRV_GetChannelLoop;
        t.SKRV_GetChannelPaused = SKRV_GetChannelPaused;
        t.SKRV_GetChannelSample = SKRV_GetChannelSample;
        t.SKRV_GetChannelState = SKRV_GetChannelState;
        t.SKRV_DynSwitchSample = SKRV_DynSwitchSample;
        t.SKRV_StopChannel = SKRV_StopChannel;
        t.SKRV_FadeChannelVolume = SKRV_FadeChannelVolume;
        t.SKRV_Update = SKRV_Update;
        t.SKRV_SetActive = SKRV_SetActive;
        return t;
    }();
    return &table;
}
