// What comes out of the SKRV driver through the capture sink: level, pan and pitch as
// DirectSound gives them, fades along their curves, a looping stream that matches a reference
// decode across loop points, and playlists joined without a gap. One process per test case.
#include <vorbis/vorbisfile.h>

#include "tests/skrv/skrv_fixture.h"

using namespace zntest;

namespace {

// Matches the 44100 Hz rate the fixture starts the driver at.
constexpr int kRate = 44100;

// At volume 1 and centre pan, the mono tone must come out bit-exact in both output channels.
TEST_F(Skrv, ToneComesOutAtTheLevelPanAndPitchAsked) {
    std::vector<int16_t> tone = Sine(440, 0.8, kRate, kRate);
    WriteWavFile("tone.wav", tone);
    skrvSample* s = SKRV_LoadSample("tone.wav", 0);
    ASSERT_EQ(s->channels, 1);

    // Volume 1: sample for sample in both channels.
    int h = SKRV_Play(s, 1.0f, 0.0f, 1.0f, 0);
    ASSERT_GT(h, 0);
    std::vector<int16_t> out = Run(kRate / 2);
    for (int i = 0; i < kRate / 2; ++i) {
        ASSERT_EQ(out[(size_t)i * 2], tone[(size_t)i]) << i;
        ASSERT_EQ(out[(size_t)i * 2 + 1], tone[(size_t)i]) << i;
    }
    SKRV_StopChannel(h);
    Run(441);

    struct Case {
        float master, volume, pan, pitch;
        LONG want_volume, want_pan;
        double left, right;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, 1.0f, -1000, 0, 0.3162, 0.3162},
        {0.5f, 0.5f, 0.0f, 1.0f, -2000, 0, 0.1, 0.1},
        {1.0f, 1.0f, 0.1f, 1.0f, 0, 1000, 0.3162, 1.0},
        {1.0f, 1.0f, -1.0f, 1.0f, 0, -10000, 1.0, 0.0},
    };
    // About 26214, the sine's peak at amplitude 0.8. The tolerance is 1% of this plus one step.
    const double peak = 0.8 * 32767;
    for (const Case& c : cases) {
        SKRV_SetMasterVolume(c.master);
        h = SKRV_Play(s, c.volume, c.pan, c.pitch, 1);
        DSoundTestBuffer b = BufferOf(h);
        EXPECT_EQ(b.volume, c.want_volume);
        EXPECT_EQ(b.pan, c.want_pan);
        out = Run(4410);
        EXPECT_NEAR(Peak(out, 0), peak * c.left, peak * 0.01 + 1) << c.volume << " " << c.pan;
        EXPECT_NEAR(Peak(out, 1), peak * c.right, peak * 0.01 + 1) << c.volume << " " << c.pan;
        SKRV_StopChannel(h);
        Run(441);
    }
    SKRV_SetMasterVolume(1.0f);

    // Pitch 2: 880 Hz, over in half the time.
    h = SKRV_Play(s, 1.0f, 0.0f, 2.0f, 0);
    out = Run(kRate);
    EXPECT_NEAR(Frequency(out, 0, kRate / 4), 880.0, 10.0);
    EXPECT_EQ(SKRV_GetChannelState(h), 0);
    EXPECT_EQ(Peak(out, 0, kRate / 2 + 882), 0);
    // Pitch 3 would ask 132300 Hz: kept at 100000, about 998 Hz out.
    h = SKRV_Play(s, 1.0f, 0.0f, 3.0f, 1);
    EXPECT_EQ(BufferOf(h).frequency, 100000u);
    out = Run(kRate / 4);
    // 440 × 100000 / 44100 ≈ 997.7 Hz.
    EXPECT_NEAR(Frequency(out, 0, kRate / 4), 440.0 * 100000 / 44100, 12.0);
}

TEST_F(Skrv, FadeFollowsTheFadeCurveThenTheStandardOne) {
    WriteConstWav("c.wav", 10000, kRate);
    skrvSample* s = SKRV_LoadSample("c.wav", 0);
    int h = SKRV_Play(s, 1.0f, 0.0f, 1.0f, 1);
    SKRV_FadeChannelVolume(h, 0.5f, 2.0f);
    for (int step = 1; step <= 19; ++step) {
        Run(4410);  // 100 ms of passes
        float v = SKRV_GetChannelVolume(h);
        EXPECT_NEAR(v, 1.0f - 0.025f * (float)step, 0.002f) << step;
        EXPECT_EQ(BufferOf(h).volume, skrv::FadeCurve(v)) << step;
    }
    Run(4410 * 2);
    EXPECT_FLOAT_EQ(SKRV_GetChannelVolume(h), 0.5f);
    EXPECT_EQ(BufferOf(h).volume, -1000);
    // A fade to 0 stops the channel when it gets there.
    SKRV_FadeChannelVolume(h, 0.0f, 0.5f);
    Run(4410 * 4);
    EXPECT_EQ(SKRV_GetChannelState(h), 1);
    Run(4410 * 2);
    EXPECT_EQ(SKRV_GetChannelState(h), 0);
    EXPECT_EQ(SKRVTest_VoicesPlaying(), 0);
}

// Reference decode of a whole Ogg Vorbis file.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& file) {
    OggVorbis_File vf;
    std::vector<uint8_t> pcm;
    if (ov_open_callbacks(nullptr, &vf, reinterpret_cast<const char*>(file.data()), (long)file.size(),
                          OV_CALLBACKS_NOCLOSE) != 0)
        return pcm;
    char buf[4096];
    int section;
    long n;
    while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0) pcm.insert(pcm.end(), buf, buf + n);
    ov_clear(&vf);
    return pcm;
}

// The right channel is halved so that swapped or mixed channels would show. Ten seconds of stereo
// make 44100 × 10 × 4 bytes. Running 21 s crosses the loop point at 10 s and at 20 s, so output
// frame i is checked against reference frame i mod total.
TEST_F(Skrv, LoopingStreamDeliversTheReferenceDecodeAcrossLoopPoints) {
    std::vector<int16_t> music = Sine(330, 0.5, kRate, kRate * 10, 2);
    for (size_t i = 1; i < music.size(); i += 2) music[i] = (int16_t)(music[i] / 2);
    std::vector<uint8_t> ogg = WriteOgg(music, 2, kRate);
    WriteBytes("music.ogg", ogg);
    std::vector<uint8_t> ref = Decode(ogg);
    ASSERT_EQ(ref.size(), (size_t)kRate * 10 * 4);
    skrvSample* s = SKRV_LoadSample("music.ogg", 0);
    ASSERT_EQ(s->type, SKRV_SAMPLE_STREAM);
    ASSERT_EQ(s->decoded_bytes, (int32_t)ref.size());
    int h = SKRV_Play(s, 1.0f, 0.0f, 1.0f, 1);
    const int frames = kRate * 10 * 2 + kRate;  // two loop points
    std::vector<int16_t> out = Run(frames);
    size_t frame_bytes = 4, total = ref.size() / frame_bytes;
    for (int i = 0; i < frames; ++i) {
        const uint8_t* r = &ref[(i % total) * frame_bytes];
        // Each reference frame is rebuilt from its little-endian bytes: left in bytes 0–1, right
        // in bytes 2–3.
        ASSERT_EQ(out[(size_t)i * 2], (int16_t)(r[0] | (r[1] << 8))) << i;
        ASSERT_EQ(out[(size_t)i * 2 + 1], (int16_t)(r[2] | (r[3] << 8))) << i;
    }
    EXPECT_EQ(SKRV_GetChannelState(h), 1);
}

TEST_F(Skrv, PlaylistSegmentsFollowEachOtherWithoutAGap) {
    WriteConstWav("a.wav", 0x1111, 500);
    WriteConstWav("b.wav", 0x2222, 500);
    WriteConstWav("c.wav", 0x3333, 500);
    skrvSample* p = Playlist("abc.mpl", {"a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(p->channels, 1);
    int h = SKRV_Play(p, 1.0f, 0.0f, 1.0f, 0);
    ASSERT_GT(h, 0);
    // 22050 frames per half: 44 segments and a join inside each half.
    std::vector<int16_t> out = Run(kRate * 2);
    const int16_t want[3] = {0x1111, 0x2222, 0x3333};
    // Frame i must hold segment (i / 500) mod 3, so a gap or a repeated frame at any join shifts
    // the pattern and fails.
    for (int i = 0; i < kRate * 2; ++i) ASSERT_EQ(out[(size_t)i * 2], want[(i / 500) % 3]) << i;
    EXPECT_EQ(SKRV_GetChannelState(h), 1);
}

// An empty WAV, a playlist with no entries forced to stereo, and a looping Ogg with no audio. Each
// must still get a handle. A second of output must be pure silence, and Run returning at all shows
// that nothing spun forever.
TEST_F(Skrv, EmptyAndSilentSourcesPlaySilenceWithoutHanging) {
    WriteWavFile("empty.wav", {});
    skrvSample* empty = SKRV_LoadSample("empty.wav", 0);
    ASSERT_EQ(empty->data_bytes, 0);
    ASSERT_EQ(empty->channels, 1);
    int a = SKRV_Play(empty, 1.0f, 0.0f, 1.0f, 1);
    skrvSample* none = Playlist("none.mpl", {});
    none->channels = 2;
    int b = SKRV_Play(none, 1.0f, 0.0f, 1.0f, 0);
    // A looping stream that gives nothing after its restart.
    WriteBytes("nothing.ogg", WriteOgg({}, 2, kRate));
    skrvSample* nothing = SKRV_LoadSample("nothing.ogg", SKRV_LOAD_STREAM);
    ASSERT_EQ(nothing->type, SKRV_SAMPLE_STREAM);
    ASSERT_EQ(nothing->decoded_bytes, 0);
    int c = SKRV_Play(nothing, 1.0f, 0.0f, 1.0f, 1);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    std::vector<int16_t> out = Run(kRate);
    EXPECT_EQ(Peak(out, 0), 0);
    EXPECT_EQ(SKRV_GetChannelState(a), 1);
    EXPECT_EQ(SKRV_GetChannelState(b), 1);
}

}  // namespace
