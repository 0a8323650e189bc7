// SoundImpSKRV: sounds become driver samples, voices driver channels; every start applies the
// sound's volume and pitch factors with a random variation.
#include "sound/sound_imp_skrv.h"

#include <cstring>

#include "core/core.h"
#include "sound/sound_internal.h"

// Set by the sound test hooks to run the adapter over a recording driver table.
const skrvDriver* zn_skrv_driver_override = nullptr;

namespace {

// True when text ends with tail; a tail longer than the text never matches, so the memcmp offset
// never goes below the start.
bool EndsWith(const char* text, const char* tail) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(tail);
    return n >= m && std::memcmp(text + n - m, tail, m) == 0;
}

// -0.5 .. 0.5 from the engine's generator.
float Variation() {
    // Divides the draw by the generator's maximum to get 0..1, then shifts down by a half; a draw
    // of a quarter of ZN_RANDOM_MAX gives -0.25.
    return static_cast<float>(ZNI_Random()) / static_cast<float>(ZN_RANDOM_MAX) - 0.5f;
}

skrvSample* SampleOf(const znSound* sound) {
    // Reads the field through the acquire load, so a sample published by a load on another thread
    // is seen whole.
    return static_cast<skrvSample*>(ZNI_SoundSample(sound));
}

// Held for a whole load: shutdown may free every sample while another thread loads.
class SampleUse {
   public:
    // Construction begins and destruction ends the driver's sample use, so the use covers the
    // whole scope whichever return leaves it.
    SampleUse() { SKRV_BeginSampleUse(); }
    ~SampleUse() { SKRV_EndSampleUse(); }
    SampleUse(const SampleUse&) = delete;
    SampleUse& operator=(const SampleUse&) = delete;
};

}  // namespace

const char* SoundImpSKRV::GetName() {
    return "Tavrik Skarvel";
}

bool SoundImpSKRV::Initialize(znCoreState* state, znParameters*) {
    music_voice = 0;
    engine_ = ZNI_SharedGroups(state)->engine;
    // The test override, when set, replaces the driver table; a null table fails Initialize
    // without any call into it.
    driver_ = zn_skrv_driver_override ? zn_skrv_driver_override : SKRV_GetDriver();
    return driver_ && driver_->SKRV_InitAudio(44100, 64, 0);
}

void SoundImpSKRV::Shutdown() {
    ZN_LogEx(ZN_LOG_SYSTEM, "SoundImp SKRV Shutdown.\n");
    if (driver_) driver_->SKRV_ShutdownAudio();
}

bool SoundImpSKRV::LoadSound(znSound* sound, const char* path) {
    // Both tables from Initialize must be present; without them nothing is freed or loaded.
    if (!sound || !path || !driver_ || !engine_) return false;
    // Held until return, covering both the free of the old sample and the new load.
    SampleUse use;
    if (std::strstr(path, "main")) ZN_Log("SKRV load '%s'\n", path);
    if (EndsWith(path, ".mp3")) {
        if (znFileHandle* file = engine_->OpenFile(path, "rb")) {
            engine_->CloseFile(file);
            ZN_LogEx(ZN_LOG_WARNING, "SoundImp SKRV pretending it can load mp3.\n");
            return true;
        }
    }
    FreeSound(sound);  // a reload gives the previous sample back first

    skrvSample* sample = nullptr;
    bool read_ok = true;
    if (EndsWith(path, ".mpl")) {
        // The shared playlist loader builds the sample and reports separately whether the playlist
        // file could be read.
        sample = ZNI_LoadPlaylist(driver_, engine_, path, &read_ok);
    } else {
        sample = driver_->SKRV_LoadSample(path, 0);
        // The driver can answer a record that holds nothing; a channel count of zero marks it. The
        // shared fallback record is only dropped, never freed here.
        if (sample && sample->channels == 0) {
            // Nothing loaded: give the record back so failed probes never fill the table.
            if (!SKRV_IsFallbackSample(sample)) driver_->SKRV_FreeSample(sample);
            sample = nullptr;
        }
    }
    // Published before size and duration are filled in, and also when null, so a failed load
    // leaves the record without a sample.
    ZNI_SetSoundSample(sound, sample);
    sound->sample_bytes = 0;
    sound->duration = 0.0f;
    if (!sample) return false;
    // PCM samples count their data bytes and streams their decoded bytes; a playlist sample keeps
    // zero bytes and so a zero duration.
    if (sample->type == SKRV_SAMPLE_PCM) sound->sample_bytes = sample->data_bytes;
    if (sample->type == SKRV_SAMPLE_STREAM) sound->sample_bytes = sample->decoded_bytes;
    // Bytes over bytes per frame over rate: 176400 bytes of 16-bit stereo at 44100 Hz give 176400
    // / 2 / 44100 / 2 = 1.0 second. Any zero field leaves the duration 0.
    if (sample->channels && sample->bits && sample->rate) {
        sound->duration = static_cast<float>(static_cast<double>(sound->sample_bytes) / (sample->bits / 8) /
                                             sample->rate / sample->channels);
    }
    // A playlist whose file could not be read keeps its sample but still reports failure.
    return read_ok && sample->channels != 0;
}

void SoundImpSKRV::FreeSound(znSound* sound) {
    // A null sound or one without a sample is ignored; the field is cleared even when there is no
    // driver to free it.
    skrvSample* sample = sound ? SampleOf(sound) : nullptr;
    if (!sample) return;
    if (driver_) driver_->SKRV_FreeSample(sample);
    ZNI_SetSoundSample(sound, nullptr);
}

void SoundImpSKRV::SetMasterVolume(float volume) {
    if (driver_) driver_->SKRV_SetMasterVolume(volume);
}

int SoundImpSKRV::PlaySound(znSound* sound, float volume, float pan, float pitch) {
    if (!sound || !driver_) return 0;
    // Pitch is drawn first, then volume.
    const float pitch_used = (sound->pitch_variation * Variation() + sound->pitch_factor) * pitch;
    const float volume_used = (sound->volume_variation * Variation() + sound->volume_factor) * volume;
    // The driver's channel handle is the voice that every SetVoice call and StopVoice take.
    return driver_->SKRV_Play(SampleOf(sound), volume_used, pan, pitch_used, 0);
}

void SoundImpSKRV::StopVoice(int voice) {
    if (driver_) driver_->SKRV_StopChannel(voice);
}

void SoundImpSKRV::SetVoicePan(int voice, float pan) {
    if (driver_) driver_->SKRV_SetChannelPan(voice, pan);
}

void SoundImpSKRV::SetVoiceVolume(int voice, float volume) {
    if (driver_) driver_->SKRV_SetChannelVolume(voice, volume);
}

void SoundImpSKRV::SetVoicePaused(int voice, bool paused) {
    if (driver_) driver_->SKRV_SetChannelPaused(voice, paused);
}

void SoundImpSKRV::SetVoiceLooping(int voice, bool looping) {
    if (driver_) driver_->SKRV_SetChannelLoop(voice, looping);
}

void SoundImpSKRV::SetVoicePitch(int voice, float pitch) {
    if (driver_) driver_->SKRV_SetChannelPitch(voice, pitch);
}

bool SoundImpSKRV::IsVoicePlaying(int voice) {
    return driver_ && driver_->SKRV_GetChannelState(voice) != 0;  // paused counts as playing
}

void SoundImpSKRV::PlayMusic(znSound* sound, float volume) {
    if (!engine_) return;
    // Started through the engine table, so the music gets the sound's factors and variation like
    // any other sound, then is set to loop.
    music_voice = engine_->PlaySound(sound, volume, 0.0f, 1.0f);
    engine_->SetVoiceLooping(music_voice, true);
}

void SoundImpSKRV::StopMusic() {
    if (engine_) engine_->StopVoice(music_voice);
    // Cleared even without an engine, so the pause and volume calls find no voice afterwards.
    music_voice = 0;
}

void SoundImpSKRV::SetMusicPaused(bool paused) {
    if (engine_ && music_voice != 0) engine_->SetVoicePaused(music_voice, paused);
}

void SoundImpSKRV::SetMusicVolume(float volume) {
    if (music_voice != 0) SetVoiceVolume(music_voice, volume);  // no music voice names no channel
}

// These hooks have no work to do for this driver.
void SoundImpSKRV::Reserved27(int) {}
void SoundImpSKRV::BeginFrame() {}
void SoundImpSKRV::EndFrame() {}
