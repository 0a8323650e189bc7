// Long runs of the pool: sequences hibernated and reloaded fifty times, and four workers getting,
// loading, releasing and switching the cache modes of sixteen existing names while the main
// thread runs the resource queue. Meant for the sanitizer builds (leaks, races); each case checks that no
// texture is left or freed twice. Runs in the test process over the pool fixture's temporary
// game folder with the recording renderer; SetUp and TearDown reset the pool and queues.
#include <atomic>
#include <filesystem>

#include "bitmap/bitmap_loader_testctl.h"
#include "bitmap/bitmap_sequence.h"
#include "pool_fixture.h"

namespace {

class SequenceCycles : public PoolTest {
   protected:
    void SetUp() override {
        PoolTest::SetUp();
        zn_shared.ref_counting = 1;
        zn_render.use_atlases = 1;
    }
    void TearDown() override {
        zn_render.use_atlases = 0;
        PoolTest::TearDown();
    }
    void WriteFrames(const std::string& base, int count) {
        for (int n = 0; n < count; ++n) {
            char file[64];
            std::snprintf(file, sizeof file, "%s%.4d.tga", base.c_str(), n);
            WriteTga(file, 6, 4, 0xFF000000u | static_cast<uint32_t>(n * 40));
        }
    }
};

using SequenceCyclesMT = SequenceCycles;

TEST_F(SequenceCycles, FiftyHibernateAndReloadCyclesLeaveNothingBehind) {
    WriteFrames("fx/walk-", 4);
    WriteFrames("fx/boom-", 3);
    // The .bms file exists before the cycles: every reload reads it.
    znBitmap* first = ZN_LoadBitmap("fx/boom.bms", ZN_CACHE_LOADED);
    ZN_ReleaseBitmap(first);
    ASSERT_TRUE(zntest::Exists(res + "/data/fx/boom.bms"));
    std::filesystem::remove_all(res + "/fx/boom-0000.tga");

    for (const char* name : {"fx/walk-*.tga", "fx/boom.bms"}) {
        for (int mode : {ZN_CACHE_LOADED, ZN_CACHE_PIXELS_AND_LOADED}) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode));
            for (int cycle = 0; cycle < 50; ++cycle) {
                znBitmap* b = ZN_LoadBitmap(name, mode);
                ASSERT_NE(b, nullptr);
                ASSERT_GE(b->frame_count, 3);
                ASSERT_EQ(b->hw.loaded, 1) << cycle;
                ZN_ReleaseBitmap(b);
                ASSERT_EQ(b->frames, nullptr) << cycle;
                ASSERT_EQ(b->atlas, nullptr) << cycle;
                ASSERT_EQ(rec->LiveTextures(), 0u) << cycle;
            }
        }
    }
    EXPECT_EQ(rec->bad_frees, 0);
}

TEST_F(SequenceCyclesMT, FourWorkersAndTheQueueLeaveNoTextureBehind) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("img/n" + std::to_string(i));
        WriteTga(names.back() + ".tga", 8 + i, 8, 0xFF102030u + i);
    }
    for (int i = 0; i < 4; ++i) {
        WriteFrames("seq/s" + std::to_string(i) + "-", 3);
        names.push_back("seq/s" + std::to_string(i) + "-*.tga");
    }
    // Every name has a record before the workers start, so their gets find existing records and
    // the first of them marks each one as taken by a get.
    for (const std::string& name : names) ASSERT_NE(ZN_LoadBitmap(name.c_str(), ZN_CACHE_NOTHING), nullptr);
    const size_t live_at_start = rec->LiveTextures();
    std::atomic<int> running{4};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            uint32_t seed = 12345u + static_cast<uint32_t>(w);
            auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
            static const int kModes[] = {ZN_CACHE_PIXELS, ZN_CACHE_LOADED, ZN_CACHE_PIXELS_AND_LOADED};
            for (int i = 0; i < 300; ++i) {
                const std::string& name = names[next() % names.size()];
                if (next() % 4 == 0) {
                    // The get's one reference is kept: it never hibernates the record.
                    EXPECT_NE(ZN_GetBitmap(name.c_str()), nullptr);
                    continue;
                }
                znBitmap* b = ZN_LoadBitmap(name.c_str(), kModes[next() % 3]);
                if (next() % 2) ZN_SetBitmapCacheMode(b, kModes[next() % 3]);
                ZN_ReleaseBitmap(b);
            }
            --running;
        });
    }
    while (running > 0) {
        ZNI_ProcessResourceQueue();
        Win32Test_AdvanceTick(16);
        std::this_thread::yield();
    }
    for (std::thread& t : workers) t.join();
    // Everything hibernates, then the frame frees what the workers queued.
    ZNI_ProcessResourceQueue();
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i)
        if (zn_bitmap_pool[i].name) ZN_SetBitmapCacheMode(&zn_bitmap_pool[i], ZN_CACHE_NOTHING);
    ZNI_ProcessResourceQueue();
    EXPECT_EQ(rec->LiveTextures(), live_at_start);
    EXPECT_EQ(rec->bad_frees, 0);
    EXPECT_EQ(rec->off_main_ops, 0);
    // The exit walk gives back the gets' references as a counting program's exit does.
    program.parameters.ref_counted_resources = 1;
    zn_core.program = &program;
    ZNI_ReleaseBitmapsAtExit();
    zn_core.program = nullptr;
}

}  // namespace
