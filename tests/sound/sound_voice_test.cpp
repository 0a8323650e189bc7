// Voices and music over a recording sound implementation on the fake clock (in-process: each
// test case runs in its own process; the fixture resets the pool, voices and music besides).
#include <cmath>

#include "tests/sound/sound_fixture.h"

namespace soundtest {
namespace {

using Voices = Sound;
using Music = Sound;

// Keeps, in order, the recorded calls that begin with prefix.
std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// Starting the same sound again within 50 ms is refused with voice 0. Tracing the steps: start;
// +49 refused; +1 (50 since) starts; +10 refused; +39 (49 since) refused; +1 (50 since) starts.
TEST_F(Voices, RestartGuardHoldsFiftyMillisecondsAlsoAcrossTheWrap) {
    imp.files = {"a.wav"};
    znSound* a = ZN_LoadSound("a");
    struct Step {
        uint32_t advance;
        bool starts;
    };
    // Once at an ordinary time, once where the engine time wraps from 2^31-1 to -2^31.
    for (uint32_t start : {5000u, 0x7FFFFFE0u}) {
        // 0x7FFFFFE0 lies 32 ms below 2^31, so the +49 step already falls past the wrap, and the
        // guard must still measure 49 ms.
        Win32Test_SetTick(100000 + start);
        // A last start of 0 reads as "never started", so the first step always starts.
        a->last_start_ms = 0;
        const Step steps[] = {{0, true}, {49, false}, {1, true}, {10, false}, {39, false}, {1, true}};
        for (const Step& step : steps) {
            Advance(step.advance);
            EXPECT_EQ(ZN_PlaySound(a, 1, 0, 1) != 0, step.starts) << start << " +" << step.advance;
        }
    }
}

// The first start gets voice 1. Setters on voice 0 are dropped, while voice 1 and -1 are passed on
// to the implementation.
TEST_F(Voices, SlotsPassThroughAndIgnoreVoiceZero) {
    imp.files = {"a.wav"};
    znSound* a = ZN_LoadSound("a");
    const int v = ZN_PlaySound(a, 0.5f, -0.25f, 2.0f);
    ASSERT_EQ(v, 1);
    // The pool lock is held while the start is handed on: a release on another thread cannot
    // free the sample meanwhile.
    EXPECT_EQ(imp.pool_held, std::vector<bool>{true});
    Take();
    for (int voice : {0, v, -1}) {
        ZN_SetVoicePan(voice, 0.1f);
        ZN_SetVoiceVolume(voice, 0.2f);
        ZN_SetVoicePaused(voice, true);
        ZN_SetVoiceLooping(voice, true);
        ZN_SetVoicePitch(voice, 1.5f);
    }
    ZN_SetSoundVolume(0.75f);
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "SetVoicePan 1 0.100", "SetVoiceVolume 1 0.200", "SetVoicePaused 1 1",
                          "SetVoiceLooping 1 1", "SetVoicePitch 1 1.500", "SetVoicePan -1 0.100",
                          "SetVoiceVolume -1 0.200", "SetVoicePaused -1 1", "SetVoiceLooping -1 1",
                          "SetVoicePitch -1 1.500", "SetMasterVolume 0.750"}));
    EXPECT_EQ(ZN_GetVoiceSound(v), a);
    EXPECT_TRUE(ZN_IsVoicePlaying(v));
    EXPECT_FALSE(ZN_IsVoicePlaying(0));
    EXPECT_FALSE(ZN_IsVoicePlaying(77));
    // Neither stop reaches the implementation. Stopping voice 1 sends one call and removes its
    // record.
    ZN_StopVoice(77);  // not in the table
    ZN_StopVoice(0);
    EXPECT_TRUE(Take().empty());
    ZN_StopVoice(v);
    EXPECT_EQ(Take(), std::vector<std::string>{"StopVoice 1"});
    EXPECT_EQ(zn_voices.count, 0);
}

// An ended voice stays in the table until a query checks it. GetVoiceSound on va finds it no
// longer playing, returns null and drops its record.
TEST_F(Voices, EndedVoicesLeaveTheTableWhenChecked) {
    imp.files = {"a.wav", "b.wav"};
    znSound* a = ZN_LoadSound("a");
    znSound* b = ZN_LoadSound("b");
    const int va = ZN_PlaySound(a, 1, 0, 1);
    const int vb = ZN_PlaySound(b, 1, 0, 1);
    imp.playing.erase(va);
    EXPECT_EQ(ZN_GetVoiceSound(va), nullptr);
    EXPECT_EQ(zn_voices.count, 1);
    EXPECT_EQ(zn_voices.records[0].voice, vb);  // the last record moved into the hole
    imp.playing.erase(vb);
    EXPECT_FALSE(ZN_IsVoicePlaying(vb));
    EXPECT_EQ(zn_voices.count, 0);
}

// The table is filled with voices 1 to ZN_VOICE_TABLE_SIZE. Advancing 50 ms clears the restart
// guard, so the next refusal comes from the full table alone.
TEST_F(Voices, FullTableRefusesUntilAVoiceHasEnded) {
    zn_core.console_enabled = 0;
    std::vector<znSound*> sounds;
    for (int i = 0; i < ZN_VOICE_TABLE_SIZE; ++i) {
        const std::string name = "v" + std::to_string(i);
        imp.files.insert(name + ".wav");
        sounds.push_back(ZN_LoadSound(name.c_str()));
    }
    for (int i = 0; i < ZN_VOICE_TABLE_SIZE; ++i) ASSERT_NE(ZN_PlaySound(sounds[i], 1, 0, 1), 0);
    Advance(50);
    EXPECT_EQ(ZN_PlaySound(sounds[0], 1, 0, 1), 0);
    imp.playing.erase(17);
    imp.playing.erase(200);
    // The refused start used no voice id. The new start removes both ended voices and records one,
    // which gives 256 - 2 + 1 = 255.
    EXPECT_EQ(ZN_PlaySound(sounds[0], 1, 0, 1), 257);
    EXPECT_EQ(zn_voices.count, 255);
}

// With next_voice 0 the implementation refuses every start, and no record is left behind.
TEST_F(Voices, RefusedStartLeavesNoRecord) {
    imp.files = {"a.wav"};
    imp.next_voice = 0;
    EXPECT_EQ(ZN_PlaySound(ZN_LoadSound("a"), 1, 0, 1), 0);
    EXPECT_EQ(zn_voices.count, 0);
}

// v fades out from its start volume of 0.8 over 1 s, dropping 0.2 per 250 ms frame: 0.6, 0.4, 0.2,
// then a stop in place of 0. w slides from 0.6 to 0.3 over 0.5 s: 0.45, then 0.3, then no more
// calls once it arrives.
TEST_F(Voices, FadesFollowTheLinearVolumeEveryFrame) {
    imp.files = {"a.wav", "b.wav"};
    const int v = ZN_PlaySound(ZN_LoadSound("a"), 0.8f, 0, 1);
    const int w = ZN_PlaySound(ZN_LoadSound("b"), 0.6f, 0, 1);
    ZNI_UpdateSound();
    ZN_SetVoiceVolume(v, 0.2f);  // slides start from the start volume, not this one
    ZN_FadeOutVoice(v, 1.0f);
    ZN_SlideVoiceVolume(v, 0.5f, 1.0f);  // ignored: already fading
    ZN_SlideVoiceVolume(w, 0.3f, 0.5f);
    Take();
    for (int frame = 1; frame <= 4; ++frame) {
        Advance(250);
        ZNI_UpdateSound();
    }
    const std::vector<std::string> expected = {"SetVoiceVolume 1 0.600", "SetVoiceVolume 2 0.450",
                                               "SetVoiceVolume 1 0.400", "SetVoiceVolume 2 0.300",
                                               "SetVoiceVolume 1 0.200", "StopVoice 1"};
    EXPECT_EQ(Take(), expected);
    EXPECT_FALSE(ZN_IsVoicePlaying(v));
    EXPECT_TRUE(ZN_IsVoicePlaying(w));

    // A target this close to silence is handled as a fade-out. After 500 ms the voice is stopped,
    // with no volume call, and leaves the table.
    ZN_SlideVoiceVolume(w, 0.00005f, 0.5f);  // near silence: a fade-out that stops
    Advance(500);
    ZNI_UpdateSound();
    EXPECT_EQ(Take(), std::vector<std::string>{"StopVoice 2"});
    EXPECT_EQ(zn_voices.count, 0);
}

// With no_sound set, starts return 0, music is never set, and nothing reaches the implementation.
TEST_F(Voices, SoundOffAnswersNothing) {
    imp.files = {"a.wav"};
    znSound* a = ZN_LoadSound("a");
    zn_video_mode.no_sound = 1;
    Take();
    EXPECT_EQ(ZN_PlaySound(a, 1, 0, 1), 0);
    ZN_PlayMusic(a, 1, 0);
    EXPECT_EQ(ZN_GetCurrentMusic(), nullptr);
    ZN_SetSoundVolume(1);
    ZNI_UpdateSound();
    EXPECT_TRUE(Take().empty());
}

// The PlayMusic call reaches the implementation only on the update. Switching to B reports B as
// current at once. A keeps fading until +1000 ms, then stops. B then starts at volume 0 and its 2
// s fade-in climbs 0.5 per second. The last frame still sends 1.000.
TEST_F(Music, HandsOverAfterTheFadeOut) {
    imp.files = {"A.wav", "B.wav"};
    znSound* a = ZN_LoadSound("A");
    znSound* b = ZN_LoadSound("B");
    ZN_PlayMusic(a, 1, 0);
    EXPECT_EQ(ZN_GetCurrentMusic(), a);
    EXPECT_TRUE(zn_core.music_started);
    ZNI_UpdateSound();
    EXPECT_EQ(Only(Take(), "PlayMusic"), std::vector<std::string>{"PlayMusic A 1.000"});

    Advance(16);
    ZNI_UpdateSound();
    ZN_PlayMusic(b, 1, 2);
    EXPECT_EQ(ZN_GetCurrentMusic(), b);
    Take();
    struct Frame {
        uint32_t advance;
        std::vector<std::string> calls;
    };
    const Frame frames[] = {
        {500, {"SetMusicVolume 0.495"}},  {500, {"StopMusic", "PlayMusic B 0.000", "SetMusicVolume 0.000"}},
        {1000, {"SetMusicVolume 0.500"}}, {1000, {"SetMusicVolume 1.000"}},
        {1000, {"SetMusicVolume 1.000"}},
    };
    for (const Frame& frame : frames) {
        Advance(frame.advance);
        ZNI_UpdateSound();
        EXPECT_EQ(Take(), frame.calls) << frame.advance;
    }
}

TEST_F(Music, EdgeCases) {
    imp.files = {"A.wav"};
    znSound* a = ZN_LoadSound("A");
    znSound* none = ZN_LoadSound("!NONE");

    // Stopping with nothing started leaves no current music.
    ZN_StopMusic(1);  // nothing started
    EXPECT_EQ(ZN_GetCurrentMusic(), nullptr);

    ZN_PlayMusic(a, 0.5f, 0);
    ZN_PlayMusic(a, 0.5f, 0);  // the same music: no second start
    ZNI_UpdateSound();
    EXPECT_EQ(Only(Take(), "PlayMusic"), std::vector<std::string>{"PlayMusic A 0.500"});

    // A change of only 0.005 starts no slide. The update still sends the present volume.
    ZN_SlideMusicVolume(0.505f, 1);  // too small a change
    Advance(500);
    ZNI_UpdateSound();
    EXPECT_EQ(Take(), std::vector<std::string>{"SetMusicVolume 0.500"});

    // 0.5 toward 0 over 1 s gives 0.25 halfway.
    ZN_SlideMusicVolume(0.0f, 1);
    Advance(500);
    ZNI_UpdateSound();
    EXPECT_EQ(Take(), std::vector<std::string>{"SetMusicVolume 0.250"});

    // While paused, the update sends no volume, so the fade does not advance.
    ZN_SetMusicPaused(true);  // holds the fade
    Advance(500);
    ZNI_UpdateSound();
    EXPECT_EQ(Take(), std::vector<std::string>{"SetMusicPaused 1"});
    ZN_SetMusicPaused(false);
    Take();

    // current and music_started clear at once. The StopMusic call itself goes out on the next
    // update.
    ZN_PlayMusic(none, 1, 0);  // a '!' name only stops what plays
    EXPECT_EQ(ZN_GetCurrentMusic(), nullptr);
    EXPECT_FALSE(zn_core.music_started);
    Advance(1000);
    ZNI_UpdateSound();
    EXPECT_EQ(Take(), std::vector<std::string>{"StopMusic"});
    EXPECT_EQ(zn_music.current, nullptr);

    // Looping and out-of-range values are only flagged with popups: volume 2 is outside 0..1, a
    // fade-in of 11 is flagged, and so is a fade-out of 8.
    ZN_SetMusicLooping(true);
    EXPECT_TRUE(Popped("SetMusicLooping is deprecated: music is always looping."));
    ZN_PlayMusic(a, 2.0f, 11.0f);
    EXPECT_TRUE(Popped("ZN_PlayMusic: Fade in time is suspiciously high (11)"));
    EXPECT_TRUE(Popped("ZN_PlayMusic: Volume parameter out of range 0..1 (2)"));
    ZN_StopMusic(8);
    EXPECT_TRUE(Popped("Fade out time in ZN_StopMusic suspiciously high (8)"));
}

// A slide of zero or negative length reaches its target on the next update even with dt 0, and the
// volume stays finite.
TEST_F(Music, FadesOfNoLengthEndAtOnceWithFiniteVolumes) {
    imp.files = {"A.wav"};
    znSound* a = ZN_LoadSound("A");
    ZN_PlayMusic(a, 1, 0);
    ZNI_UpdateSound();
    Take();
    for (float seconds : {0.0f, -1.0f}) {
        ZN_SlideMusicVolume(0.2f, seconds);
        ZNI_UpdateSound();  // the same engine time: dt 0
        EXPECT_EQ(Take(), std::vector<std::string>{"SetMusicVolume 0.200"}) << seconds;
        // Returning to 1.0 keeps the next round's slide to 0.2 large enough to count as a change.
        ZN_SlideMusicVolume(1.0f, 0.0f);
        ZNI_UpdateSound();
        Take();
    }
    // A zero-length stop ends the music at once and leaves the volume at exactly 0.
    ZN_StopMusic(0);
    ZNI_UpdateSound();
    EXPECT_EQ(Take(), std::vector<std::string>{"StopMusic"});
    EXPECT_TRUE(std::isfinite(zn_music.volume));
    EXPECT_EQ(zn_music.volume, 0.0f);

    ZN_PlayMusic(a, 1, 0);
    // A NaN target ends as volume 0, which B's start shows as 0.000.
    ZN_SlideMusicVolume(std::nanf(""), 1);  // counts as silence
    ZNI_UpdateSound();
    EXPECT_EQ(Only(Take(), "PlayMusic"), std::vector<std::string>{"PlayMusic A 0.000"});
}

}  // namespace
}  // namespace soundtest
