// SKRV driver start and shutdown, curves, setters and getters, handles, channel allocation,
// finishing and activity, through the DirectSound stand-in's capture sink and the fake clock.
// One process per test case; the fixture resets the driver and the stand-in.
#include "sys/win32/win32_module_testctl.h"
#include "tests/skrv/skrv_fixture.h"

using namespace zntest;

namespace {

// The constructor runs before SetUp, so clearing start here stops the fixture just short of
// SKRV_InitAudio. Each test then starts the driver itself.
class SkrvStopped : public Skrv {
   protected:
    SkrvStopped() { start = false; }
};

// 44100 Hz stereo 16-bit gives 44100 × 2 × 2 = 176400 bytes a second and 4-byte frames. The 65
// buffers are the 64 channels asked for plus the silent loop at index 64. At rest, that loop is
// the only buffer playing.
TEST_F(Skrv, StartMakesThePrimaryFormatChannelBuffersAndTheSilentLoop) {
    DSoundTestOutput out = DSoundTest_Output();
    EXPECT_EQ(out.format.wFormatTag, 1);
    EXPECT_EQ(out.format.nChannels, 2);
    EXPECT_EQ(out.format.nSamplesPerSec, 44100u);
    EXPECT_EQ(out.format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(out.format.nBlockAlign, 4);
    EXPECT_EQ(out.format.wBitsPerSample, 16);
    std::vector<DSoundTestBuffer> buffers = DSoundTest_Buffers();
    ASSERT_EQ(buffers.size(), 65u);
    for (size_t i = 0; i < buffers.size(); ++i) {
        // 88200 bytes is half a second of stereo or one second of mono at 44100 Hz.
        EXPECT_EQ(buffers[i].desc.dwBufferBytes, 88200u) << i;
        EXPECT_EQ(buffers[i].desc.dwFlags, 0x180E8u) << i;
        // Channels 0–55 are mono and 56–63 are stereo; AllocationLimits depends on this split.
        EXPECT_EQ(buffers[i].format.nChannels, i < 56 ? 1 : 2) << i;
        EXPECT_EQ(buffers[i].playing, i == 64) << i;
    }
    EXPECT_TRUE(buffers[64].looping);
    EXPECT_EQ(SKRV_GetDriver()->version, 1u);
}

// Each case injects exactly one failure. After a failed start, no state, thread, buffer or device
// may be left behind, and the injection is undone before the next case.
TEST_F(SkrvStopped, EachFailedStartStepLeavesNothingAndALaterStartWorks) {
    struct Case {
        const char* what;
        DSoundTestCall call;
        int nth;
        const char* module;
        const char* export_name;
        bool thread;
    } cases[] = {
        {"module", DSOUND_CALL_COUNT, 0, "DSOUND.DLL", nullptr, false},
        {"entry point", DSOUND_CALL_COUNT, 0, "DSOUND.DLL", "DirectSoundCreate", false},
        {"device", DSOUND_CALL_DirectSoundCreate, 1, nullptr, nullptr, false},
        {"cooperative level", DSOUND_CALL_SetCooperativeLevel, 1, nullptr, nullptr, false},
        {"primary", DSOUND_CALL_CreateSoundBuffer, 1, nullptr, nullptr, false},
        {"format", DSOUND_CALL_SetFormat, 1, nullptr, nullptr, false},
        {"silent buffer", DSOUND_CALL_CreateSoundBuffer, 66, nullptr, nullptr, true},
        {"silent lock", DSOUND_CALL_Lock, 1, nullptr, nullptr, true},
        {"thread", DSOUND_CALL_COUNT, 0, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SKRVTest_UseMixerThread(c.thread);
        if (c.call != DSOUND_CALL_COUNT) DSoundTest_FailCall(c.call, c.nth, DSERR_NODRIVER);
        if (c.module && !c.export_name) Win32Test_FailModuleLoad(c.module);
        if (c.export_name) Win32Test_FailModuleExport(c.module, c.export_name);
        // Only the "thread" case reaches this, with no call and no module named, and it fails the
        // next thread creation.
        if (c.call == DSOUND_CALL_COUNT && !c.module) Win32Test_FailNextThreads(1);
        EXPECT_FALSE(SKRV_InitAudio(44100, 64, 0)) << c.what;
        EXPECT_FALSE(SKRVTest_IsRunning()) << c.what;
        EXPECT_FALSE(SKRVTest_MixerThreadAlive()) << c.what;
        EXPECT_EQ(DSoundTest_BufferCount(), 0) << c.what;
        EXPECT_EQ(DSoundTest_Output().devices, 0) << c.what;
        // Clears all four injections so that no failure carries over into the next case.
        Win32Test_FailModuleLoad(nullptr);
        Win32Test_FailModuleExport(nullptr, nullptr);
        Win32Test_FailNextThreads(0);
        DSoundTest_FailCall(DSOUND_CALL_CreateSoundBuffer, 0, 0);
    }
    // After every failure mode, a normal start still builds all 65 buffers. Shutdown releases them
    // and ends the mixer thread, and the driver can start again.
    SKRVTest_UseMixerThread(true);
    ASSERT_TRUE(SKRV_InitAudio(44100, 64, 0));
    EXPECT_EQ(DSoundTest_BufferCount(), 65);
    SKRV_ShutdownAudio();
    EXPECT_EQ(DSoundTest_BufferCount(), 0);
    EXPECT_FALSE(SKRVTest_MixerThreadAlive());
    ASSERT_TRUE(SKRV_InitAudio(44100, 64, 0));
}

// The standard table fits 1000 × log2(w) truncated toward zero. For example, 0.1 gives −3321.9,
// which becomes −3321. The result is clamped to 0 above 1 and to −10000 at or below 0 and for NaN.
// The fade table fits (w − 1) × 10000 / 3, so 0.5 gives −1666. Below 0.15 it drops to −10000.
TEST(SkrvCurves, StandardAndFadeCurves) {
    struct Case {
        float w;
        int standard;
    } standard[] = {{1.0f, 0},     {1.5f, 0},      {0.75f, -415},  {0.5f, -1000},   {0.25f, -2000},
                    {0.1f, -3321}, {0.01f, -6643}, {0.0f, -10000}, {-0.3f, -10000}, {NAN, -10000}};
    for (const Case& c : standard) EXPECT_EQ(skrv::StandardCurve(c.w), c.standard) << c.w;
    struct Fade {
        float w;
        int fade;
    } fade[] = {{1.0f, 0}, {0.5f, -1666}, {0.3f, -2333}, {0.15f, -2833}, {0.1499f, -10000}, {NAN, -10000}};
    for (const Fade& c : fade) EXPECT_EQ(skrv::FadeCurve(c.w), c.fade) << c.w;
}

TEST_F(Skrv, SettersReachTheBufferAndGettersAnswer) {
    WriteConstWav("m.wav", 100, 44100);
    std::vector<uint8_t> half_rate = WriteWav(std::vector<int16_t>(1000, 1), {.rate = 22050});
    WriteBytes("h.wav", half_rate);
    skrvSample* m = SKRV_LoadSample("m.wav", 0);
    int h = SKRV_Play(m, 1.0f, 0.0f, 1.0f, 1);
    SKRV_SetChannelPitch(h, 10.0f);
    // 10 × 44100 = 441000 is held at the 100000 Hz ceiling.
    EXPECT_EQ(BufferOf(h).frequency, 100000u);
    SKRV_SetChannelPitch(h, 0.001f);
    // 0.001 × 44100 ≈ 44 is raised to the 100 Hz floor. The getter still returns the pitch that
    // was asked for, not the clamped one.
    EXPECT_EQ(BufferOf(h).frequency, 100u);
    EXPECT_FLOAT_EQ(SKRV_GetChannelPitch(h), 0.001f);
    SKRV_SetChannelPan(h, 0.5f);
    EXPECT_EQ(BufferOf(h).pan, 5000);
    // The buffer gets pan × 10000 clamped to ±10000, and the getter returns the clamped −1.
    SKRV_SetChannelPan(h, -3.0f);
    EXPECT_EQ(BufferOf(h).pan, -10000);
    EXPECT_FLOAT_EQ(SKRV_GetChannelPan(h), -1.0f);
    SKRV_SetChannelPan(h, NAN);
    EXPECT_EQ(BufferOf(h).pan, 0);
    SKRV_SetChannelVolume(h, NAN);
    EXPECT_EQ(BufferOf(h).volume, -10000);
    int k = SKRV_Play(SKRV_LoadSample("h.wav", 0), 1.0f, 0.0f, 1.0f, 1);
    // At pitch 1, a sample plays at its own rate, not at the output's 44100.
    EXPECT_EQ(BufferOf(k).frequency, 22050u);
    SKRV_SetChannelPaused(h, true);
    EXPECT_FALSE(BufferOf(h).playing);
    EXPECT_EQ(SKRV_GetChannelState(h), 2);
    EXPECT_EQ(SKRV_GetChannelPaused(h), 1);
    // Handle −1 reaches every channel, so this resumes h.
    SKRV_SetChannelPaused(-1, false);
    EXPECT_TRUE(BufferOf(h).playing);
    EXPECT_EQ(SKRV_GetChannelLoop(h), 1);
    EXPECT_EQ(SKRV_GetChannelSample(h), m);
    // Unknown handles and a stopped driver answer their neutral values.
    EXPECT_FLOAT_EQ(SKRV_GetChannelPitch(999), 0.0f);
    EXPECT_EQ(SKRV_GetChannelLoop(999), -1);
    EXPECT_EQ(SKRV_GetChannelPaused(0), -1);
    EXPECT_EQ(SKRV_GetChannelState(-1), 0);
    // With the driver stopped, the getters return different neutral values than they do for
    // unknown handles, and Play returns 0.
    SKRV_ShutdownAudio();
    EXPECT_FLOAT_EQ(SKRV_GetChannelPitch(h), 1.0f);
    EXPECT_EQ(SKRV_GetChannelLoop(h), 0);
    EXPECT_EQ(SKRV_GetChannelState(h), 0);
    EXPECT_EQ(SKRV_Play(m, 1.0f, 0.0f, 1.0f, 0), 0);
}

// Handles 0, −5 and one never issued must leave the live channel as it was. Volume 0.5 still maps
// to −1000 on the standard curve and pan 0.25 to 2500, and no free channel is claimed.
TEST_F(Skrv, HandlesThatNameNoChannelChangeNothing) {
    WriteConstWav("m.wav", 100, 44100);
    skrvSample* m = SKRV_LoadSample("m.wav", 0);
    int h = SKRV_Play(m, 0.5f, 0.25f, 1.0f, 1);
    const int other = h + 1000;
    for (int bad : {0, -5, other}) {
        SKRV_SetChannelVolume(bad, 0.1f);
        SKRV_SetChannelPan(bad, -1.0f);
        SKRV_SetChannelPitch(bad, 2.0f);
        SKRV_SetChannelLoop(bad, false);
        SKRV_SetChannelPaused(bad, true);
        SKRV_FadeChannelVolume(bad, 0.0f, 1.0f);
        SKRV_DynSwitchSample(bad, m, 0, 4);
        SKRV_StopChannel(bad);
    }
    DSoundTestBuffer b = BufferOf(h);
    EXPECT_EQ(b.volume, -1000);
    EXPECT_EQ(b.pan, 2500);
    EXPECT_EQ(b.frequency, 44100u);
    EXPECT_TRUE(b.playing);
    EXPECT_EQ(SKRV_GetChannelLoop(h), 1);
    EXPECT_EQ(SKRVTest_VoicesPlaying(), 1);
    EXPECT_EQ(m->play_count, 1);
    // The free channels are untouched too.
    EXPECT_EQ(SKRVTest_Channel(1)->handle, 0);
    EXPECT_EQ(SKRVTest_Channel(1)->sample, nullptr);
}

// Handles count up from the value set here. After INT32_MAX the counter wraps to 1, but 1 still
// belongs to a playing channel, so it is skipped and 2 is returned.
TEST_F(Skrv, HandleCounterWrapsToOneAndSkipsHeldHandles) {
    WriteConstWav("m.wav", 100, 1000);
    skrvSample* m = SKRV_LoadSample("m.wav", 0);
    SKRVTest_SetNextHandle(1);
    int one = SKRV_Play(m, 1.0f, 0.0f, 1.0f, 1);
    EXPECT_EQ(one, 1);
    SKRVTest_SetNextHandle(INT32_MAX - 1);
    EXPECT_EQ(SKRV_Play(m, 1.0f, 0.0f, 1.0f, 1), INT32_MAX - 1);
    EXPECT_EQ(SKRV_Play(m, 1.0f, 0.0f, 1.0f, 1), INT32_MAX);
    EXPECT_EQ(SKRV_Play(m, 1.0f, 0.0f, 1.0f, 1), 2);  // 1 is still held
}

TEST_F(Skrv, AllocationLimits) {
    WriteConstWav("m.wav", 100, 1000);
    WriteConstWav("s.wav", 100, 1000, 2);
    std::vector<skrvSample*> mono, stereo;
    // 57 different one-sample mono files, so the per-sample cap of 8 never applies here.
    for (int i = 0; i < 57; ++i) {
        WriteConstWav("m" + std::to_string(i) + ".wav", 1, 100);
        mono.push_back(SKRV_LoadSample(("m" + std::to_string(i) + ".wav").c_str(), 0));
    }
    for (int i = 0; i < 56; ++i) EXPECT_GT(SKRV_Play(mono[(size_t)i], 1.0f, 0.0f, 1.0f, 1), 0) << i;
    EXPECT_EQ(SKRV_Play(mono[56], 1.0f, 0.0f, 1.0f, 1), 0);  // stereo channels stay free
    skrvSample* s = SKRV_LoadSample("s.wav", 0);
    for (int i = 0; i < 8; ++i) EXPECT_GT(SKRV_Play(s, 1.0f, 0.0f, 1.0f, 1), 0) << i;
    EXPECT_EQ(SKRV_Play(s, 1.0f, 0.0f, 1.0f, 1), 0);  // 9th stereo (and 9th of one sample)
    // −1 stops every channel.
    SKRV_StopChannel(-1);
    EXPECT_EQ(SKRVTest_VoicesPlaying(), 0);
    skrvSample* m = SKRV_LoadSample("m.wav", 0);
    for (int i = 0; i < 8; ++i) EXPECT_GT(SKRV_Play(m, 1.0f, 0.0f, 1.0f, 1), 0) << i;
    EXPECT_EQ(SKRV_Play(m, 1.0f, 0.0f, 1.0f, 1), 0);  // 9th start of one sample
    skrvSample* p = Playlist("p.mpl", {"s.wav"});
    // s.wav is stereo, so the playlist takes the stereo channels. It is started 8 times, again
    // after a stop.
    for (int i = 0; i < 8; ++i) EXPECT_GT(SKRV_Play(p, 1.0f, 0.0f, 1.0f, 0), 0) << i;
    EXPECT_EQ(p->play_count, 8);
    SKRV_StopChannel(-1);
    for (int i = 0; i < 8; ++i) EXPECT_GT(SKRV_Play(p, 1.0f, 0.0f, 1.0f, 0), 0) << i;  // not limited
}

// 500 mono frames of 16 bits make 1000 bytes. The first 441-frame pass consumes 882 of them and
// the second reaches the end. The second Run starts at overall frame 441, so from frame 59 onward
// means from frame 500. The silent loop pauses while any voice plays.
TEST_F(Skrv, ShortSampleFinishesAndTheSilentBufferComesBack) {
    WriteConstWav("k.wav", 5000, 500);  // 1000 bytes
    skrvSample* k = SKRV_LoadSample("k.wav", 0);
    auto silent_playing = [] { return DSoundTest_Buffers()[64].playing; };
    int h = SKRV_Play(k, 1.0f, 0.0f, 1.0f, 0);
    EXPECT_FALSE(silent_playing());
    std::vector<int16_t> out = Run(441);
    EXPECT_EQ(SKRV_GetChannelState(h), 1);  // 882 bytes played
    out = Run(441);
    EXPECT_EQ(SKRV_GetChannelState(h), 0);
    EXPECT_TRUE(silent_playing());
    EXPECT_EQ(k->play_count, 0);
    EXPECT_EQ(SKRVTest_VoicesPlaying(), 0);
    EXPECT_EQ(Peak(out, 0, 59), 0);  // after the 500th frame only zeros came
}

TEST_F(Skrv, LoopOffEndsAtTheEndOfTheCurrentPass) {
    WriteConstWav("k.wav", 5000, 500);  // 1000 bytes a pass
    skrvSample* k = SKRV_LoadSample("k.wav", 0);
    int h = SKRV_Play(k, 1.0f, 0.0f, 1.0f, 1);
    // 1250 frames at 2 bytes each make 2500 bytes, which is two and a half passes. That leaves
    // 1000 − 500 = 500 bytes in the current pass when looping is turned off.
    DSoundTest_Pull(1250);  // 2500 bytes
    SKRV_Update();
    Win32Test_AdvanceTick(10);
    SKRV_Update();
    SKRV_SetChannelLoop(h, false);
    EXPECT_EQ(SKRVTest_ChannelOf(h)->bytes_left, 500);
    // 240 frames use 480 bytes, so 20 bytes remain and the channel still plays. The next 10 frames
    // use those last 20 bytes.
    DSoundTest_Pull(240);
    Win32Test_AdvanceTick(10);
    SKRV_Update();
    EXPECT_EQ(SKRV_GetChannelState(h), 1);
    DSoundTest_Pull(10);
    Win32Test_AdvanceTick(10);
    SKRV_Update();
    EXPECT_EQ(SKRV_GetChannelState(h), 0);
}

// Deactivating stops every buffer, so the output is silent. Reactivating restarts only channels
// that were not paused, so b stays stopped and one voice gives a peak of exactly 5000.
TEST_F(Skrv, SetActiveSilencesAndResumes) {
    WriteConstWav("k.wav", 5000, 44100);
    skrvSample* k = SKRV_LoadSample("k.wav", 0);
    int a = SKRV_Play(k, 1.0f, 0.0f, 1.0f, 1);
    int b = SKRV_Play(k, 1.0f, 0.0f, 1.0f, 1);
    SKRV_SetChannelPaused(b, true);
    SKRV_SetActive(false);
    EXPECT_EQ(Peak(Run(441), 0), 0);
    EXPECT_FALSE(BufferOf(a).playing);
    SKRV_SetActive(true);
    EXPECT_TRUE(BufferOf(a).playing);
    EXPECT_FALSE(BufferOf(b).playing);
    EXPECT_EQ(Peak(Run(441), 0), 5000);
}

// A 2-second streamed Ogg and a playlist of two streamed segments both hold decoders after 100 ms
// of playback.
TEST_F(Skrv, ShutdownWhileStreamsPlayClosesEveryDecoder) {
    std::vector<uint8_t> ogg = WriteOgg(Sine(300, 0.5, 44100, 44100 * 2, 2), 2, 44100);
    WriteBytes("long.ogg", ogg);
    WriteBytes("seg.ogg", WriteOgg(Sine(500, 0.5, 44100, 4000, 2), 2, 44100));
    skrvSample* s = SKRV_LoadSample("long.ogg", 0);
    ASSERT_EQ(s->type, SKRV_SAMPLE_STREAM);
    skrvSample* p = Playlist("p.mpl", {"seg.ogg", "seg.ogg"});
    int a = SKRV_Play(s, 1.0f, 0.0f, 1.0f, 1);
    int b = SKRV_Play(p, 1.0f, 0.0f, 1.0f, 0);
    Run(4410);
    EXPECT_TRUE(SKRVTest_ChannelOf(a)->decoder_open);
    EXPECT_TRUE(SKRVTest_ChannelOf(b)->decoder_open);
    // Stopping a playlist in a streamed segment closes its decoder too.
    SKRV_StopChannel(b);
    // After b stops, no free channel may keep a decoder open.
    for (int i = 0; i < 64; ++i) {
        if (SKRVTest_Channel(i)->handle == 0) {
            EXPECT_FALSE(SKRVTest_Channel(i)->decoder_open) << i;
        }
    }
    SKRV_Play(p, 1.0f, 0.0f, 1.0f, 0);
    Run(4410);
    SKRV_ShutdownAudio();  // LeakSanitizer sees any decoder left open
    for (int i = 0; i < 64; ++i) EXPECT_FALSE(SKRVTest_Channel(i)->decoder_open) << i;
    // A null name in slot 0 shows that shutdown also cleared the sample table.
    EXPECT_EQ(SKRVTest_Sample(0)->name, nullptr);
}

}  // namespace
