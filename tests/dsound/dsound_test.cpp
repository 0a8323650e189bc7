// DirectSound stand-in through its test controls: device creation per sink, parameter checks,
// cursors, the mix (level, pan, resampling, clipping), failure injection, and (the MT suite) a
// writer filling a playing buffer on another thread. Each test case runs in its own process
// (CTest); the fixture resets the stand-in's controls.
#include "sys/dsound/dsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sys/dsound/dsound_testctl.h"
#include "sys/win32/win32_base.h"

namespace {

// Builds a 16-bit PCM format. Block align is 2 bytes per channel, and the byte rate is align times
// rate. For example, Pcm(2, 44100) gives align 4 and 176400 bytes per second, with cbSize left at
// 0.
WAVEFORMATEX Pcm(int channels, int rate) {
    WORD align = (WORD)(2 * channels);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, (WORD)channels, (DWORD)rate, (DWORD)(align * rate), align, 16, 0};
}

constexpr DWORD kEngineFlags = 0x180E8;

// Every TEST_F gets reset controls, the capture sink and one IDirectSound. Buffers come from Make
// and are tracked in made so TearDown can release them.
class DSoundTest : public ::testing::Test {
   protected:
    // Reset runs before the sink is chosen and the device created, so no lead frames or injected
    // failures carry into the test. An ASSERT failure here stops the test before its body runs.
    void SetUp() override {
        DSoundTest_Reset();
        DSoundTest_SetSink(DSOUND_SINK_CAPTURE);
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    }
    void TearDown() override {
        // Buffers are released before the device that made them.
        for (IDirectSoundBuffer* b : made) b->Release();
        if (ds) ds->Release();
    }
    // When creation fails, the EXPECT records it and nullptr comes back untracked. Only non-null
    // buffers are pushed onto made for release.
    IDirectSoundBuffer* Make(int channels, int rate, DWORD bytes, DWORD flags = kEngineFlags) {
        WAVEFORMATEX f = Pcm(channels, rate);
        DSBUFFERDESC d{sizeof(DSBUFFERDESC), flags, bytes, 0, &f};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        if (b) made.push_back(b);
        return b;
    }
    // Fills the whole ring with one 16-bit value per sample.
    static void Fill(IDirectSoundBuffer* b, int16_t value) {
        void* p;
        DWORD n;
        // With DSBLOCK_ENTIREBUFFER the offset and size are ignored, so 0, 0 locks the whole ring
        // and n reports its byte size.
        ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        // n counts bytes, so a 2000-byte ring takes 1000 samples.
        for (DWORD i = 0; i < n / 2; ++i) static_cast<int16_t*>(p)[i] = value;
        ASSERT_EQ(b->Unlock(p, n, nullptr, 0), DS_OK);
    }
    IDirectSound* ds = nullptr;
    std::vector<IDirectSoundBuffer*> made;
};

TEST(DSoundSink, NoneAndUnknownDriverGiveNoDriver) {
    DSoundTest_Reset();
    // A non-null sentinel proves that a failed DirectSoundCreate writes nullptr rather than
    // leaving the pointer alone.
    IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
    DSoundTest_SetSink(DSOUND_SINK_NONE);
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    // An SDL driver name that does not exist makes the device sink fail to open, so nothing is
    // opened and open_count stays 0.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    DSoundTest_SetSink(DSOUND_SINK_DEVICE);
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(DSoundTest_Output().open_count, 0);
}

TEST(DSoundSink, DummyDeviceOpensAndClosesAtLastRelease) {
    DSoundTest_Reset();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    DSoundTest_SetSink(DSOUND_SINK_DEVICE);
    IDirectSound *a = nullptr, *b = nullptr;
    // Both devices share one output, which is opened once and closed only at the last Release.
    ASSERT_EQ(DirectSoundCreate(nullptr, &a, nullptr), DS_OK);
    ASSERT_EQ(DirectSoundCreate(nullptr, &b, nullptr), DS_OK);
    EXPECT_TRUE(DSoundTest_Output().open);
    a->Release();
    EXPECT_TRUE(DSoundTest_Output().open);
    b->Release();
    DSoundTestOutput out = DSoundTest_Output();
    EXPECT_FALSE(out.open);
    EXPECT_EQ(out.open_count, 1);
    EXPECT_EQ(out.close_count, 1);
}

TEST_F(DSoundTest, PrimaryBufferSetsTheOutputFormatOnly) {
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
    WAVEFORMATEX bad = Pcm(2, 44100);
    bad.wBitsPerSample = 8;
    EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
    WAVEFORMATEX mono = Pcm(1, 22050);
    EXPECT_EQ(primary->SetFormat(&mono), DS_OK);
    EXPECT_EQ(primary->SetVolume(0), DSERR_INVALIDCALL);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DSERR_INVALIDCALL);
    // Once the last reference is gone, the mono 22050 format that SetFormat accepted remains the
    // output format; the refused 8-bit format left no trace.
    EXPECT_EQ(primary->Release(), 0u);
    WAVEFORMATEX out = DSoundTest_Output().format;
    EXPECT_EQ(out.nChannels, 1);
    EXPECT_EQ(out.nSamplesPerSec, 22050u);
}

TEST_F(DSoundTest, RefusedValuesKeepStateWithTheirCodes) {
    // Make is called for b first, so DSoundTest_Buffers()[0] below describes b.
    IDirectSoundBuffer* b = Make(1, 44100, 1000);
    IDirectSoundBuffer* plain = Make(1, 44100, 1000, DSBCAPS_LOCSOFTWARE);
    // Valid values are set first, so the check afterwards shows that every refusal left them in
    // place.
    ASSERT_EQ(b->SetVolume(-500), DS_OK);
    ASSERT_EQ(b->SetPan(300), DS_OK);
    ASSERT_EQ(b->SetFrequency(30000), DS_OK);
    struct Case {
        const char* what;
        HRESULT got;
        HRESULT want;
    } cases[] = {
        {"volume -10001", b->SetVolume(-10001), DSERR_INVALIDPARAM},
        {"volume 1", b->SetVolume(1), DSERR_INVALIDPARAM},
        {"pan 10001", b->SetPan(10001), DSERR_INVALIDPARAM},
        {"pan -10001", b->SetPan(-10001), DSERR_INVALIDPARAM},
        {"frequency 99", b->SetFrequency(99), DSERR_INVALIDPARAM},
        {"frequency 100001", b->SetFrequency(100001), DSERR_INVALIDPARAM},
        {"volume without control", plain->SetVolume(0), DSERR_CONTROLUNAVAIL},
        {"pan without control", plain->SetPan(0), DSERR_CONTROLUNAVAIL},
        {"frequency without control", plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL},
        {"odd position", b->SetCurrentPosition(3), DSERR_INVALIDPARAM},
        {"position at the end", b->SetCurrentPosition(1000), DSERR_INVALIDPARAM},
        {"partial lock", b->Lock(0, 10, nullptr, nullptr, nullptr, nullptr, 0), DSERR_INVALIDPARAM},
    };
    // The braced initializer ran each call left to right. The edges give volume -10000..0, pan
    // -10000..10000 and frequency 100..100000. A mono 16-bit position must be even and below the
    // 1000-byte size.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    DSoundTestBuffer s = DSoundTest_Buffers()[0];
    EXPECT_EQ(s.volume, -500);
    EXPECT_EQ(s.pan, 300);
    EXPECT_EQ(s.frequency, 30000u);
    EXPECT_EQ(s.desc.dwFlags, kEngineFlags);
}

TEST_F(DSoundTest, CreationChecksDescriptionAndFormat) {
    struct Case {
        const char* what;
        DWORD size;
        int channels;
        int rate;
        int bits;
        DWORD bytes;
        HRESULT want;
    } cases[] = {
        {"wrong dwSize", sizeof(DSBUFFERDESC) - 1, 1, 44100, 16, 1000, DSERR_INVALIDPARAM},
        {"8 bits", sizeof(DSBUFFERDESC), 1, 44100, 8, 1000, DSERR_BADFORMAT},
        {"3 channels", sizeof(DSBUFFERDESC), 3, 44100, 16, 1200, DSERR_BADFORMAT},
        {"rate 99", sizeof(DSBUFFERDESC), 1, 99, 16, 1000, DSERR_BADFORMAT},
        {"2 bytes", sizeof(DSBUFFERDESC), 1, 44100, 16, 2, DSERR_INVALIDPARAM},
        {"half a stereo frame", sizeof(DSBUFFERDESC), 2, 44100, 16, 1002, DSERR_INVALIDPARAM},
        {"good", sizeof(DSBUFFERDESC), 2, 100000, 16, 8, DS_OK},
    };
    // "half a stereo frame" fails because 1002 is not a multiple of the 4-byte stereo frame.
    // "good" is two stereo frames at the 100000 top rate.
    for (const Case& c : cases) {
        WAVEFORMATEX f = Pcm(c.channels, c.rate);
        f.wBitsPerSample = (WORD)c.bits;
        DSBUFFERDESC d{c.size, kEngineFlags, c.bytes, 0, &f};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), c.want) << c.what;
        if (b) b->Release();
    }
    // Refused creations leave no buffer record, and the accepted one was released inside the loop.
    EXPECT_EQ(DSoundTest_BufferCount(), 0);
}

TEST_F(DSoundTest, CursorsAdvanceWrapAndStopKeepsThem) {
    // Mono 16-bit frames are 2 bytes, and one pulled output frame consumes one source frame at
    // 44100.
    IDirectSoundBuffer* b = Make(1, 44100, 4000);  // 2000 frames
    DSoundTest_SetLeadFrames(100);
    // Starting at 1 shows that GetCurrentPosition writes 0 for a new buffer.
    DWORD play = 1, write = 1;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    DSoundTest_Pull(1500);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 3000u);
    // 1500 frames is 3000 bytes. The write cursor leads by 100 frames, which is 200 bytes.
    EXPECT_EQ(write, (3000u + 200u) % 4000u);
    DSoundTest_Pull(1000);
    b->GetCurrentPosition(&play, &write);
    // 2500 frames is 5000 bytes, and 5000 % 4000 gives 1000.
    EXPECT_EQ(play, 1000u);  // wrapped
    EXPECT_EQ(write, 1200u);
    b->Stop();
    DSoundTest_Pull(500);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 1000u);
    // Stop keeps the play cursor, and the write cursor falls back onto it; pulls while stopped
    // move neither.
    EXPECT_EQ(write, 1000u);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // Half the rate consumes half the frames; 0 goes back to the format's rate.
    ASSERT_EQ(b->SetFrequency(22050), DS_OK);
    // Play resumes from byte 1000, not 0. At 22050, 1000 output frames consume 500 source frames,
    // which is 1000 bytes, ending at 2000.
    b->Play(0, 0, DSBPLAY_LOOPING);
    DSoundTest_Pull(1000);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 2000u);
    ASSERT_EQ(b->SetFrequency(0), DS_OK);
    EXPECT_EQ(DSoundTest_Buffers()[0].frequency, 44100u);
}

// Output level of a constant buffer at the given volume and pan, left and right.
TEST_F(DSoundTest, VolumeAndPanFollowHundredthsOfADecibel) {
    // The mono source feeds both channels of the interleaved output, so out[0] is left and out[1]
    // is right.
    IDirectSoundBuffer* b = Make(1, 44100, 2000);
    Fill(b, 10000);
    b->Play(0, 0, DSBPLAY_LOOPING);
    struct Case {
        LONG volume, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {-1000, 0, 0.31623, 0.31623},
        {-2000, 0, 0.1, 0.1},
        {0, 1000, 0.31623, 1.0},
        {0, -10000, 1.0, 0.0},
        {-10000, 0, 0.0, 0.0},
        {-600, -2000, 0.50119, 0.05012},
    };
    for (const Case& c : cases) {
        b->SetVolume(c.volume);
        b->SetPan(c.pan);
        std::vector<int16_t> out = DSoundTest_Pull(10);
        EXPECT_NEAR(out[0], 10000 * c.left, 1.0) << c.volume << "/" << c.pan;
        EXPECT_NEAR(out[1], 10000 * c.right, 1.0) << c.volume << "/" << c.pan;
    }
}

TEST_F(DSoundTest, MixCopiesAtTheOutputRateInterpolatesOtherwiseAndClips) {
    IDirectSoundBuffer* a = Make(2, 44100, 16);  // 4 stereo frames
    void* p;
    DWORD n;
    a->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    const int16_t frames[8] = {1, -1, 200, -200, 3000, -3000, -32768, 32767};
    std::memcpy(p, frames, sizeof(frames));
    a->Unlock(p, n, nullptr, 0);
    a->Play(0, 0, DSBPLAY_LOOPING);
    // Six frames from a four-frame loop wrap back to frames 0 and 1, copied exactly, with -32768
    // and 32767 untouched.
    std::vector<int16_t> out = DSoundTest_Pull(6);
    const int16_t want[12] = {1, -1, 200, -200, 3000, -3000, -32768, 32767, 1, -1, 200, -200};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], want[i]) << i;
    a->Stop();

    // Half rate: every second output frame lies halfway between two input frames.
    IDirectSoundBuffer* b = Make(1, 22050, 8);
    int16_t ramp[4] = {0, 1000, 2000, 3000};
    b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    std::memcpy(p, ramp, sizeof(ramp));
    b->Unlock(p, n, nullptr, 0);
    b->Play(0, 0, DSBPLAY_LOOPING);
    // At half rate, each source frame covers two output frames. For example, output frame 1 is (0
    // + 1000) / 2 = 500. Only left samples are checked.
    out = DSoundTest_Pull(6);
    const int16_t half[6] = {0, 500, 1000, 1500, 2000, 2500};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i * 2], half[i]) << i;
    b->Stop();

    // Two full-scale buffers clip instead of wrapping.
    IDirectSoundBuffer* c = Make(1, 44100, 8);
    IDirectSoundBuffer* d = Make(1, 44100, 8);
    Fill(c, 32767);
    Fill(d, 32767);
    c->Play(0, 0, DSBPLAY_LOOPING);
    d->Play(0, 0, DSBPLAY_LOOPING);
    out = DSoundTest_Pull(2);
    // 32767 + 32767 saturates at 32767, and later -32768 twice saturates at -32768, instead of
    // wrapping past the int16 range.
    EXPECT_EQ(out[0], 32767);
    Fill(c, -32768);
    Fill(d, -32768);
    out = DSoundTest_Pull(2);
    EXPECT_EQ(out[1], -32768);
}

// Lock hands out the ring itself: until Unlock the output plays what lay before the write
// cursor, then silence, with the cursor moving on; after Unlock it plays what was written.
TEST_F(DSoundTest, ALockedBufferPlaysUpToTheWriteCursorThenSilenceUntilUnlock) {
    IDirectSoundBuffer* b = Make(1, 44100, 2000);  // 1000 frames
    // The write cursor sits 100 frames past the play cursor when Lock is taken.
    DSoundTest_SetLeadFrames(100);
    Fill(b, 1000);
    b->Play(0, 0, DSBPLAY_LOOPING);
    void* p;
    DWORD n;
    ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    for (DWORD i = 0; i < n / 2; ++i) static_cast<int16_t*>(p)[i] = 2000;
    // The lambda returns the one value a pull holds throughout, or -1 when the pull mixes values.
    auto level = [](const std::vector<int16_t>& out) {
        return std::count(out.begin(), out.end(), out[0]) == (long)out.size() ? out[0] : -1;
    };
    EXPECT_EQ(level(DSoundTest_Pull(100)), 1000);  // up to the write cursor
    EXPECT_EQ(level(DSoundTest_Pull(100)), 0);     // past it
    ASSERT_EQ(b->Unlock(p, n, nullptr, 0), DS_OK);
    EXPECT_EQ(level(DSoundTest_Pull(100)), 2000);
    DWORD play;
    b->GetCurrentPosition(&play, nullptr);
    // Three pulls of 100 mono frames move the play cursor 300 frames, which is 600 bytes.
    EXPECT_EQ(play, 600u);
}

TEST_F(DSoundTest, InjectedFailuresHitTheChosenCall) {
    IDirectSoundBuffer* b = Make(1, 44100, 100);
    // FailCall makes only the n-th following call of that kind return the given code. Here the
    // second GetCurrentPosition fails, and the third succeeds again.
    DSoundTest_FailCall(DSOUND_CALL_GetCurrentPosition, 2, DSERR_INVALIDCALL);
    DWORD play;
    EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DSERR_INVALIDCALL);
    EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
    DSoundTest_FailCall(DSOUND_CALL_Lock, 1, DSERR_OUTOFMEMORY);
    void* p;
    DWORD n;
    EXPECT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DSERR_OUTOFMEMORY);
    DSoundTest_FailCall(DSOUND_CALL_SetCooperativeLevel, 1, DSERR_INVALIDCALL);
    EXPECT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DSERR_INVALIDCALL);
    EXPECT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
    // A null window and the unknown level 4 are refused with DSERR_INVALIDPARAM, apart from any
    // injection.
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), 4), DSERR_INVALIDPARAM);
    DSoundTest_FailCall(DSOUND_CALL_DirectSoundCreate, 1, DSERR_NODRIVER);
    IDirectSound* other = nullptr;
    EXPECT_EQ(DirectSoundCreate(nullptr, &other, nullptr), DSERR_NODRIVER);
}

// ---- A writer on another thread -------------------------------------------------------------
class DSoundMT : public DSoundTest {};

// What a writer puts through Lock reaches the output whole at Unlock, so a pull (one output
// callback) never reads bytes while they are written: it never mixes two fills, and a late
// refill costs at most a glitch, never a torn sample.
TEST_F(DSoundMT, PullsNeverReadAFillWhileItIsWritten) {
    // Each pull of 300 frames is shorter than the 1024-frame ring.
    IDirectSoundBuffer* b = Make(2, 44100, 4096);  // 1024 frames at the output rate
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    constexpr int kPulls = 500;
    std::atomic<int> pulls{0}, last_fill{0};
    std::thread writer([&] {
        for (int k = 1; pulls.load() < kPulls; ++k) {
            void* p;
            DWORD n;
            // A failed Lock ends the writer, while the main loop still finishes its pulls.
            if (b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER) != DS_OK) return;
            // The value stays within 1..30000: it is never 0, so a fill differs from silence, and
            // it always fits int16.
            const int16_t value = (int16_t)(k % 30000 + 1);
            for (DWORD i = 0; i < n / 2; ++i) static_cast<int16_t*>(p)[i] = value;
            b->Unlock(p, n, nullptr, 0);
            // last_fill is set only after Unlock, so the main thread's wait ends on a fill already
            // handed back.
            last_fill = value;
        }
    });
    while (last_fill.load() == 0) std::this_thread::yield();
    int torn = 0;
    for (int i = 0; i < kPulls; ++i) {
        const std::vector<int16_t> out = DSoundTest_Pull(300);
        // A sample that differs from the pull's first sample counts as torn.
        for (int16_t v : out) torn += v != out[0];
        // Publishing the count after each pull lets the writer stop once the last pull is done.
        pulls = i + 1;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    // After join, no fill follows, so the next pull plays the writer's final value.
    EXPECT_EQ(DSoundTest_Pull(1)[0], last_fill.load());
}

}  // namespace
