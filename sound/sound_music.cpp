// Music: one track that fades in, fades out and hands over to the next, and the frame's
// sound update. Main thread only.
#include <cmath>

#include "core/core.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"

znMusicState zn_music;

namespace {

// Used both for sliding the volume when the playing track is requested again and for fading out a
// track that another one replaces.
constexpr float kReplaceFadeSeconds = 1.0f;
constexpr float kStopTarget = -0.01f;  // below 0, so the fade reaches silence before it ends

// NaN counts as silence.
float Clamp01(float v) {
    // The negated test also sends negative values to 0.
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Taken under GET_SOUND because a released record has its name cleared there.
bool Live(znSound* sound) {
    ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
    return sound && sound->name;
}

void FadeOutCurrent(float seconds) {
    zn_music.pending = nullptr;
    if (!zn_music.current || (zn_music.fading && zn_music.stop_at_end)) return;
    zn_music.fading = true;
    zn_music.fade_to = kStopTarget;
    zn_music.stop_at_end = true;
    zn_music.fade_from = zn_music.volume;
    zn_music.fade_seconds = seconds;
    zn_music.fade_elapsed = 0.0f;
}

}  // namespace

// A repeat of the current track only slides its volume; any other track is queued as pending and
// the frame update starts it once the old track has stopped.
void ZN_PlayMusic(znSound* sound, float volume, float fade_in) {
    if (ZNI_SoundOff() || !Live(sound)) return;
    if (zn_shared.developer_mode) {
        if (fade_in > 10.0f)
            ZN_Popup(ZN_POPUP_WARNING, "ZN_PlayMusic: Fade in time is suspiciously high (%g)", fade_in);
        if (volume < 0.0f || volume > 1.0f)
            ZN_Popup(ZN_POPUP_WARNING, "ZN_PlayMusic: Volume parameter out of range 0..1 (%g)", volume);
    }
    volume = Clamp01(volume);
    if (zn_shared.music_started && ZN_GetCurrentMusic() == sound) {
        ZN_SlideMusicVolume(volume, kReplaceFadeSeconds);
        return;
    }
    // ZN_StopMusic clears music_started and starts the fade-out of the current track.
    if (ZN_GetCurrentMusic()) ZN_StopMusic(kReplaceFadeSeconds);
    // Checked again because the record may have been released while the lock was not held.
    if (!Live(sound) || sound->name[0] == '!') return;  // such a name only stops the music
    // Starting at silence needs no fade-in.
    if (std::fabs(volume) < 0.000001f) fade_in = 0.0f;

    // Covers a current track that ZN_StopMusic skipped because music_started was already clear;
    // returns at once when a stop fade already runs.
    FadeOutCurrent(kReplaceFadeSeconds);
    zn_music.pending = sound;
    zn_music.pending_fade_in = fade_in;
    zn_music.pending_volume = volume;
    zn_music.paused = false;
    zn_shared.music_started = 1;
}

void ZN_StopMusic(float fade_out) {
    if (ZNI_SoundOff() || !zn_shared.music_started) return;
    zn_shared.music_started = 0;
    if (zn_shared.developer_mode && fade_out > 7.0f)
        ZN_Popup(ZN_POPUP_WARNING, "Fade out time in ZN_StopMusic suspiciously high (%g)", fade_out);
    FadeOutCurrent(fade_out);
}

void ZN_SetMusicPaused(bool paused) {
    if (ZNI_SoundOff()) return;
    zn_music.paused = paused;
    zn_shared.sound_imp->SetMusicPaused(paused);
}

void ZN_SetMusicLooping(bool) {
    if (ZNI_SoundOff()) return;
    ZN_Popup(ZN_POPUP_WARNING, "SetMusicLooping is deprecated: music is always looping.");
}

// A queued track counts as current; a track fading out to stop counts as none.
znSound* ZN_GetCurrentMusic() {
    if (ZNI_SoundOff()) return nullptr;
    if (zn_music.pending) return zn_music.pending;
    return zn_music.stop_at_end ? nullptr : zn_music.current;
}

void ZN_SlideMusicVolume(float target, float seconds) {
    if (ZNI_SoundOff()) return;
    if (zn_shared.developer_mode) {
        if (seconds > 10.0f)
            ZN_Popup(ZN_POPUP_WARNING, "ZN_SlideMusicVolume: slide_time is suspiciously high (%g)", seconds);
        if (target < 0.0f || target > 1.0f)
            ZN_Popup(ZN_POPUP_WARNING, "ZN_SlideMusicVolume: target_volume parameter out of range 0..1 (%g)",
                     target);
    }
    target = Clamp01(target);
    // Only the target is kept for a queued track; its fade-in time stays the one ZN_PlayMusic
    // gave.
    if (zn_music.pending) {
        zn_music.pending_volume = target;
        return;
    }
    // Changes under 0.01 are dropped unless either end is silence: 0.5 to 0.505 starts no fade,
    // 0.005 to 0 does.
    if (std::fabs(target - zn_music.volume) >= 0.01f || target <= 0.0f || zn_music.volume <= 0.0f) {
        zn_music.fading = true;
        zn_music.fade_to = target;
        zn_music.fade_from = zn_music.volume;
        zn_music.fade_seconds = seconds;
        zn_music.fade_elapsed = 0.0f;
    }
}

void ZNI_UpdateSound() {
    // The null implementation starts no voice: there is nothing to advance, and the frame's
    // clock is left alone.
    if (ZNI_SoundOff() || zn_shared.sound_imp == ZNI_GetSoundImpNull()) return;
    SoundImp* imp = zn_shared.sound_imp;
    const int32_t now = ZN_GetTime();
    // Unsigned subtraction keeps the step right across a wrap of the millisecond clock; a zero or
    // negative step becomes dt 0.
    const int32_t elapsed_ms =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(zn_music.last_update_ms));
    zn_music.last_update_ms = now;
    const float dt = elapsed_ms > 0 ? static_cast<float>(elapsed_ms) * 0.001f : 0.0f;

    if (dt > 0.0f) ZNI_UpdateVoiceFades(dt);
    // While paused, voice fades still advance but the music fade and the handover to a pending
    // track wait.
    if (zn_music.paused) return;

    if (zn_music.fading) {
        zn_music.fade_elapsed += dt;
        const float t = ZNI_FadeProgress(zn_music.fade_elapsed, zn_music.fade_seconds);
        zn_music.volume = Clamp01((1.0f - t) * zn_music.fade_from + t * zn_music.fade_to);
        // A fade ends once its time has run, or at once when its length is not positive, NaN
        // included.
        if (zn_music.fade_elapsed >= zn_music.fade_seconds || !(zn_music.fade_seconds > 0.0f)) {
            zn_music.fading = false;
            // stop_at_end stays set after the track is dropped, so ZN_GetCurrentMusic answers null
            // until a new track resets it.
            if (zn_music.stop_at_end && zn_music.current) {
                imp->StopMusic();
                zn_music.current = nullptr;
            }
        }
    }
    // A pending track waits while the old one is current, so the handover happens only after its
    // fade-out stops it.
    if (zn_music.current) {
        imp->SetMusicVolume(zn_music.volume);
        return;
    }
    if (!zn_music.pending) return;
    // A fade-in always starts from silence and rises to the queued volume.
    if (zn_music.pending_fade_in > 0.0f) {
        zn_music.fading = true;
        zn_music.fade_to = zn_music.pending_volume;
        zn_music.fade_from = 0.0f;
        zn_music.fade_elapsed = 0.0f;
        zn_music.volume = 0.0f;
        zn_music.fade_seconds = zn_music.pending_fade_in;
    } else {
        zn_music.volume = zn_music.pending_volume;
    }
    imp->PlayMusic(zn_music.pending, zn_music.volume);
    zn_music.stop_at_end = false;
    zn_music.current = zn_music.pending;
    zn_music.pending = nullptr;
    // Applies the starting volume right away: 0 for a fade-in, else the queued volume.
    imp->SetMusicVolume(zn_music.volume);
}
