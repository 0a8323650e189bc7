// SKRV_DynSwitchSample, one case per switch kind, over playlists of constant PCM and of
// streamed segments; a refused switch changes nothing. One process per test case.
#include "tests/skrv/skrv_fixture.h"

using namespace zntest;

namespace {

// Each test starts with p1 (s1, s2) playing at volume 0.5 and pan 0.25 after 4410 mixed frames,
// and p2 holds s4, s5 and s6. Segment i is 30000 mono frames of the constant value i × 1000, or
// 60000 bytes.
class SkrvSwitch : public Skrv {
   protected:
    void SetUp() override {
        Skrv::SetUp();
        for (int i = 1; i <= 6; ++i)
            WriteConstWav("s" + std::to_string(i) + ".wav", (int16_t)(i * 1000), 30000);
        p1 = Playlist("p1.mpl", {"s1.wav", "s2.wav"});
        p2 = Playlist("p2.mpl", {"s4.wav", "s5.wav", "s6.wav"});
        handle = SKRV_Play(p1, 0.5f, 0.25f, 1.0f, 0);
        ASSERT_GT(handle, 0);
        Run(4410);
    }
    skrvSample *p1 = nullptr, *p2 = nullptr;
    int handle = 0;
};

TEST_F(SkrvSwitch, HardSwitchStartsAtTheGivenSegmentUnderTheSameHandle) {
    // A hard switch moves the handle to a new channel and clears the old channel's handle.
    const skrvChannel* old = SKRVTest_ChannelOf(handle);
    SKRV_DynSwitchSample(handle, p2, 2, SKRV_SWITCH_HARD);
    const skrvChannel* now = SKRVTest_ChannelOf(handle);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old);
    EXPECT_EQ(old->handle, 0);
    EXPECT_EQ(now->sample, p2);
    // Volume and pan carry over from the old channel.
    EXPECT_FLOAT_EQ(now->volume, 0.5f);
    EXPECT_FLOAT_EQ(now->pan, 0.25f);
    std::vector<int16_t> out = Run(441);
    EXPECT_NEAR(out[1], 6000 * 0.3162, 30);  // segment 3 at -1000, right at full level
    // The old channel stops at once, leaving one voice.
    EXPECT_EQ(SKRVTest_VoicesPlaying(), 1);
    // A start segment outside the playlist starts at its first.
    SKRV_DynSwitchSample(handle, p1, 9, SKRV_SWITCH_HARD);
    EXPECT_EQ(SKRVTest_ChannelOf(handle)->current_segment, p1->entries[0]);
}

// Each switch fades the new channel in from 0.001 to 1 and the old one out from its volume to 0
// over the same time. For the 5-second fade, that is 0.999 / 5 ≈ 0.2 per second up and 0.5 / 5 =
// 0.1 down.
TEST_F(SkrvSwitch, CrossfadesSwapHandlesAndFadeBothWays) {
    struct Case {
        uint32_t flags;
        float seconds;
    } cases[] = {{SKRV_SWITCH_CROSSFADE, 5.0f}, {SKRV_SWITCH_CROSSFADE_SHORT, 1.0f}};
    for (const Case& c : cases) {
        const skrvChannel* old = SKRVTest_ChannelOf(handle);
        SKRV_DynSwitchSample(handle, p2, 0, c.flags);
        const skrvChannel* fresh = SKRVTest_ChannelOf(handle);
        ASSERT_NE(fresh, old);
        EXPECT_EQ(fresh->sample, p2);
        EXPECT_NEAR(fresh->fade_rate, (1.0f - 0.001f) / c.seconds, 1e-4);
        EXPECT_NEAR(old->fade_rate, -old->volume / c.seconds, 1e-4);
        // The caller's handle now names the new channel, while the fading channel keeps a
        // different, nonzero handle.
        int old_handle = old->handle;
        EXPECT_NE(old_handle, 0);
        // The fade time plus 4410 more frames is long enough for the old channel to end.
        Run((int)(44100 * c.seconds) + 4410);
        EXPECT_EQ(SKRV_GetChannelState(old_handle), 0);
        EXPECT_NEAR(SKRV_GetChannelVolume(handle), 1.0f, 0.01f);
        // Swapped so that the second case switches back to the other playlist.
        std::swap(p1, p2);
    }
}

TEST_F(SkrvSwitch, ContinueStartsWhereTheOldChannelIs) {
    const skrvChannel* old = SKRVTest_ChannelOf(handle);
    // read_position counts bytes into the current segment's 60000.
    int32_t position = old->read_position;  // inside s2 by now
    ASSERT_EQ(old->current_segment, p1->entries[1]);
    ASSERT_GT(position, 0);
    SKRV_DynSwitchSample(handle, p2, 0, SKRV_SWITCH_CROSSFADE_SHORT | SKRV_SWITCH_CONTINUE);
    const skrvChannel* fresh = SKRVTest_ChannelOf(handle);
    ASSERT_NE(fresh, old);
    // The first fill read s4 from the old position on, then s5.
    std::vector<uint8_t> half = BufferOf(handle).contents;
    // The new channel reads s4 from the same byte offset, so its 60000 − position bytes come
    // first. With position 20000, s5 would begin at byte 40000. The values are little-endian
    // 16-bit.
    size_t join = (size_t)(60000 - position);
    EXPECT_EQ(half[join - 2] | (half[join - 1] << 8), 4000);
    EXPECT_EQ(half[join] | (half[join + 1] << 8), 5000);
    // The count of played bytes carries over too.
    EXPECT_EQ(fresh->bytes_played, old->bytes_played);
    EXPECT_NEAR(fresh->fade_rate, 0.999f / 5.0f, 1e-4);

    // Streamed segments: the new decoder starts at the old one's PCM position.
    WriteBytes("o1.ogg", WriteOgg(Sine(300, 0.5, 44100, 100000, 1), 1, 44100));
    WriteBytes("o2.ogg", WriteOgg(Sine(600, 0.5, 44100, 100000, 1), 1, 44100));
    skrvSample* q1 = Playlist("q1.mpl", {"o1.ogg"});
    skrvSample* q2 = Playlist("q2.mpl", {"o2.ogg"});
    int h = SKRV_Play(q1, 1.0f, 0.0f, 1.0f, 0);
    Run(4410 * 3);
    // ov_pcm_tell takes a non-const pointer, hence the casts on the test accessor's const channel.
    ogg_int64_t at = ov_pcm_tell(const_cast<OggVorbis_File*>(&SKRVTest_ChannelOf(h)->decoder));
    ASSERT_GT(at, 0);
    SKRV_DynSwitchSample(h, q2, 0, SKRV_SWITCH_CROSSFADE_SHORT | SKRV_SWITCH_CONTINUE);
    const skrvChannel* next = SKRVTest_ChannelOf(h);
    EXPECT_EQ(next->sample, q2);
    // The new decoder stands 22050 samples past the old one's position, which is half a second at
    // 44100.
    EXPECT_EQ(ov_pcm_tell(const_cast<OggVorbis_File*>(&next->decoder)), at + 22050);
}

TEST_F(SkrvSwitch, WithoutFlagsTheNextSegmentComesFromTheNewPlaylist) {
    const skrvChannel* ch = SKRVTest_ChannelOf(handle);
    EXPECT_EQ(ch->current_segment, p1->entries[1]);
    // With no flags, the channel keeps its handle and its record and only its playlist changes.
    // The play count moves from p1 to p2.
    SKRV_DynSwitchSample(handle, p2, 0, 0);
    EXPECT_EQ(SKRVTest_ChannelOf(handle), ch);
    EXPECT_EQ(ch->sample, p2);
    EXPECT_EQ(p1->play_count, 0);
    EXPECT_EQ(p2->play_count, 1);
    // Segments are 30000 frames: s1 then s2 were read so far; after s2 comes p2's entry 1 (s5)
    // at frame 60000, 4410 frames of which were played before the switch.
    std::vector<int16_t> out = Run(60000);
    // Frame 60000 of the playlist is 55590 frames into this run. The output is interleaved stereo,
    // so index f × 2 + 1 is frame f's right side; it is checked just before s5 starts (s2 at 2000)
    // and at its start (s5 at 5000).
    const size_t s5 = 60000 - 4410;
    EXPECT_NEAR(out[(s5 - 1) * 2 + 1], 2000 * 0.3162, 20);
    EXPECT_NEAR(out[s5 * 2 + 1], 5000 * 0.3162, 20);
}

TEST_F(SkrvSwitch, RefusedSwitchesChangeNothing) {
    const skrvChannel* ch = SKRVTest_ChannelOf(handle);
    skrvSample* empty = Playlist("empty.mpl", {});
    WriteConstWav("plain.wav", 1, 10);
    skrvSample* plain = SKRV_LoadSample("plain.wav", 0);
    // Refused in turn: an unused handle, no playlist, an empty playlist, and a plain sample that
    // is not a playlist.
    SKRV_DynSwitchSample(handle + 1, p2, 0, SKRV_SWITCH_HARD);
    SKRV_DynSwitchSample(handle, nullptr, 0, SKRV_SWITCH_HARD);
    SKRV_DynSwitchSample(handle, empty, 0, SKRV_SWITCH_HARD);
    SKRV_DynSwitchSample(handle, plain, 0, 0);
    EXPECT_EQ(SKRVTest_ChannelOf(handle), ch);
    EXPECT_EQ(ch->sample, p1);
    EXPECT_EQ(SKRVTest_VoicesPlaying(), 1);
}

}  // namespace
