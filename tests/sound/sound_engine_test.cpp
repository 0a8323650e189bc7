// The whole sound path in-process: the engine's sound slots over the SKRV implementation the
// engine starts, the real driver and the DirectSound stand-in's capture sink, files from a
// temporary game folder. Frames run the driver pass and the engine's sound update between
// pulls on the fake clock; the MT suite runs the real mixer thread on the real clock with a
// test thread pulling at real-time pace. Each test case runs in its own process (CTest); the
// fixture also resets the driver, pool, voices and music (SoundTest_Reset).
#include <atomic>
#include <chrono>
#include <thread>

#include "sound/sound.h"
#include "sound/sound_internal.h"
#include "sound/sound_test.h"
#include "tests/skrv/skrv_fixture.h"
#include "tests/sound/sound_fixture.h"

using namespace zntest;

namespace {

constexpr int kRate = 44100;
constexpr int kFrame = 441;  // one 10 ms engine frame of output

// Amplitude of the standard curve for a linear volume: 1000 × log2(v) hundredths of a decibel.
double StandardGain(double volume) {
    return std::pow(10.0, 1000.0 * std::log2(volume) / 2000.0);
}

class Engine : public Skrv {
   protected:
    Engine() { start = false; }
    void SetUp() override {
        Skrv::SetUp();
        SoundTest_Reset();  // restores the driver's controls: set them after it
        SKRVTest_UseMixerThread(real_time);
        if (real_time) Win32Test_UseFakeClock(false);
        soundtest::FillSoundSlots(VfsTable());
        program.parameters.ref_counted_resources = 1;
        zn_core.program = &program;
        zn_core.ref_counting = 1;
        if (!real_time) Win32Test_AdvanceTick(1000);  // engine time 0 means "never started"
        // As the engine's sound start does with sound on.
        zn_core.sound_imp = ZNI_GetSoundImpSKRV("si_skrv.dll");
        ASSERT_NE(zn_core.sound_imp, nullptr);
        ASSERT_TRUE(zn_core.sound_imp->Initialize(&zn_core, &zn_video_mode));
        ZNI_ClearVoices();
    }
    void TearDown() override {
        if (zn_core.sound_imp) zn_core.sound_imp->Shutdown();
        ZNI_ForgetSoundSamples();
        zn_core.sound_imp = nullptr;
        SoundTest_Reset();
        Skrv::TearDown();
    }

    // Engine frames of 10 ms: output pulled, driver pass, then the frame's sound update.
    std::vector<int16_t> Frames(int count) {
        std::vector<int16_t> out;
        for (int i = 0; i < count; ++i) {
            std::vector<int16_t> part = Run(kFrame);
            out.insert(out.end(), part.begin(), part.end());
            ZNI_UpdateSound();
        }
        return out;
    }

    bool real_time = false;  // the mixer thread on the real clock
};

TEST_F(Engine, PlaySoundComesOutAtTheLevelPanAndPitchAsked) {
    WriteWavFile("tone.wav", Sine(440, 0.8, kRate, kRate));
    znSound* tone = ZN_LoadSound("tone");
    ASSERT_NE(tone, nullptr);
    ASSERT_NE(tone->sample, nullptr);
    const double full = 0.8 * 32767;
    struct Case {
        float master, volume, pan, pitch;
        double left, right, hz;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.0f, 1.0f, 1.0, 1.0, 440},  {1.0f, 0.5f, 0.0f, 1.0f, 0.3162, 0.3162, 440},
        {0.5f, 0.5f, 0.0f, 1.0f, 0.1, 0.1, 440},  {1.0f, 1.0f, 0.1f, 1.0f, 0.3162, 1.0, 440},
        {1.0f, 1.0f, -1.0f, 1.0f, 1.0, 0.0, 440}, {1.0f, 1.0f, 0.0f, 2.0f, 1.0, 1.0, 880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.master << " " << c.volume << " " << c.pan << " " << c.pitch);
        ZN_SetSoundVolume(c.master);
        const int voice = ZN_PlaySound(tone, c.volume, c.pan, c.pitch);
        ASSERT_NE(voice, 0);
        std::vector<int16_t> out = Frames(20);
        EXPECT_NEAR(Peak(out, 0, kFrame), full * c.left, full * 0.01 + 1);
        EXPECT_NEAR(Peak(out, 1, kFrame), full * c.right, full * 0.01 + 1);
        EXPECT_NEAR(Frequency(out, kFrame, 20 * kFrame), c.hz, 12);
        EXPECT_TRUE(ZN_IsVoicePlaying(voice));
        ZN_StopVoice(voice);
        EXPECT_FALSE(ZN_IsVoicePlaying(voice));
        EXPECT_EQ(Peak(Frames(6), 0, kFrame), 0);  // a stopped voice is silent from the next pull
    }
    // Pitch 2 plays the one-second tone in half a second.
    ZN_SetSoundVolume(1.0f);
    const int voice = ZN_PlaySound(tone, 1.0f, 0.0f, 2.0f);
    Frames(49);
    EXPECT_TRUE(ZN_IsVoicePlaying(voice));
    Frames(10);
    EXPECT_FALSE(ZN_IsVoicePlaying(voice));
}

// An Ogg stream of one packet that is not Vorbis (another codec's header), ended at once.
std::vector<uint8_t> OtherCodecOgg() {
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    unsigned char head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2};
    ogg_packet packet{head, sizeof head, 1, 1, 0, 0};
    ogg_stream_packetin(&os, &packet);
    std::vector<uint8_t> out;
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
    ogg_stream_clear(&os);
    return out;
}

// A file that is there but cannot be used says what is wrong with it in one popup naming it,
// and no "not found" follows; a name with no file at all is "not found", and the extensions
// probed in vain before a damaged file say nothing.
TEST_F(Engine, UnusableFilesSayWhyOnceAndOnlyMissingOnesAreNotFound) {
    const std::vector<uint8_t> ogg = WriteOgg(Sine(440, 0.5, kRate, kRate, 2), 2, kRate);
    const std::vector<OggPage> pages = OggPages(ogg);
    ASSERT_EQ(pages.size(), 3u);  // the two header pages and one of audio
    const auto flipped = [&](size_t at) {
        std::vector<uint8_t> file = ogg;
        file[at] ^= 0x01;
        return file;
    };
    const std::string cut = "without its last page: cut short, or the last page is broken";
    const std::string at1 = std::to_string(pages[1].at), at2 = std::to_string(pages[2].at);
    const struct {
        const char* file;  // what LoadSound is given: its name without the extension
        std::vector<uint8_t> bytes;
        std::string said;
    } cases[] = {
        {"wav8.wav", WriteWav(Sine(440, 0.5, kRate, 100), {.bits = 8}),
         "Bad format SKRV LoadSampleWAV 'res://wav8.wav': Bits per sample 8 is not 16 as expected.\n"},
        {"wav24.wav", WriteWav(Sine(440, 0.5, kRate, 100), {.bits = 24}),
         "Bad format SKRV LoadSampleWAV 'res://wav24.wav': Bits per sample 24 is not 16 as expected.\n"},
        {"first.ogg", flipped(pages[0].at + 20),
         "Bad format SKRV LoadSampleOgg 'res://first.ogg': a page is broken or missing at byte 0.\n"},
        {"headers.ogg", flipped(pages[1].at + 20),
         "Bad format SKRV LoadSampleOgg 'res://headers.ogg': a page is broken or missing at byte " + at1 +
             ".\n"},
        {"short.ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + (long)pages[1].at + 100),
         "Bad format SKRV LoadSampleOgg 'res://short.ogg': it ends at byte " + at1 + " " + cut + ".\n"},
        {"silent.ogg", flipped(pages[2].at + 20),
         "Bad format SKRV LoadSampleOgg 'res://silent.ogg': it ends at byte " + at2 + " " + cut +
             "; no audio could be read.\n"},
        {"empty.ogg", {}, "Bad format SKRV LoadSampleOgg 'res://empty.ogg': the file is empty.\n"},
        {"other.ogg", OtherCodecOgg(),
         "Bad format SKRV LoadSampleOgg 'res://other.ogg': it holds no Vorbis stream.\n"},
        {"renamed.ogg", WriteWav(Sine(440, 0.5, kRate, 100)),
         "Bad format SKRV LoadSampleOgg 'res://renamed.ogg': it is not an Ogg file (it starts with "
         "'RIFF').\n"},
        {"missing", {}, "Sound resource 'missing' not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string name = c.file;
        if (name.find('.') != std::string::npos) {
            WriteBytes(name, c.bytes);
            name.erase(name.find('.'));
        }
        ResetPopups();
        znSound* sound = ZN_LoadSound(name.c_str());
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->sample, nullptr);
        EXPECT_EQ(Popups(), std::vector<std::string>{c.said});
    }
}

// Bits flipped across the setup header (after its packet type and name, to its last byte), page
// checksums made right again. Whatever the decoder
// makes of such a file, decoded at load or streamed as music, it is refused with one popup naming
// it, or it loads and plays; it never ends the game. Many of these flips leave a codebook the
// decoder reads but cannot build (a division by zero at the first decode, once).
TEST_F(Engine, SetupHeaderBitFlipsAreRefusedOrPlayedNeverFatal) {
    const std::vector<uint8_t> files[] = {
        WriteOgg(Sine(440, 0.5, kRate, kRate / 2, 2), 2, kRate),  // decoded at load
        WriteOgg(Sine(440, 0.5, kRate, kRate * 2, 2), 2, kRate),  // streamed
    };
    int refused = 0, broken_setup = 0, played = 0;
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<size_t> setup = OggPacketBytes(files[kind], 2);
        ASSERT_GT(setup.size(), 1000u);
        for (int place = 0; place < 10; ++place) {
            for (int bit : {0, 3, 6}) {
                std::vector<uint8_t> file = files[kind];
                file[setup[7 + (size_t)place * (setup.size() - 8) / 9]] ^= (uint8_t)(1u << bit);
                RepairOggChecksums(file);
                const std::string name =
                    "flip" + std::to_string(kind) + std::to_string(place) + std::to_string(bit);
                SCOPED_TRACE(name);
                WriteBytes(name + ".ogg", file);
                ResetPopups();
                znSound* sound = ZN_LoadSound(name.c_str());
                ASSERT_NE(sound, nullptr);
                if (!sound->sample) {
                    ++refused;
                    ASSERT_EQ(Popups().size(), 1u);
                    const std::string popup = Popups()[0];
                    EXPECT_EQ(popup.rfind("Bad format SKRV LoadSampleOgg 'res://" + name + ".ogg': ", 0), 0u)
                        << popup;
                    broken_setup += popup.find(
                                        ": its setup header is broken (the decoder cannot be set up "
                                        "from it).\n") != std::string::npos;
                    continue;
                }
                EXPECT_TRUE(Popups().empty()) << Popups()[0];
                EXPECT_EQ(static_cast<skrvSample*>(sound->sample)->type,
                          kind ? SKRV_SAMPLE_STREAM : SKRV_SAMPLE_PCM);
                ZN_PlayMusic(sound, 1.0f, 0.0f);
                Frames(30);  // the stream's first reads
                EXPECT_EQ(ZN_GetCurrentMusic(), sound);
                ZN_StopMusic(0.0f);
                ZN_ReleaseSound(sound);
                ++played;
            }
        }
    }
    EXPECT_GT(broken_setup, 0);
    EXPECT_GT(played, 0);
    EXPECT_EQ(refused + played, 60);
}

// With every sample record in use a file that is there says so, once; a missing one is still
// "not found".
TEST_F(Engine, AFullSampleTableIsSaidForAFileThatIsThere) {
    for (int i = 0; i < SKRV_MAX_SAMPLES; ++i) SKRV_LoadSample(("n" + std::to_string(i) + ".wav").c_str(), 0);
    WriteWavFile("tone.wav", Sine(440, 0.5, kRate, 100));
    ZN_LoadSound("tone");
    ZN_LoadSound("gone");
    EXPECT_EQ(Popups(),
              (std::vector<std::string>{"SKRV: no free sample for 'res://tone.wav': all 512 are in use.\n",
                                        "Sound resource 'gone' not found."}));
}

TEST_F(Engine, VoiceFadeOutFollowsTheStandardCurveAndEndsTheVoice) {
    WriteWavFile("tone.wav", Sine(440, 0.8, kRate, kRate * 3));
    znSound* tone = ZN_LoadSound("tone");
    const int voice = ZN_PlaySound(tone, 1.0f, 0.0f, 1.0f);
    Frames(5);
    ZN_FadeOutVoice(voice, 1.0f);
    const double full = 0.8 * 32767;
    int checked = 0;
    for (int frame = 0; frame < 150 && zn_voices.count > 0; ++frame) {
        ZNI_UpdateSound();  // the volume it sets is heard from the next pull on
        const double volume = zn_voices.count > 0 ? zn_voices.records[0].volume : 0.0;
        const int peak = Peak(Run(kFrame), 0);
        if (volume >= 0.05) {
            const double want = full * StandardGain(volume);
            EXPECT_NEAR(peak, want, want * 0.02 + 2) << frame << " volume " << volume;
            ++checked;
        }
    }
    EXPECT_GT(checked, 80);
    Frames(2);
    EXPECT_FALSE(ZN_IsVoicePlaying(voice));
    EXPECT_EQ(zn_voices.count, 0);
    EXPECT_EQ(Peak(Frames(5), 0), 0);
}

TEST_F(Engine, StreamedMusicFadesInAlongTheStandardCurveThenHandsOver) {
    WriteBytes("music/a.ogg", WriteOgg(Sine(440, 0.5, kRate, kRate * 8, 2), 2, kRate));
    WriteWavFile("music/b.wav", Sine(660, 0.4, kRate, kRate * 2, 2), {.channels = 2});
    znSound* a = ZN_LoadSound("music/a");
    znSound* b = ZN_LoadSound("music/b");
    ASSERT_NE(a->sample, nullptr);
    ASSERT_EQ(static_cast<skrvSample*>(a->sample)->type, SKRV_SAMPLE_STREAM);

    ZN_PlayMusic(a, 1.0f, 1.0f);
    std::vector<double> volumes, peaks;
    for (int frame = 0; frame < 150; ++frame) {
        ZNI_UpdateSound();
        volumes.push_back(zn_music.volume);
        peaks.push_back(Peak(Run(kFrame), 0));
    }
    ASSERT_EQ(ZN_GetCurrentMusic(), a);
    double full = 0;  // the decoded level, after the fade
    for (int frame = 120; frame < 150; ++frame) full += peaks[(size_t)frame] / 30.0;
    EXPECT_NEAR(full, 0.5 * 32767, 0.5 * 32767 * 0.03);
    int checked = 0;
    for (size_t frame = 0; frame < 100; ++frame) {
        if (volumes[frame] < 0.1) continue;
        const double want = full * StandardGain(volumes[frame]);
        EXPECT_NEAR(peaks[frame], want, want * 0.03 + 2) << frame << " volume " << volumes[frame];
        ++checked;
    }
    EXPECT_GT(checked, 80);

    // Hand-over: A fades out over half the time, then B fades in from silence.
    ZN_PlayMusic(b, 1.0f, 1.0f);
    EXPECT_EQ(ZN_GetCurrentMusic(), b);
    EXPECT_NEAR(Frequency(Frames(45), 0, 45 * kFrame), 440, 12);  // A fading out
    for (int frame = 0; frame < 200 && (zn_music.fading || zn_music.volume < 1.0f); ++frame) Frames(1);
    std::vector<int16_t> out = Frames(20);
    EXPECT_NEAR(Frequency(out, 0, 20 * kFrame), 660, 12);  // B alone at full level
    EXPECT_NEAR(Peak(out, 0), 0.4 * 32767, 0.4 * 32767 * 0.01 + 1);
    int channels_in_use = 0;
    for (int i = 0; i < 64; ++i) channels_in_use += SKRVTest_Channel(i)->handle != 0;
    EXPECT_EQ(channels_in_use, 1);  // A's channel has stopped
}

TEST_F(Engine, PlaylistAsMusicPlaysItsSegmentsInOrderWithoutAGap) {
    const int16_t values[3] = {0x1111, 0x2222, 0x3333};
    for (int i = 0; i < 3; ++i) WriteConstWav("music/s" + std::to_string(i) + ".wav", values[i], 500);
    WriteRes("music/set.mpl", "music/s0.wav\r\nmusic/s1.wav\r\nmusic/s2.wav\r\n");
    znSound* set = ZN_LoadSound("music/set.mpl");
    ASSERT_NE(set->sample, nullptr);
    EXPECT_EQ(static_cast<skrvSample*>(set->sample)->type, SKRV_SAMPLE_PLAYLIST);

    ZN_PlayMusic(set, 1.0f, 0.0f);
    std::vector<int16_t> out = Frames(200);
    size_t first = 0;
    while (first < out.size() / 2 && out[first * 2] == 0) ++first;
    ASSERT_LT(first, (size_t)kFrame * 2);
    for (size_t i = first; i < out.size() / 2; ++i)
        ASSERT_EQ(out[i * 2], values[((i - first) / 500) % 3]) << i;
    ZN_StopMusic(0.0f);
    Frames(2);
    EXPECT_EQ(Peak(Frames(3), 0), 0);
}

// ---- The real mixer thread --------------------------------------------------------------
class EngineMT : public Engine {
   protected:
    EngineMT() { real_time = true; }
    void SetUp() override {
        Engine::SetUp();
        puller = std::thread([this] {
            while (!stop_pulling) {
                DSoundTest_Pull(kFrame);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    void TearDown() override {
        stop_pulling = true;
        if (puller.joinable()) puller.join();
        Engine::TearDown();
    }
    std::thread puller;
    std::atomic<bool> stop_pulling{false};
};

TEST_F(EngineMT, VoicesAgainstTheMixerWhileWorkersLoadAndReleaseKeepCountsExact) {
    constexpr int kSounds = 8;
    for (int i = 0; i < kSounds; ++i) WriteConstWav("s" + std::to_string(i) + ".wav", 1000, 300 + i * 200);
    for (int i = 0; i < 4; ++i) WriteConstWav("w" + std::to_string(i) + ".wav", 500, 400, 2);
    std::vector<znSound*> sounds;
    for (int i = 0; i < kSounds; ++i) sounds.push_back(ZN_LoadSound(("s" + std::to_string(i)).c_str()));

    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&done] {
            while (!done) {
                for (int i = 0; i < 4; ++i) ZN_ReleaseSound(ZN_LoadSound(("w" + std::to_string(i)).c_str()));
            }
        });
    }
    for (int i = 0; i < 10000; ++i) {
        znSound* s = sounds[(size_t)i % kSounds];
        s->last_start_ms = 0;  // the restart guard is not what this run is about
        const int voice = ZN_PlaySound(s, 0.8f, (float)(i % 3) - 1.0f, 1.0f + (float)(i % 5) * 0.1f);
        if (i % 3 == 0) ZN_SetVoicePaused(voice, true);
        if (i % 3 == 1) ZN_FadeOutVoice(voice, 0.02f);
        if (i % 7 == 0) ZN_StopVoice(voice);
        if (i % 3 == 0) ZN_SetVoicePaused(voice, false);
        if (i % 16 == 0) ZNI_UpdateSound();
    }
    done = true;
    for (std::thread& t : workers) t.join();

    // Taken while the mixer still runs.
    const SKRVTestChannelCensus census = SKRVTest_Census();
    EXPECT_EQ(census.without_sample, 0);
    EXPECT_EQ(census.voices_playing, census.in_use);
    for (znSound* s : sounds) ZN_ReleaseSound(s);
    for (int i = 0; i < zn_sound_pool.high_water; ++i) {
        EXPECT_EQ(zn_sound_pool.records[i].ref_count, 0) << i;
        EXPECT_EQ(zn_sound_pool.records[i].sample, nullptr) << i;
    }
    for (int i = 0; i < SKRV_MAX_SAMPLES; ++i) {
        const skrvSample* s = SKRVTest_Sample(i);
        EXPECT_EQ(s->owners, 0) << i;
        EXPECT_EQ(s->play_count, 0) << i;
    }
    EXPECT_EQ(SKRVTest_VoicesPlaying(), 0);
}

}  // namespace
