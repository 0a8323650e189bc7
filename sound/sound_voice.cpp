// Voices: the engine's table of started voices (for fades), the 50 ms restart guard, and the
// voice slots, all carried out through the current sound implementation. Main thread only.
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "render/render.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"

znVoiceTable zn_voices;

namespace {

constexpr int32_t kRestartGuardMs = 50;
constexpr float kSilentTarget = 0.0001f;

SoundImp* Imp() {
    return zn_shared.sound_imp;
}

int FindVoice(int voice) {
    for (int i = 0; i < zn_voices.count; ++i)
        if (zn_voices.records[i].voice == voice) return i;
    return -1;
}

// A record for a new voice: the first free one in use, else the table after dropping the
// voices that have ended; -1 when all 256 still play.
int ClaimRecord() {
    for (int i = 0; i < zn_voices.count; ++i)
        if (zn_voices.records[i].voice == 0) return i;
    for (int i = 0; i < zn_voices.count;) {
        const int voice = zn_voices.records[i].voice;
        if (voice != 0 && !Imp()->IsVoicePlaying(voice)) {
            ZNI_RemoveVoiceRecord(i);  // look at the record swapped into place i next
        } else {
            ++i;
        }
    }
    for (int i = 0; i < ZN_VOICE_TABLE_SIZE; ++i)
        if (zn_voices.records[i].voice == 0) return i;
    return -1;
}

// A live, playable record: named and not one of the '!' names. Caller holds GET_SOUND.
bool Playable(const znSound* sound) {
    return sound && sound->name && sound->name[0] != '!';
}

void StartFade(int voice, float target, float seconds, bool stop_at_end) {
    const int index = FindVoice(voice);
    if (index < 0) return;
    znVoice& record = zn_voices.records[index];
    if (record.fading) return;
    record.fading = 1;
    record.stop_at_end = stop_at_end ? 1 : 0;
    record.fade_from = record.volume;
    record.fade_to = target;
    record.fade_elapsed = 0.0f;
    record.fade_seconds = seconds;
}

// The voice is in the table and still plays; an ended one leaves the table.
int CheckPlaying(int voice) {
    if (voice == 0) return -1;
    const int index = FindVoice(voice);
    if (index < 0) return -1;
    if (!Imp()->IsVoicePlaying(voice)) {
        ZNI_RemoveVoiceRecord(index);
        return -1;
    }
    return index;
}

}  // namespace

bool ZNI_SoundOff() {
    return zn_video_mode.no_sound != 0 || !zn_shared.sound_imp;
}

void ZNI_RemoveVoiceRecord(int index) {
    if (index < 0 || index >= zn_voices.count) return;
    const int last = zn_voices.count - 1;
    if (index != last) zn_voices.records[index] = zn_voices.records[last];
    zn_voices.records[last] = znVoice{};
    --zn_voices.count;
}

float ZNI_FadeProgress(float elapsed, float seconds) {
    if (!(seconds > 0.0f) || elapsed >= seconds) return 1.0f;  // also a NaN length
    const float t = elapsed / seconds;
    return t < 0.0f ? 0.0f : t;
}

void ZNI_ClearVoices() {
    zn_voices = znVoiceTable{};
}

void ZN_SetSoundVolume(float volume) {
    if (ZNI_SoundOff()) return;
    Imp()->SetMasterVolume(volume);
}

int ZN_PlaySound(znSound* sound, float volume, float pan, float pitch) {
    if (ZNI_SoundOff()) return 0;
    // Held until the implementation has the sample: the guard's time is a field of the pooled
    // record, and a release on another thread must not free the sample while it is handed on.
    ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
    if (!Playable(sound)) return 0;
    const int index = ClaimRecord();
    if (index < 0) return 0;

    const int32_t now = ZN_GetTime();
    // Taken on the wrapping 32-bit times, so the guard holds across the tick's wrap.
    const int32_t since =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(sound->last_start_ms));
    if (sound->last_start_ms != 0 && since < kRestartGuardMs) return 0;
    sound->last_start_ms = now;

    const int voice = Imp()->PlaySound(sound, volume, pan, pitch);
    pool.Unlock();
    if (voice == 0) return 0;
    zn_voices.records[index] = znVoice{};
    zn_voices.records[index].voice = voice;
    zn_voices.records[index].sound = sound;
    zn_voices.records[index].volume = volume;
    if (zn_voices.count < index + 1) zn_voices.count = index + 1;
    return voice;
}

void ZN_StopVoice(int voice) {
    if (ZNI_SoundOff() || voice == 0) return;
    const int index = FindVoice(voice);
    if (index < 0) return;
    ZNI_RemoveVoiceRecord(index);
    Imp()->StopVoice(voice);
}

void ZN_SetVoicePan(int voice, float pan) {
    if (ZNI_SoundOff() || voice == 0) return;
    Imp()->SetVoicePan(voice, pan);
}

void ZN_SetVoiceVolume(int voice, float volume) {
    if (ZNI_SoundOff() || voice == 0) return;
    Imp()->SetVoiceVolume(voice, volume);
}

void ZN_SetVoicePaused(int voice, bool paused) {
    if (ZNI_SoundOff() || voice == 0) return;
    Imp()->SetVoicePaused(voice, paused);
}

void ZN_SetVoiceLooping(int voice, bool looping) {
    if (ZNI_SoundOff() || voice == 0) return;
    Imp()->SetVoiceLooping(voice, looping);
}

void ZN_SetVoicePitch(int voice, float pitch) {
    if (ZNI_SoundOff() || voice == 0) return;
    Imp()->SetVoicePitch(voice, pitch);
}

bool ZN_IsVoicePlaying(int voice) {
    if (ZNI_SoundOff()) return false;
    return CheckPlaying(voice) >= 0;
}

znSound* ZN_GetVoiceSound(int voice) {
    if (ZNI_SoundOff()) return nullptr;
    const int index = CheckPlaying(voice);
    return index < 0 ? nullptr : zn_voices.records[index].sound;
}

void ZN_SlideVoiceVolume(int voice, float target, float seconds) {
    if (ZNI_SoundOff() || voice == 0) return;
    if (target < kSilentTarget) {
        StartFade(voice, 0.0f, seconds, true);
    } else {
        StartFade(voice, target, seconds, false);
    }
}

void ZN_FadeOutVoice(int voice, float seconds) {
    if (ZNI_SoundOff() || voice == 0) return;
    StartFade(voice, 0.0f, seconds, true);
}

// Voice fades of one frame; dt in seconds, above 0.
void ZNI_UpdateVoiceFades(float dt) {
    for (int i = 0; i < zn_voices.count; ++i) {
        znVoice& record = zn_voices.records[i];
        if (!record.voice || !record.fading) continue;
        record.fade_elapsed += dt;
        if (record.fade_seconds <= record.fade_elapsed || !(record.fade_seconds > 0.0f)) {
            record.fading = 0;
            record.volume = record.fade_to;
            if (record.stop_at_end) {
                const int voice = record.voice;
                ZNI_RemoveVoiceRecord(i--);
                Imp()->StopVoice(voice);
            } else {
                Imp()->SetVoiceVolume(record.voice, record.fade_to);
            }
            continue;
        }
        const float t = ZNI_FadeProgress(record.fade_elapsed, record.fade_seconds);
        record.volume = (1.0f - t) * record.fade_from + t * record.fade_to;
        Imp()->SetVoiceVolume(record.voice, record.volume);
    }
}
