// SKRV, the engine's own sound driver over DirectSound (sys/dsound). It owns 128 playback
// channels, each one looping DirectSound buffer that a mixer thread refills half a buffer at a
// time from the channel's sample: PCM in memory, an Ogg Vorbis stream decoded while it plays,
// or a playlist of segments. It is reached through the function table skrvDriver; the sound
// adapter (SoundImpSKRV) builds it with SKRV_GetDriver and calls nothing else, except the few
// sample helpers at the end of this header that build playlists.
//
// Threads: every entry may be called from any thread. Lock order: the engine's GET_SOUND, the
// sample-table lock, the driver's critical section, the stand-in's lock.
#pragma once

#include <cstdint>

// ---- Samples ---------------------------------------------------------------------------
constexpr int SKRV_MAX_SAMPLES = 512;
constexpr int SKRV_MAX_PLAYLIST_ENTRIES = 64;

// skrvSample.type
constexpr int SKRV_SAMPLE_SILENT = 0;    // nothing loaded
constexpr int SKRV_SAMPLE_PCM = 1;       // 16-bit PCM in memory
constexpr int SKRV_SAMPLE_STREAM = 2;    // Ogg Vorbis kept compressed, decoded per channel
constexpr int SKRV_SAMPLE_PLAYLIST = 3;  // entries played one after the other

// SKRV_LoadSample flags
constexpr uint32_t SKRV_LOAD_STREAM = 0x1;  // an Ogg Vorbis file is always streamed
constexpr uint32_t SKRV_LOAD_EMPTY = 0x8;   // a named empty record, no file (playlists)

// SKRV_DynSwitchSample flags; the first that matches chooses the switch.
constexpr uint32_t SKRV_SWITCH_HARD = 0x4;             // at once, same volume and pan
constexpr uint32_t SKRV_SWITCH_CROSSFADE = 0x20;       // restart, 5 s crossfade
constexpr uint32_t SKRV_SWITCH_CROSSFADE_SHORT = 0x8;  // restart, 1 s crossfade
constexpr uint32_t SKRV_SWITCH_CONTINUE = 0x80;        // with 0x8: start at the old position

// A sample record. The table has 512 of them plus one shared fallback record that is never
// named; a record is shared by every load of the same path and counted by its owners.
struct skrvSample {
    char* name;          // the path it was loaded from; null = free record
    int32_t play_count;  // channels playing it now
    int32_t type;        // SKRV_SAMPLE_*
    uint32_t flags;      // as given to SKRV_LoadSample
    int32_t channels;    // 1 or 2; 0 when nothing was loaded
    int32_t bits;        // 16 once loaded
    int32_t rate;        // frames per second
    uint8_t* data;       // PCM (type 1) or the whole Ogg Vorbis file (type 2)
    int32_t data_bytes;
    int32_t decoded_bytes;                           // type 2: PCM bytes the whole stream decodes to
    skrvSample* entries[SKRV_MAX_PLAYLIST_ENTRIES];  // type 3: segments, each an owned load
    int32_t entry_count;
    int32_t owners;   // loads not yet freed; the record goes at 0
    int32_t loading;  // 1 while its file is read; other loaders of the path wait
};

// Called with a text the driver wants shown; the driver itself never calls it.
typedef void (*skrvReservedCallback)(const char* text);

// ---- The driver table ------------------------------------------------------------------
constexpr uint32_t SKRV_DRIVER_VERSION = 1;

// Handles: positive channel handles from SKRV_Play; 0 and other negatives name no channel.
// -1 names every channel in use for the pitch, volume, pan, paused and stop entries.
// While the driver is not running the channel entries do nothing and the getters answer
// their neutral values.
struct skrvDriver {
    uint32_t version;  // SKRV_DRIVER_VERSION
    // 1. Opens DirectSound and the channel buffers, starts the mixer thread; false (with
    // nothing left running) at the first failing step.
    bool (*SKRV_InitAudio)(int rate, int channels, uint32_t flags);
    // 2. Stops the mixer thread (joined), every channel, frees every sample, closes output.
    void (*SKRV_ShutdownAudio)();
    // 3. Stores a callback; never called by the driver.
    void (*SKRV_SetReserved)(skrvReservedCallback callback);
    // 4. Master volume 0..1 applied to every channel.
    void (*SKRV_SetMasterVolume)(float volume);
    float (*SKRV_GetMasterVolume)();
    // 6. Never null: a named record, the same one for the same path; the fallback when the
    // table is full. channels 0 means the load failed.
    skrvSample* (*SKRV_LoadSample)(const char* path, uint32_t flags);
    // 7. Gives up one owner; at 0 stops its channels and frees the record.
    void (*SKRV_FreeSample)(skrvSample* sample);
    // 8. Starts a sample (flags bit 0: looping); the channel handle, 0 when refused.
    int (*SKRV_Play)(skrvSample* sample, float volume, float pan, float pitch, uint32_t flags);
    void (*SKRV_SetChannelPitch)(int handle, float pitch);
    void (*SKRV_SetChannelVolume)(int handle, float volume);
    void (*SKRV_SetChannelPan)(int handle, float pan);
    void (*SKRV_SetChannelLoop)(int handle, bool looping);
    void (*SKRV_SetChannelPaused)(int handle, bool paused);
    float (*SKRV_GetChannelPitch)(int handle);
    float (*SKRV_GetChannelVolume)(int handle);
    float (*SKRV_GetChannelPan)(int handle);
    int (*SKRV_GetChannelLoop)(int handle);
    int (*SKRV_GetChannelPaused)(int handle);
    skrvSample* (*SKRV_GetChannelSample)(int handle);
    // 20. 0 free or unknown, 1 playing, 2 paused.
    int (*SKRV_GetChannelState)(int handle);
    // 21. Moves a playing playlist channel to another playlist (SKRV_SWITCH_* flags).
    void (*SKRV_DynSwitchSample)(int handle, skrvSample* playlist, int start_segment, uint32_t flags);
    void (*SKRV_StopChannel)(int handle);
    // 23. Fades the channel volume to target over seconds; a fade to 0 stops the channel.
    void (*SKRV_FadeChannelVolume)(int handle, float target, float seconds);
    // 24. One mixer pass on the caller's thread.
    void (*SKRV_Update)();
    // 25. False silences every buffer, true resumes the channels not paused.
    void (*SKRV_SetActive)(bool active);
};

// The driver's table, filled in entry order; the same object for the whole run.
const skrvDriver* SKRV_GetDriver();

// ---- Entries as plain functions (the table points at these) -----------------------------
bool SKRV_InitAudio(int rate, int channels, uint32_t flags);
void SKRV_ShutdownAudio();
void SKRV_SetReserved(skrvReservedCallback callback);
void SKRV_SetMasterVolume(float volume);
float SKRV_GetMasterVolume();
skrvSample* SKRV_LoadSample(const char* path, uint32_t flags);
void SKRV_FreeSample(skrvSample* sample);
int SKRV_Play(skrvSample* sample, float volume, float pan, float pitch, uint32_t flags);
void SKRV_SetChannelPitch(int handle, float pitch);
void SKRV_SetChannelVolume(int handle, float volume);
void SKRV_SetChannelPan(int handle, float pan);
void SKRV_SetChannelLoop(int handle, bool looping);
void SKRV_SetChannelPaused(int handle, bool paused);
float SKRV_GetChannelPitch(int handle);
float SKRV_GetChannelVolume(int handle);
float SKRV_GetChannelPan(int handle);
int SKRV_GetChannelLoop(int handle);
int SKRV_GetChannelPaused(int handle);
skrvSample* SKRV_GetChannelSample(int handle);
int SKRV_GetChannelState(int handle);
void SKRV_DynSwitchSample(int handle, skrvSample* playlist, int start_segment, uint32_t flags);
void SKRV_StopChannel(int handle);
void SKRV_FadeChannelVolume(int handle, float target, float seconds);
void SKRV_Update();
void SKRV_SetActive(bool active);

// ---- Sample helpers for the adapter ------------------------------------------------------
// A load through the adapter holds a use from before SKRV_LoadSample until it has read the
// sample it got: shutdown frees the samples only once no use is held, and holds new ones back
// meanwhile. Never held around the driver's shutdown.
void SKRV_BeginSampleUse();
void SKRV_EndSampleUse();
// True for the shared record SKRV_LoadSample answers when the table is full; it is never
// named, counted or freed, and must not be turned into a playlist.
bool SKRV_IsFallbackSample(const skrvSample* sample);
// The bytes a sample plays: PCM bytes, a stream's decoded bytes, -1 for a playlist, else 0.
int32_t SKRV_SamplePlayingLength(const skrvSample* sample);
