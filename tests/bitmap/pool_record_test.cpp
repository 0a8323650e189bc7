// The pool's records: the initialiser, the pixel lock and the freeing of pixels, frames and
// atlases (run under ASan/LeakSanitizer, where a double free or a leak fails the case).
#include <atomic>

#include "pool_fixture.h"

namespace {

class PoolRecord : public PoolTest {};
class PoolRecordMT : public PoolTest {};

TEST_F(PoolRecord, InitGivesNameStateAndOneReference) {
    znBitmap b{};
    b.width = 7;
    b.pixels = reinterpret_cast<uint8_t*>(&b);  // stale: must be zeroed, not freed
    ZNI_InitBitmap(&b, nullptr);
    EXPECT_STREQ(b.name, "");
    EXPECT_EQ(b.state, ZN_BITMAP_NOT_LOADED);
    EXPECT_EQ(b.ref_count, 1);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.pixels, nullptr);
    std::free(b.name);
}

TEST_F(PoolRecord, UnlockingAnUnlockedBitmapWarnsInDeveloperMode) {
    znBitmap* b = MakeRecord("ui/a", 2, 2);
    ZNI_UnlockBitmap(b);
    EXPECT_TRUE(PopupShown("ZNI_UnlockBitmap called on unlocked bitmap ('ui/a')."));
    ZNI_LockBitmap(b);
    EXPECT_EQ(b->locked, 1);
    ZNI_UnlockBitmap(b);
    EXPECT_EQ(b->locked, 0);
    EXPECT_EQ(Popups().size(), 1u);
}

TEST_F(PoolRecordMT, TheLockMakesASecondThreadWait) {
    znBitmap* b = MakeRecord("ui/a", 2, 2);
    ZNI_LockBitmap(b);
    std::atomic<bool> got{false};
    std::thread worker([&] {
        ZNI_LockBitmap(b);
        got = true;
        ZNI_UnlockBitmap(b);
    });
    // The worker spins on engine 1 ms sleeps, which advance the fake clock.
    uint64_t slept = Win32Test_SleptMs();
    while (Win32Test_SleptMs() < slept + 5) std::this_thread::yield();
    EXPECT_FALSE(got);
    ZNI_UnlockBitmap(b);
    worker.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(b->locked, 0);
}

TEST_F(PoolRecord, FreeingASequenceFreesEveryBlockOnce) {
    struct Case {
        bool atlas;
        bool duplicate;  // frame 2 equal to frame 0 keeps its own decoded block
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.atlas) + std::to_string(c.duplicate));
        znBitmap* b = Sequence("fx/boom.bms", 3, c.atlas);
        if (c.duplicate) b->frames[2].same_as = &b->frames[0];
        ASSERT_EQ(b->pixels, b->frames[0].pixels);
        ZNI_FreeBitmapPixels(b);
        EXPECT_EQ(b->pixels, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(b->frames[i].pixels, nullptr);
        if (c.atlas) {
            EXPECT_EQ(b->atlas->pixels, nullptr);
        }
        ZNI_FreeBitmapFrames(b);
        EXPECT_EQ(b->frames, nullptr);
        EXPECT_EQ(b->frame_count, 0);
        EXPECT_EQ(b->atlas, nullptr);
        EXPECT_STREQ(b->name, "fx/boom.bms");
    }
}

TEST_F(PoolRecord, FreeingFramesAloneTakesTheirPixelsNamesAndAtlas) {
    znBitmap* b = Sequence("fx/boom.bms", 2, true);
    b->hw.loaded = 1;
    ZNI_FreeBitmapFrames(b);
    EXPECT_EQ(b->pixels, nullptr);  // pointed into a freed frame
    EXPECT_EQ(b->hw.loaded, 0);
    EXPECT_EQ(b->atlas, nullptr);
}

TEST_F(PoolRecord, PlaceholdersAndUnnamedAtlasesAreLeftAlone) {
    znBitmap* none = MakeRecord("!NONE", 2, 2);
    ZNI_FreeBitmapPixels(none);
    EXPECT_NE(none->pixels, nullptr);
    znBitmap* seq = Sequence("walk", 2, true);
    std::free(seq->atlas->name);
    seq->atlas->name = nullptr;
    ZNI_FreeBitmapPixels(seq);
    EXPECT_NE(seq->atlas->pixels, nullptr);
    EXPECT_NE(seq->frames[0].pixels, nullptr);
    // The test hook still frees everything.
}

}  // namespace
