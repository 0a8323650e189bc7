// The sound implementation interface: the engine reaches sound output only through one
// SoundImp object (zn_shared.sound_imp). SoundImpNull accepts every call and produces nothing;
// it stands in whenever sound is off or the driver cannot start.
#pragma once

#include "zanth.h"

struct znCoreState;

class SoundImp {
   public:
    virtual ~SoundImp();
    virtual const char* GetName() = 0;
    virtual bool Initialize(znCoreState* state, znParameters* video_mode) = 0;
    virtual void Shutdown() = 0;
    virtual bool LoadSound(znSound* sound, const char* path) = 0;
    virtual void FreeSound(znSound* sound) = 0;
    virtual void SetMasterVolume(float volume) = 0;
    virtual int PlaySound(znSound* sound, float volume, float pan, float pitch) = 0;  // 0: none
    virtual void StopVoice(int voice) = 0;
    virtual void SetVoicePan(int voice, float pan) = 0;
    virtual void SetVoiceVolume(int voice, float volume) = 0;
    virtual void SetVoicePaused(int voice, bool paused) = 0;
    virtual void SetVoiceLooping(int voice, bool looping) = 0;
    virtual void SetVoicePitch(int voice, float pitch) = 0;
    virtual bool IsVoicePlaying(int voice) = 0;
    // The deprecated operations keep their slots so the order stays fixed; the engine never
    // calls them. All but Deprecated18 warn once through the popup channel.
    virtual int Deprecated15(int a, int b, int c);
    virtual void PlayMusic(znSound* sound, float volume) = 0;
    virtual void StopMusic() = 0;
    virtual int Deprecated18(int a);
    virtual int Deprecated19(int a, int b);
    virtual int Deprecated20();
    virtual int Deprecated21(int a, int b);
    virtual int Deprecated22(int a);
    virtual int Deprecated23(int a, int b, int c);
    virtual int Deprecated24(int a, int b);
    virtual void SetMusicPaused(bool paused) = 0;
    virtual void SetMusicVolume(float volume) = 0;
    virtual void Reserved27(int a) = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
};

// The operations an implementation overrides, declared once for every implementation
// class (the deprecated slots keep the base's answer).
#define ZN_SOUND_IMP_OVERRIDES                                                    \
    const char* GetName() override;                                               \
    bool Initialize(znCoreState* state, znParameters* video_mode) override;       \
    void Shutdown() override;                                                     \
    bool LoadSound(znSound* sound, const char* path) override;                    \
    void FreeSound(znSound* sound) override;                                      \
    void SetMasterVolume(float volume) override;                                  \
    int PlaySound(znSound* sound, float volume, float pan, float pitch) override; \
    void StopVoice(int voice) override;                                           \
    void SetVoicePan(int voice, float pan) override;                              \
    void SetVoiceVolume(int voice, float volume) override;                        \
    void SetVoicePaused(int voice, bool paused) override;                         \
    void SetVoiceLooping(int voice, bool looping) override;                       \
    void SetVoicePitch(int voice, float pitch) override;                          \
    bool IsVoicePlaying(int voice) override;                                      \
    void PlayMusic(znSound* sound, float volume) override;                        \
    void StopMusic() override;                                                    \
    void SetMusicPaused(bool paused) override;                                    \
    void SetMusicVolume(float volume) override;                                   \
    void Reserved27(int a) override;                                              \
    void BeginFrame() override;                                                   \
    void EndFrame() override;

class SoundImpNull final : public SoundImp {
   public:
    ZN_SOUND_IMP_OVERRIDES
    virtual bool Reserved30();
    virtual void Reserved31(int a);
};

// The single null implementation, built on first use.
SoundImp* ZNI_GetSoundImpNull();

// The SKRV implementation (one for the whole run); the configured library name is logged.
SoundImp* ZNI_GetSoundImpSKRV(const char* name);
