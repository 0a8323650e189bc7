// Private state of the SKRV driver: the channel records, the driver record and the helpers
// shared by its files (driver, channels, samples, playlists). Private to sound/.
#pragma once

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sound/skrv_driver.h"
#include "sys/dsound/dsound.h"
#include "sys/win32/win32_types.h"

constexpr int SKRV_MAX_CHANNELS = 128;
constexpr int SKRV_STEREO_CHANNELS = 8;  // the last 8 channels in use are stereo
constexpr int SKRV_MAX_PLAYS_PER_SAMPLE = 8;
constexpr int SKRV_MAX_PLAYS_FROM_POSITION = 16;
constexpr int SKRV_STREAM_DECODE_LIMIT = 256000;  // larger Ogg Vorbis files are streamed
constexpr int SKRV_MAX_DECODE_ERRORS = 34;        // the 34th consecutive error ends a decode

struct skrvChannel {
    int32_t handle;  // 0 = free
    int32_t channels;
    IDirectSoundBuffer* buffer;
    int32_t buffer_bytes;
    int32_t next_half;
    int32_t last_play_cursor;
    uint8_t started;
    skrvSample* sample;
    int32_t looping;
    int32_t paused;
    float volume;  // before the master volume
    float pan;     // -1 left .. 1 right
    float pitch;
    float fade_rate;  // volume per second; 0 = no fade
    float fade_target;
    int32_t bytes_left;    // -1 = endless
    int64_t bytes_played;  // 64-bit: hours of looping music
    int32_t read_position;
    uint8_t decoder_open;
    OggVorbis_File decoder;
    skrvSample* current_segment;
    int32_t segment_index;
    skrvSample* decoder_sample;  // whose data the decoder reads (a playlist's segment)
};

namespace skrv {

struct Driver {
    std::atomic<bool> running{false};
    std::atomic<bool> active{false};
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> thread_alive{false};
    int rate = 0;
    int requested_channels = 0;
    int channel_count = 0;
    uint32_t start_flags = 0;
    int bits = 16;
    int output_channels = 2;
    float master_volume = 1.0f;
    int buffer_bytes = 0;
    int voices_playing = 0;
    int32_t next_handle = 1;
    std::mutex pass_lock;  // SKRV_Update and the thread's pass never overlap
    std::mutex stop_lock;  // stop_requested is set under it, so the thread's wait sees it
    std::condition_variable stop_signal;
    uint32_t last_pass_ms = 0;
    bool first_pass = true;
    int start_segment = 0;
    int last_switched = 0;
    HMODULE library = nullptr;
    IDirectSound* device = nullptr;
    IDirectSoundBuffer* silent = nullptr;
    HANDLE thread = nullptr;
    bool use_thread = true;
    int pass_interval_ms = 25;  // between the mixer thread's passes
    // Every channel field, play counts, voices_playing and the master volume live under it.
    std::recursive_mutex cs;
    skrvReservedCallback reserved = nullptr;
    skrvChannel channels[SKRV_MAX_CHANNELS];
};

// The one driver record, never destroyed (an exit without shutdown stays safe).
Driver& D();

// Channels (skrv_channel.cpp); callers hold the critical section.
skrvChannel* FindChannel(int handle);
skrvChannel* ClaimChannel(int channels);
void Refill(skrvChannel* ch);
void Finish(skrvChannel* ch);
void StartBuffer(skrvChannel* ch, int handle);
int StandardCurve(float w);
int FadeCurve(float w);
void ApplyVolume(skrvChannel* ch);
int32_t FrequencyFor(const skrvSample* sample, float pitch);
// Readers return the bytes they produced; the refill zero-fills the rest.
int ReadPcm(skrvChannel* ch, uint8_t* dst, int bytes);
// One mixer pass (fades and refills); the caller holds pass_lock.
void Pass();

// Samples (skrv_sample.cpp).
bool OpenDecoder(skrvChannel* ch);
void CloseDecoder(skrvChannel* ch);
int ReadStream(skrvChannel* ch, uint8_t* dst, int bytes);
void FreeAllSamples();
void ResetSampleTable();
skrvSample* SampleRecord(int index);  // null outside the table
// The reserved callback's first value: logs its text.
void LogReserved(const char* text);

// Playlists (skrv_playlist.cpp).
int ReadPlaylist(skrvChannel* ch, uint8_t* dst, int bytes);
int SegmentIndexFor(const skrvSample* playlist, int index);

// Diagnostics go to an output that writes nothing.
void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "%s: %s" or "%s: Unknown DirectSound error: 0x%x" for step and result.
void NameError(const char* step, HRESULT result, char* text, int size);

// A byte source for the loaders: a file, or memory for fuzzing.
struct Source {
    const char* name;
    int32_t size;
    int (*read)(void* context, void* buffer, int bytes);
    void* context;
};
// The loaders fill a claimed record from a source; false leaves an empty record.
bool LoadWav(skrvSample* sample, const Source& source);
bool LoadOgg(skrvSample* sample, const Source& source, uint32_t flags);
// Frees a record's data (not its name); the record keeps its name as an empty sample.
void ClearSampleData(skrvSample* sample);

}  // namespace skrv
