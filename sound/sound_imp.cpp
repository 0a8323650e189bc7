// SoundImp base behaviour and the null implementation.
#include "sound/sound_imp.h"

#include "core/core.h"
#include "sound/sound_imp_skrv.h"

namespace {

// Returns 555 after the popup; every deprecated slot except Deprecated18 goes through here.
int DeprecatedCall() {
    ZN_Popup(ZN_POPUP_WARNING, "Calling deprecated Sound Imp method!");
    return 555;
}

}  // namespace

SoundImp::~SoundImp() = default;
int SoundImp::Deprecated15(int, int, int) {
    return DeprecatedCall();
}
// Same 555 answer, but with no popup.
int SoundImp::Deprecated18(int) {
    return 555;
}
int SoundImp::Deprecated19(int, int) {
    return DeprecatedCall();
}
int SoundImp::Deprecated20() {
    return DeprecatedCall();
}
int SoundImp::Deprecated21(int, int) {
    return DeprecatedCall();
}
int SoundImp::Deprecated22(int) {
    return DeprecatedCall();
}
int SoundImp::Deprecated23(int, int, int) {
    return DeprecatedCall();
}
int SoundImp::Deprecated24(int, int) {
    return DeprecatedCall();
}

const char* SoundImpNull::GetName() {
    return "SoundImp Null";
}
// Always succeeds, so choosing the null implementation never fails engine start.
bool SoundImpNull::Initialize(znCoreState*, znParameters*) {
    return true;
}
void SoundImpNull::Shutdown() {}
bool SoundImpNull::LoadSound(znSound*, const char*) {
    // Reports success without storing anything, so loads through the null implementation still
    // count as loaded.
    return true;
}
void SoundImpNull::FreeSound(znSound*) {}
void SoundImpNull::SetMasterVolume(float) {}
int SoundImpNull::PlaySound(znSound*, float, float, float) {
    // 0 is the interface's 'no voice' answer.
    return 0;
}
void SoundImpNull::StopVoice(int) {}
void SoundImpNull::SetVoicePan(int, float) {}
void SoundImpNull::SetVoiceVolume(int, float) {}
void SoundImpNull::SetVoicePaused(int, bool) {}
void SoundImpNull::SetVoiceLooping(int, bool) {}
void SoundImpNull::SetVoicePitch(int, float) {}
bool SoundImpNull::IsVoicePlaying(int) {
    // No voice ever plays, so callers polling for a voice to end see it ended at once.
    return false;
}
void SoundImpNull::PlayMusic(znSound*, float) {}
void SoundImpNull::StopMusic() {}
void SoundImpNull::SetMusicPaused(bool) {}
void SoundImpNull::SetMusicVolume(float) {}
void SoundImpNull::Reserved27(int) {}
void SoundImpNull::BeginFrame() {}
void SoundImpNull::EndFrame() {}
bool SoundImpNull::Reserved30() {
    return true;
}
void SoundImpNull::Reserved31(int) {}

SoundImp* ZNI_GetSoundImpNull() {
    // Function-local static: built on the first call, and the same object is returned on every
    // later call.
    static SoundImpNull null_imp;
    return &null_imp;
}

// The configured library name only labels the choice: the driver is built in.
SoundImp* ZNI_GetSoundImpSKRV(const char* name) {
    // A null name is logged as an empty string.
    ZN_LogEx(ZN_LOG_SYSTEM, "SoundImp Library: '%s'\n", name ? name : "");
    // The name is only logged; every call returns this one object whatever name is given.
    static SoundImpSKRV skrv_imp;
    return &skrv_imp;
}
