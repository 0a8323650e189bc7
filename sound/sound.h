// Sound module, the one header other modules include: what the rest of the engine calls. Sound
// resources (interface slots 55-59), voices and music (slots 60-77), the per-frame update, the pool
// walks of shutdown and sound restart, and the sound implementations (sound/sound_imp.h).
#pragma once

#include "sound/sound_imp.h"
#include "zanth.h"

// ---- Sound resources: a pool of 256 records under GET_SOUND ------------------------------
znSound* ZN_GetSound(const char* name);
znSound* ZN_LoadSound(const char* name);
znSound* ZN_GetSoundEx(const char* name, int cache_mode);
void ZN_ReleaseSound(znSound* sound);
void ZN_SetSoundCacheMode(znSound* sound, int cache_mode);

// The record in pool slot index when it has a name, else null; the caller holds GET_SOUND.
constexpr int ZN_MAX_SOUNDS = 256;
znSound* ZNI_GetSoundInUse(int index);

// Developer warning for a name that carries a file extension.
void ZNI_CheckSoundName(const char* name);
// Resolves the file (trying .wav, .ogg, .mp3 for a name without extension) and loads it
// through the sound implementation; false when nothing loaded.
bool ZNI_LoadSoundResource(znSound* sound);

// Shutdown: every live record is released; held ones are reported and forced to one count.
// From then on loads answer null (no record the exit released is handed out again); engine
// start opens the pool again.
void ZNI_ReleaseSoundsAtExit();
void ZNI_OpenSoundPool();
// After the implementation's Shutdown freed every sample: no record keeps its handle.
void ZNI_ForgetSoundSamples();
// Sound restart: every named record is loaded again through the new implementation.
void ZNI_ReloadSounds();

// ---- Voices and music (main thread) ------------------------------------------------------
void ZN_SetSoundVolume(float volume);
int ZN_PlaySound(znSound* sound, float volume, float pan, float pitch);
void ZN_StopVoice(int voice);
void ZN_SetVoicePan(int voice, float pan);
void ZN_SetVoiceVolume(int voice, float volume);
void ZN_SetVoicePaused(int voice, bool paused);
void ZN_SetVoiceLooping(int voice, bool looping);
void ZN_SetVoicePitch(int voice, float pitch);
bool ZN_IsVoicePlaying(int voice);
znSound* ZN_GetVoiceSound(int voice);
void ZN_SlideVoiceVolume(int voice, float target, float seconds);
void ZN_FadeOutVoice(int voice, float seconds);
void ZN_PlayMusic(znSound* sound, float volume, float fade_in);
void ZN_StopMusic(float fade_out);
void ZN_SetMusicPaused(bool paused);
void ZN_SetMusicLooping(bool looping);
znSound* ZN_GetCurrentMusic();
void ZN_SlideMusicVolume(float target, float seconds);

// Once a frame, after the implementation's BeginFrame: voice fades and the music.
void ZNI_UpdateSound();
// Empties the voice table (sound start and restart).
void ZNI_ClearVoices();
