// SoundImpSKRV: the sound implementation over the engine's own SKRV driver. Voices are the
// driver's channel handles; music runs as an ordinary engine voice (music_voice).
#pragma once

#include <cstdint>

#include "sound/skrv_driver.h"
#include "sound/sound_imp.h"

class SoundImpSKRV final : public SoundImp {
   public:
    const char* GetName() override;
    bool Initialize(znCoreState* state, znParameters* video_mode) override;
    void Shutdown() override;
    bool LoadSound(znSound* sound, const char* path) override;
    void FreeSound(znSound* sound) override;
    void SetMasterVolume(float volume) override;
    int PlaySound(znSound* sound, float volume, float pan, float pitch) override;
    void StopVoice(int voice) override;
    void SetVoicePan(int voice, float pan) override;
    void SetVoiceVolume(int voice, float volume) override;
    void SetVoicePaused(int voice, bool paused) override;
    void SetVoiceLooping(int voice, bool looping) override;
    void SetVoicePitch(int voice, float pitch) override;
    bool IsVoicePlaying(int voice) override;
    void PlayMusic(znSound* sound, float volume) override;
    void StopMusic() override;
    void SetMusicPaused(bool paused) override;
    void SetMusicVolume(float volume) override;
    void Reserved27(int a) override;
    void BeginFrame() override;
    void EndFrame() override;

    int32_t music_voice = 0;  // the current music's voice; 0 when none

   private:
    const skrvDriver* driver_ = nullptr;  // built at Initialize
    znInterface* engine_ = nullptr;       // the engine table, from the state record
};

// Reads the playlist file `path` into a playlist sample: every line a sample path, each
// loaded as its own streamed sample; the first entry fixes bits and channel count. Answers
// the playlist (null when none can be made) and whether the file could be read.
skrvSample* ZNI_LoadPlaylist(const skrvDriver* driver, znInterface* engine, const char* path, bool* read_ok);
