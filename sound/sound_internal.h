// Sound module internals shared by its files: the pool, the voice table and the music state.
#pragma once

#include <cstdint>

#include "zanth.h"

constexpr int ZN_SOUND_POOL_SIZE = 256;
constexpr int ZN_SOUND_REF_CAP = 4096;
constexpr int ZN_VOICE_TABLE_SIZE = 256;

struct znSoundPool {
    znSound records[ZN_SOUND_POOL_SIZE];
    int32_t high_water;  // records in use or once used; searches stop here
    // Bumped whenever a record's sample is dropped or the record freed, so a load that ran
    // outside GET_SOUND meanwhile knows its sample no longer belongs to the record.
    uint32_t generation[ZN_SOUND_POOL_SIZE];
    // Set by the exit's release: loads answer null from then on.
    bool closed;
};
extern znSoundPool zn_sound_pool;

struct znVoice {
    int32_t voice;  // 0: free record
    znSound* sound;
    float volume;
    uint8_t fading;
    uint8_t stop_at_end;
    float fade_from;
    float fade_to;
    float fade_seconds;
    float fade_elapsed;
};

struct znVoiceTable {
    znVoice records[ZN_VOICE_TABLE_SIZE];
    int32_t count;  // records in use from the start of the table
};
extern znVoiceTable zn_voices;

struct znMusicState {
    int32_t last_update_ms;
    znSound* pending;
    float pending_fade_in;
    float pending_volume;
    znSound* current;
    bool fading;
    float fade_to;
    float fade_from;
    float fade_seconds;
    float fade_elapsed;
    float volume;
    bool stop_at_end;
    bool paused;
};
extern znMusicState zn_music;

// Sound is off for the active video mode: voices and music do nothing.
bool ZNI_SoundOff();
// Removes voice record i, moving the last record in use into its place.
void ZNI_RemoveVoiceRecord(int index);
// A fade's progress 0..1; a fade of no length, or one that has run its time, is complete.
float ZNI_FadeProgress(float elapsed, float seconds);
// Voice fades of one frame (dt > 0 seconds).
void ZNI_UpdateVoiceFades(float dt);
// Set by the test hooks: the SKRV implementation drives this table instead of the driver's.
struct skrvDriver;
extern const skrvDriver* zn_skrv_driver_override;
// The sample handle as published by a load on another thread, and its change (every write of
// the field goes through this).
void* ZNI_SoundSample(const znSound* sound);
void ZNI_SetSoundSample(znSound* sound, void* sample);
