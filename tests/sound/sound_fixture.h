// Sound tests in-process: a fresh engine state per test (each test case runs in its own
// process under CTest; SoundTest_Reset empties the pool, voices and music besides), an engine
// table with the sound slots, developer mode with captured popups and the console keeping
// log lines, the fake clock, and a recording SoundImp: files it can "load", scripted voice
// ids and a set of voices that still play.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/core_console.h"
#include "core/core_log.h"
#include "core/core_popup.h"
#include "core/core_state.h"
#include "core/core_thread.h"
#include "render/render.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"
#include "sound/sound_test.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/engine_state.h"

namespace soundtest {

// Samples handed out by the recorder: the path they came from.
struct FakeSample {
    std::string path;
};

class RecordingImp final : public SoundImp {
   public:
    std::mutex lock;
    std::set<std::string> files;       // paths that load
    std::vector<std::string> calls;    // every call but the frequent state queries
    std::map<std::string, int> loads;  // successful loads per path
    std::set<FakeSample*> live;        // samples loaded and not yet freed
    std::set<int> playing;             // voices that still play
    int next_voice = 1;                // 0: refuse every start
    std::vector<int> scripted_voices;  // taken first, in order
    std::vector<bool> pool_held;       // per start: GET_SOUND held while it is handed on

    void Call(const std::string& text) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(text);
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    void ClearCalls() {
        std::lock_guard<std::mutex> hold(lock);
        calls.clear();
    }
    static std::string F(float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", v);
        return text;
    }
    static std::string Name(znSound* s) { return s && s->name ? s->name : "(null)"; }

    const char* GetName() override { return "Recording"; }
    bool Initialize(znCoreState*, znParameters*) override { return true; }
    // Frees every sample it handed out, as a driver shutdown does.
    void Shutdown() override {
        Call("Shutdown");
        std::lock_guard<std::mutex> hold(lock);
        for (FakeSample* sample : live) delete sample;
        live.clear();
    }
    size_t LiveSamples() {
        std::lock_guard<std::mutex> hold(lock);
        return live.size();
    }
    bool LoadSound(znSound* sound, const char* path) override {
        Call(std::string("LoadSound ") + path);
        std::lock_guard<std::mutex> hold(lock);
        if (!files.count(path)) return false;
        ++loads[path];
        FakeSample* sample = new FakeSample{path};
        live.insert(sample);
        sound->sample = sample;
        sound->sample_bytes = 1000;
        sound->duration = 0.5f;
        return true;
    }
    void FreeSound(znSound* sound) override {
        if (!sound->sample) return;
        FakeSample* sample = static_cast<FakeSample*>(sound->sample);
        Call("FreeSound " + sample->path);
        {
            std::lock_guard<std::mutex> hold(lock);
            EXPECT_EQ(live.erase(sample), 1u) << "freed twice: " << sample->path;
        }
        delete sample;
        sound->sample = nullptr;
    }
    void SetMasterVolume(float v) override { Call("SetMasterVolume " + F(v)); }
    int PlaySound(znSound* sound, float volume, float pan, float pitch) override {
        Call("PlaySound " + Name(sound) + " " + F(volume) + " " + F(pan) + " " + F(pitch));
        std::lock_guard<std::mutex> hold(lock);
        pool_held.push_back(zn_core.core_locks[ZN_LOCK_GET_SOUND]->locked != 0);
        int voice = 0;
        if (!scripted_voices.empty()) {
            voice = scripted_voices.front();
            scripted_voices.erase(scripted_voices.begin());
        } else if (next_voice) {
            voice = next_voice++;
        }
        if (voice) playing.insert(voice);
        return voice;
    }
    void StopVoice(int voice) override {
        Call("StopVoice " + std::to_string(voice));
        std::lock_guard<std::mutex> hold(lock);
        playing.erase(voice);
    }
    void SetVoicePan(int v, float p) override { Call("SetVoicePan " + std::to_string(v) + " " + F(p)); }
    void SetVoiceVolume(int v, float x) override { Call("SetVoiceVolume " + std::to_string(v) + " " + F(x)); }
    void SetVoicePaused(int v, bool p) override {
        Call("SetVoicePaused " + std::to_string(v) + " " + (p ? "1" : "0"));
    }
    void SetVoiceLooping(int v, bool l) override {
        Call("SetVoiceLooping " + std::to_string(v) + " " + (l ? "1" : "0"));
    }
    void SetVoicePitch(int v, float p) override { Call("SetVoicePitch " + std::to_string(v) + " " + F(p)); }
    bool IsVoicePlaying(int voice) override {
        std::lock_guard<std::mutex> hold(lock);
        return playing.count(voice) != 0;
    }
    void PlayMusic(znSound* sound, float volume) override {
        Call("PlayMusic " + Name(sound) + " " + F(volume));
    }
    void StopMusic() override { Call("StopMusic"); }
    void SetMusicPaused(bool p) override { Call(std::string("SetMusicPaused ") + (p ? "1" : "0")); }
    void SetMusicVolume(float v) override { Call("SetMusicVolume " + F(v)); }
    void Reserved27(int) override {}
    void BeginFrame() override {}
    void EndFrame() override {}
};

inline znInterface& Table() {
    static znInterface table;
    return table;
}

inline void FillSoundSlots(znInterface& t) {
    t.GetTime = ZN_GetTime;
    t.GetSound = ZN_GetSound;
    t.LoadSound = ZN_LoadSound;
    t.GetSoundEx = ZN_GetSoundEx;
    t.ReleaseSound = ZN_ReleaseSound;
    t.SetSoundCacheMode = ZN_SetSoundCacheMode;
    t.SetSoundVolume = ZN_SetSoundVolume;
    t.PlaySound = ZN_PlaySound;
    t.StopVoice = ZN_StopVoice;
    t.SetVoicePan = ZN_SetVoicePan;
    t.SetVoiceVolume = ZN_SetVoiceVolume;
    t.SetVoicePaused = ZN_SetVoicePaused;
    t.SetVoiceLooping = ZN_SetVoiceLooping;
    t.SetVoicePitch = ZN_SetVoicePitch;
    t.IsVoicePlaying = ZN_IsVoicePlaying;
    t.GetVoiceSound = ZN_GetVoiceSound;
    t.SlideVoiceVolume = ZN_SlideVoiceVolume;
    t.FadeOutVoice = ZN_FadeOutVoice;
    t.PlayMusic = ZN_PlayMusic;
    t.StopMusic = ZN_StopMusic;
    t.SetMusicPaused = ZN_SetMusicPaused;
    t.SetMusicLooping = ZN_SetMusicLooping;
    t.GetCurrentMusic = ZN_GetCurrentMusic;
    t.SlideMusicVolume = ZN_SlideMusicVolume;
}

class Sound : public ::testing::Test {
   protected:
    RecordingImp imp;
    znProgram program{};

    void SetUp() override {
        Win32Test_Reset();
        Win32Test_UseFakeClock(true);
        Win32Test_SetTick(100000);
        Win32Test_CaptureMessageBoxes(true);
        zntest::ResetEngineState(Table(), FillSoundSlots);
        SoundTest_Reset();
        zn_video_mode = znParameters{};
        std::snprintf(program.title, sizeof program.title, "Game");
        program.parameters.ref_counted_resources = 1;
        zn_core.bound_program = &program;
        zn_core.program = &program;
        zn_core.developer_mode = 1;
        zn_core.ref_counting = 1;
        zn_core.console_enabled = 1;
        zn_console.Open();
        zn_core.sound_imp = &imp;
        Advance(1000);  // engine time 0 means "never started" to the restart guard
    }

    void TearDown() override {
        zn_core.sound_imp = nullptr;
        imp.Shutdown();
        SoundTest_Reset();
        zn_console.Close();
        Win32Test_Reset();
    }

    static void Advance(uint32_t ms) { Win32Test_AdvanceTick(ms); }

    static std::vector<std::string> Lines() { return zntest::ConsoleLines(); }
    static int CountContaining(const std::string& text) {
        int n = 0;
        for (const std::string& line : Lines()) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // A popup whose text starts with `text` was shown.
    static bool Popped(const std::string& text) {
        for (const Win32TestMessageBox& box : Win32Test_MessageBoxes())
            if (box.text.rfind(text, 0) == 0) return true;
        return false;
    }

    // Calls made since the last Take.
    std::vector<std::string> Take() {
        std::vector<std::string> calls = imp.Calls();
        imp.ClearCalls();
        return calls;
    }
};

}  // namespace soundtest
