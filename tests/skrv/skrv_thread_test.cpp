// The SKRV driver with its real mixer thread on the real clock, and a test thread pulling the
// capture sink at real-time pace; a stress run of plays, pauses, fades and stops against the
// mixer while workers load and free samples. One process per test case.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/skrv/skrv_fixture.h"

using namespace zntest;

namespace {

class SkrvMT : public Skrv {
   protected:
    SkrvMT() { start = false; }
    void SetUp() override {
        Skrv::SetUp();
        Win32Test_UseFakeClock(false);
        SKRVTest_UseMixerThread(true);
        ASSERT_TRUE(SKRV_InitAudio(44100, 64, 0));
        puller = std::thread([this] {
            while (!stop_pulling) {
                std::vector<int16_t> out = DSoundTest_Pull(441);
                int peak = 0;
                for (int16_t v : out) peak = std::max(peak, std::abs((int)v));
                last_peak = peak;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    void TearDown() override {
        stop_pulling = true;
        if (puller.joinable()) puller.join();
        Skrv::TearDown();
    }
    std::thread puller;
    std::atomic<bool> stop_pulling{false};
    std::atomic<int> last_peak{0};
};

TEST_F(SkrvMT, SoundPlaysStopsAndShutdownJoinsPromptly) {
    WriteConstWav("c.wav", 4000, 4410);  // 0.1 s, looping
    skrvSample* c = SKRV_LoadSample("c.wav", 0);
    int h = SKRV_Play(c, 1.0f, 0.0f, 1.0f, 1);
    ASSERT_GT(h, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(SKRVTest_MixerThreadAlive());
    EXPECT_EQ(SKRV_GetChannelState(h), 1);
    EXPECT_EQ(last_peak.load(), 4000);
    SKRV_StopChannel(h);
    // The next pulls are silent; allow for a loaded machine.
    for (int i = 0; i < 200 && last_peak != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(last_peak.load(), 0);
    auto before = std::chrono::steady_clock::now();
    SKRV_ShutdownAudio();
    auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_FALSE(SKRVTest_MixerThreadAlive());
}

// Shutdown wakes the mixer thread from its wait between passes: with an hour between passes
// it still returns at once (waiting the interval out would outlast the test's time-out).
TEST_F(SkrvMT, ShutdownWakesTheMixerFromItsWait) {
    SKRV_ShutdownAudio();
    SKRVTest_SetPassInterval(3600 * 1000);
    ASSERT_TRUE(SKRV_InitAudio(44100, 64, 0));
    while (!SKRVTest_MixerThreadAlive()) std::this_thread::yield();
    SKRV_ShutdownAudio();
    EXPECT_FALSE(SKRVTest_MixerThreadAlive());
    EXPECT_FALSE(SKRVTest_IsRunning());
}

TEST_F(SkrvMT, PlaysAgainstTheMixerKeepCountsExact) {
    for (int i = 0; i < 4; ++i) WriteConstWav("s" + std::to_string(i) + ".wav", 1000, 200 + i * 100);
    for (int i = 0; i < 4; ++i) WriteConstWav("w" + std::to_string(i) + ".wav", 500, 300, 2);
    std::vector<skrvSample*> samples;
    for (int i = 0; i < 4; ++i)
        samples.push_back(SKRV_LoadSample(("s" + std::to_string(i) + ".wav").c_str(), 0));
    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&done] {
            while (!done) {
                for (int i = 0; i < 4; ++i) {
                    skrvSample* s = SKRV_LoadSample(("w" + std::to_string(i) + ".wav").c_str(), 0);
                    int h = SKRV_Play(s, 0.5f, 0.0f, 1.0f, 0);
                    SKRV_FreeSample(s);  // stops it when this was the last owner
                    SKRV_StopChannel(h);
                }
            }
        });
    }
    for (int i = 0; i < 10000; ++i) {
        int h =
            SKRV_Play(samples[(size_t)i % 4], 0.8f, (float)(i % 3) - 1.0f, 1.0f + (float)(i % 5) * 0.1f, 0);
        if (i % 3 == 0) SKRV_SetChannelPaused(h, true);
        if (i % 3 == 1) SKRV_FadeChannelVolume(h, 0.0f, 0.05f);
        if (i % 7 == 0) SKRV_StopChannel(h);
        if (i % 3 == 0) SKRV_SetChannelPaused(h, false);
    }
    done = true;
    for (std::thread& t : workers) t.join();
    SKRV_StopChannel(-1);
    int in_use = 0;
    for (int i = 0; i < 64; ++i) {
        const skrvChannel* ch = SKRVTest_Channel(i);
        if (ch->handle) ++in_use;
        EXPECT_TRUE(ch->handle == 0 || ch->sample) << i;
    }
    EXPECT_EQ(SKRVTest_VoicesPlaying(), in_use);
    for (skrvSample* s : samples) {
        EXPECT_EQ(s->play_count, 0);
        EXPECT_EQ(s->owners, 1);
    }
    for (int i = 0; i < SKRV_MAX_SAMPLES; ++i) {
        const skrvSample* s = SKRVTest_Sample(i);
        if (s->name) {
            EXPECT_NE(s->name[0], 'w') << "a worker's sample outlived its last owner";
        }
    }
}

}  // namespace

// A process that ends without driver shutdown (Cancel on a popup exits at once) still ends
// cleanly: the exit hook joins the mixer thread and closes the output.
TEST_F(SkrvMT, ExitWithoutShutdownEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteConstWav("c.wav", 4000, 4410);
    EXPECT_EXIT(
        {
            stop_pulling = true;
            puller.join();
            SKRV_Play(SKRV_LoadSample("c.wav", 0), 1.0f, 0.0f, 1.0f, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            ZNFS_ClearSearchPaths();  // the fixture's, so a leak check sees only the driver
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}
