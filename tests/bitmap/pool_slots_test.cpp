// The bitmap interface slots over the pool: references with counting on and off, find-only,
// placeholders, the caps, created bitmaps and render targets, frames, cache-mode transitions
// and the release rules. Names without a file under res:// stay unloaded, silently.
#include "bitmap/bitmap_loader_testctl.h"
#include "pool_fixture.h"

namespace {

class PoolSlots : public PoolTest {};
class PoolSlotsMT : public PoolTest {};

// The same checks run with reference counting off and then on. ZNI_TestResetBitmaps empties the
// pool between passes, so each pass starts from a placeholder and a single name.
TEST_F(PoolSlots, PlaceholderAndFindOnly) {
    for (int counting : {0, 1}) {
        SCOPED_TRACE(counting);
        ZNI_TestResetBitmaps();
        zn_core.ref_counting = static_cast<uint8_t>(counting);
        // A null name gives the "!NONE" placeholder with one reference and no pixels. Releasing it
        // does not free the record, since its name is still there afterwards in both passes.
        znBitmap* none = ZN_LoadBitmap(nullptr, ZN_CACHE_LOADED);
        ASSERT_NE(none, nullptr);
        EXPECT_STREQ(none->name, "!NONE");
        EXPECT_EQ(none->ref_count, 1);
        EXPECT_EQ(none->pixels, nullptr);
        ZN_ReleaseBitmap(none);
        EXPECT_STREQ(none->name, "!NONE");

        EXPECT_EQ(ZN_LoadBitmap("ui/x", ZN_CACHE_FIND_ONLY), nullptr);
        // Only the placeholder holds a record at this point. The find-only miss on "ui/x" took
        // none.
        EXPECT_EQ(zn_bitmap_pool_used, 1);
        znBitmap* x = ZN_LoadBitmap("ui/x", ZN_CACHE_LOADED);
        EXPECT_EQ(ZN_LoadBitmap("ui/x", ZN_CACHE_FIND_ONLY), x);
        EXPECT_EQ(ZN_GetBitmapEx("ui/x", ZN_CACHE_FIND_ONLY), x);
        // One load followed by two find-only lookups leaves the count at 1 in both passes, so a
        // find-only lookup takes no reference.
        EXPECT_EQ(x->ref_count, 1);
        EXPECT_EQ(x->state, ZN_BITMAP_NOT_LOADED);  // no file: a silent miss
    }
    EXPECT_TRUE(Popups().empty());
}

// With counting on, a get takes a reference only the first time a name is got. The second get
// returns the same record and the count stays at 1. Releasing that one reference brings the count
// to 0, which is reported as one release too many, and the record hibernates under its name rather
// than being freed.
TEST_F(PoolSlots, GetTakesOneReferenceAndTooManyReleasesHibernate) {
    zn_core.ref_counting = 1;
    znBitmap* b = ZN_GetBitmap("hero");
    EXPECT_EQ(ZN_GetBitmap("hero"), b);
    EXPECT_EQ(b->ref_count, 1);
    ZN_ReleaseBitmap(b);
    EXPECT_EQ(b->ref_count, 0);
    EXPECT_TRUE(PopupShown("Releasing bitmap 'hero' too many times"));
    EXPECT_TRUE(Logged("Hibernating bitmap 'hero'.."));
    EXPECT_STREQ(b->name, "hero");

    ResetPopups();
    // Counts for "walk": the load gives 1 and the first get adds 1, making 2. The releases then go
    // 2 to 1 silently, 1 to 0 with "too many times", and a third release reports a count below
    // zero while the count stays clamped at 0.
    znBitmap* c = ZN_LoadBitmap("walk", ZN_CACHE_LOADED);
    EXPECT_EQ(ZN_GetBitmap("walk"), c);
    EXPECT_EQ(c->ref_count, 2);
    ZN_ReleaseBitmap(c);
    EXPECT_FALSE(PopupShown("too many times"));
    ZN_ReleaseBitmap(c);
    EXPECT_TRUE(PopupShown("Releasing bitmap 'walk' too many times"));
    ZN_ReleaseBitmap(c);
    EXPECT_TRUE(PopupShown("Bitmap 'walk' reference count less than zero."));
    EXPECT_EQ(c->ref_count, 0);
}

TEST_F(PoolSlots, DisabledErrorPopupsStaySilent) {
    zn_core.ref_counting = 1;
    // The feature flag silences both popups that the two releases would otherwise raise. The
    // string is freed and cleared at the end so that later cases see no flag.
    zn_core.features = strdup("DISABLE_REFERENCE_COUNT_ERROR_POPUPS");
    znBitmap* b = ZN_GetBitmap("hero");
    ZN_ReleaseBitmap(b);
    ZN_ReleaseBitmap(b);
    EXPECT_TRUE(Popups().empty());
    std::free(zn_core.features);
    zn_core.features = nullptr;
}

TEST_F(PoolSlots, ReferenceCountIsCappedAt4096) {
    zn_core.ref_counting = 1;
    znBitmap* b = nullptr;
    // The 4097th load would bring the count to 4097. Instead the count stops at 4096 and the cap
    // is announced.
    for (int i = 0; i < 4097; ++i) b = ZN_LoadBitmap("many", ZN_CACHE_LOADED);
    EXPECT_EQ(b->ref_count, 4096);
    EXPECT_TRUE(PopupShown("Bitmap 'many' reference count suspiciously high: capping at 4096."));
}

TEST_F(PoolSlots, CreateReturnsAnExistingNameAndNeverMakesASecondRecord) {
    zn_core.ref_counting = 1;
    // "first" takes a record before "canvas" so that its release leaves a free record at a lower
    // index than canvas.
    znBitmap* first = ZN_CreateBitmap("", 4, 4, 0);
    znBitmap* canvas = ZN_CreateBitmap("canvas", 8, 8, 0);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->cache_mode, ZN_CACHE_PIXELS_AND_LOADED);
    EXPECT_EQ(canvas->pack_mode, ZN_NO_PADDING);
    // Created bitmaps keep their pixels and stay loaded, with no padding. An 8x8 image is 256
    // bytes, and the first and last of them are zero.
    EXPECT_EQ(canvas->pixels[0] | canvas->pixels[255], 0);  // zero-filled
    // A free record below the existing name must not receive a second "canvas".
    ZN_ReleaseBitmap(first);
    // With its single reference given back, the unnamed record is freed outright (its name is
    // null), leaving a hole below "canvas".
    ASSERT_EQ(first->name, nullptr);
    // A matching name returns the existing record even though the size and target flag differ. The
    // match adds a reference, and the width stays 8.
    EXPECT_EQ(ZN_CreateBitmap("canvas", 100, 1, 1), canvas);
    EXPECT_EQ(canvas->ref_count, 2);
    EXPECT_EQ(canvas->width, 8);
    // Unnamed bitmaps never match one another.
    EXPECT_NE(ZN_CreateBitmap(nullptr, 2, 2, 0), ZN_CreateBitmap(nullptr, 2, 2, 0));
}

TEST_F(PoolSlots, CreateRefusesSizesOutsideTheImageLimit) {
    struct Case {
        int w, h;
    } cases[] = {{0, 4}, {-1, 4}, {4, 65536}, {65535, 65535}};
    for (int target : {0, 1}) {
        for (Case c : cases) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " target " +
                         std::to_string(target));
            ResetPopups();
            int blocks = ImageLoaderTest_AllocatedBlocks();
            EXPECT_EQ(ZN_CreateBitmap("bad", c.w, c.h, target), nullptr);
            EXPECT_TRUE(PopupShown("Unable to create bitmap 'bad'"));
            EXPECT_EQ(ImageLoaderTest_AllocatedBlocks(), blocks);
            EXPECT_EQ(zn_bitmap_pool_used, 0);
        }
    }
}

TEST_F(PoolSlots, FramesWrapAndNegativeShowsTheFirst) {
    znBitmap* b = Sequence("walk.bms", 3, false);
    // With 3 frames, -5 shows frame 0, 7 wraps to 7 mod 3 = 1, and 2 shows frame 2. The visible
    // pixels and width follow the chosen frame.
    for (auto [frame, shown] : {std::pair{-5, 0}, {7, 1}, {2, 2}}) {
        ZN_SetBitmapFrame(b, frame);
        EXPECT_EQ(b->pixels, b->frames[shown].pixels) << frame;
        EXPECT_EQ(b->width, b->frames[shown].width) << frame;
    }
    // Calls made with a null bitmap do nothing, and the save reports failure.
    ZN_SetBitmapFrame(nullptr, 1);
    ZN_RefreshBitmap(nullptr);
    EXPECT_FALSE(ZN_SaveBitmap(nullptr, "user://x.png", 90));
}

TEST_F(PoolSlots, FullPoolRefusesAndAFullReleaseFreesARecord) {
    // Every one of the ZN_MAX_BITMAPS records is filled under a distinct name, so the next get
    // finds no free record.
    for (int i = 0; i < ZN_MAX_BITMAPS; ++i)
        ASSERT_NE(ZN_GetBitmap(("b" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(ZN_GetBitmap("one-more"), nullptr);
    EXPECT_TRUE(PopupShown(" ! Zanth out of free bitmaps."));
    znBitmap* victim = &zn_bitmap_pool[100];
    // Releasing record 100 frees it, and the next new name lands in exactly that record, so
    // pool_used stays at the maximum.
    ZN_ReleaseBitmap(victim);  // counting off: a full release
    EXPECT_EQ(victim->name, nullptr);
    EXPECT_EQ(ZN_GetBitmap("one-more"), victim);
    EXPECT_EQ(zn_bitmap_pool_used, ZN_MAX_BITMAPS);
}

// No record the exit released is handed out again: loads and creations answer null until the
// engine starts anew.
TEST_F(PoolSlots, TheExitsReleaseClosesThePoolUntilTheNextStart) {
    znBitmap* b = ZN_GetBitmap("b0");
    ZNI_ReleaseBitmapsAtExit();
    EXPECT_EQ(b->name, nullptr);
    EXPECT_EQ(ZN_GetBitmap("b0"), nullptr);
    EXPECT_EQ(ZN_LoadBitmap("b1", ZN_CACHE_LOADED), nullptr);
    EXPECT_EQ(ZN_CreateBitmap("c", 4, 4, 0), nullptr);
    // Reopening the pool makes records available again, and the first get for "b0" lands in the
    // same record it had before the exit.
    ZNI_OpenBitmapPool();
    EXPECT_EQ(ZN_GetBitmap("b0"), b);
}

// Cache-mode walk of a bitmap loaded from a file: what is kept after each change.
TEST_F(PoolSlots, CacheModeTransitions) {
    WriteTga("hero.tga", 4, 2);
    struct Step {
        int mode;
        bool pixels;
        bool loaded;
        int state;
        // Each step lists the state expected after setting that mode. The upload count is
        // cumulative.
        int uploads;  // total so far
    } steps[] = {
        {ZN_CACHE_LOADED, false, true, ZN_BITMAP_DONE, 1},
        {ZN_CACHE_PIXELS_AND_LOADED, true, true, ZN_BITMAP_DONE, 1},
        {ZN_CACHE_PIXELS, true, false, ZN_BITMAP_DONE, 1},
        {ZN_CACHE_NOTHING, false, false, ZN_BITMAP_NOT_LOADED, 1},
        {ZN_CACHE_LOADED, false, true, ZN_BITMAP_DONE, 2},
    };
    // Loading with mode NOTHING reads no data. The table then loads the bitmap, keeps its pixels,
    // drops the texture, drops everything, and finally loads again with a second upload.
    znBitmap* b = ZN_LoadBitmap("hero", ZN_CACHE_NOTHING);
    EXPECT_EQ(b->state, ZN_BITMAP_NOT_LOADED);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mode);
        ZN_SetBitmapCacheMode(b, s.mode);
        EXPECT_EQ(b->cache_mode, s.mode);
        EXPECT_EQ(b->pixels != nullptr, s.pixels);
        EXPECT_EQ(b->hw.loaded, s.loaded ? 1 : 0);
        EXPECT_EQ(b->state, s.state);
        int uploads = 0;
        // Uploads are counted from the recording renderer's log of texture operations.
        for (const std::string& op : rec->TextureOps()) uploads += op == "upload hero";
        EXPECT_EQ(uploads, s.uploads);
        EXPECT_EQ(rec->LiveTextures(), s.loaded ? 1u : 0u);
    }
    // The file name survives hibernation, so the final reload reads the same file.
    EXPECT_STREQ(b->file_name, "hero.tga");
    EXPECT_EQ(rec->bad_frees, 0);
}

TEST_F(PoolSlots, UnlimitedMemoryTakesAReferenceThatIsNeverGivenBack) {
    zn_core.ref_counting = 1;
    zn_core.unlimited_memory = 1;
    znBitmap* b = ZN_LoadBitmap("hero", ZN_CACHE_LOADED);
    // With unlimited memory on, the load takes an extra reference (2 after one load). The release
    // therefore ends at 1, never reaches 0, and never hibernates the bitmap.
    EXPECT_EQ(b->ref_count, 2);
    ZN_ReleaseBitmap(b);
    EXPECT_EQ(b->ref_count, 1);
    EXPECT_FALSE(Logged("Hibernating bitmap 'hero'"));
}

TEST_F(PoolSlotsMT, FullReleaseFromAWorkerIsRefused) {
    znBitmap* b = ZN_CreateBitmap("canvas", 4, 4, 0);
    // Reference counting is off here, so the worker's release would be a full release. It is
    // refused: the name remains and a popup explains why.
    OnWorker([&] { ZN_ReleaseBitmap(b); });
    EXPECT_STREQ(b->name, "canvas");
    EXPECT_TRUE(PopupShown(
        "ZN_ReleaseBitmap 'canvas' without reference counting is not possible from non-main thread."));
}

// A 16x16 target is uploaded when it is created. Releasing it while it is current shows the popup,
// switches back to the screen (null), and still frees the record and its texture.
TEST_F(PoolSlots, ReleasingTheCurrentTargetGoesBackToTheScreen) {
    znBitmap* target = ZN_CreateBitmap("rt", 16, 16, 1);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->hw.loaded, 1);
    zn_core.render_target = target;
    ZN_ReleaseBitmap(target);
    EXPECT_TRUE(PopupShown("ZN_ReleaseBitmap: Releasing current render target bitmap 'rt' is not allowed."));
    EXPECT_EQ(zn_core.render_target, nullptr);
    EXPECT_EQ(target->name, nullptr);
    EXPECT_EQ(rec->LiveTextures(), 0u);
}

TEST_F(PoolSlots, AReleasedTargetLeavesTheTargetStackForTheScreen) {
    // The stack is emptied first so that the pushes made here are the only entries on it.
    ZNI_ResetRenderTargetStack();
    znBitmap* below = ZN_CreateBitmap("below", 8, 8, 1);
    znBitmap* top = ZN_CreateBitmap("top", 8, 8, 1);
    ZN_PushRenderTarget(below);
    ZN_PushRenderTarget(top);
    ASSERT_EQ(ZN_GetRenderTarget(), top);

    // The current target: the screen takes its place, and the program's pop stays balanced.
    ZN_ReleaseBitmap(top);
    EXPECT_TRUE(PopupShown("ZN_ReleaseBitmap: Releasing current render target bitmap 'top' is not allowed."));
    EXPECT_EQ(ZN_GetRenderTarget(), nullptr);
    EXPECT_EQ(zn_core.render_target, nullptr);

    // A target further down: released silently, and its record reused by an ordinary bitmap.
    ZN_ReleaseBitmap(below);
    znBitmap* plain = ZN_CreateBitmap("plain", 4, 4, 0);
    // "below" is released silently, and its record or top's may be reused. The new plain bitmap
    // must take one of those two.
    ASSERT_TRUE(plain == below || plain == top);
    ResetPopups();
    // Neither pop raises a popup, although the pushed bitmaps were released and a record may now
    // hold "plain". The screen stays current throughout.
    ZN_PopRenderTarget();
    EXPECT_EQ(zn_core.render_target, nullptr);
    EXPECT_EQ(ZN_GetRenderTarget(), nullptr);
    ZN_PopRenderTarget();
    EXPECT_EQ(zn_core.render_target, nullptr);
    EXPECT_EQ(zn_core.render_target_stack.count, 1);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(rec->LiveTextures(), 0u);
}

TEST_F(PoolSlots, ResizingASequenceIsRefusedAndAPlainBitmapResizes) {
    znBitmap* b = Sequence("walk.bms", 2, true);
    uint8_t* pixels = b->pixels;
    // Resizing a sequence is refused. Its pixels and frame 0's width of 4 stay as they were.
    ZN_ResizeBitmap(b, 2, 2);
    EXPECT_TRUE(PopupShown("ZN_ResizeBitmap: bitmap sequence 'walk.bms' cannot be resized."));
    EXPECT_EQ(b->pixels, pixels);
    EXPECT_EQ(b->width, 4);

    znBitmap* canvas = ZN_CreateBitmap("canvas", 4, 4, 0);
    // A plain 4x4 bitmap resizes to 8x2 and is left unlocked. A zero width is refused and changes
    // nothing.
    ZN_ResizeBitmap(canvas, 8, 2);
    EXPECT_EQ(canvas->width, 8);
    EXPECT_EQ(canvas->pixel_height, 2);
    EXPECT_EQ(canvas->locked, 0);
    ZN_ResizeBitmap(canvas, 0, 2);  // refused silently, unchanged
    EXPECT_EQ(canvas->width, 8);
}

TEST_F(PoolSlots, RefreshWithoutPixelsKeepsTheTexture) {
    WriteTga("hero.tga", 4, 2);
    // Through a get, "hero" is loaded with a texture and no pixels. The refresh keeps that texture
    // and logs why.
    znBitmap* b = ZN_GetBitmap("hero");
    ASSERT_EQ(b->hw.loaded, 1);
    ASSERT_EQ(b->pixels, nullptr);
    ZN_RefreshBitmap(b);
    EXPECT_EQ(b->hw.loaded, 1);
    EXPECT_TRUE(Logged("Bitmap 'hero' has no pixels to refresh. Keeping its texture."));

    znBitmap* canvas = ZN_CreateBitmap("canvas", 4, 4, 0);
    ZN_RefreshBitmap(canvas);
    EXPECT_EQ(canvas->hw.loaded, 1);
    ZN_RefreshBitmap(canvas);
    // After two refreshes of canvas, hero and canvas hold one texture each, so a refresh replaces
    // the texture instead of adding one.
    EXPECT_EQ(rec->LiveTextures(), 2u);
    EXPECT_EQ(rec->bad_frees, 0);
    // A sequence with pixels is released and uploaded again without freeing anything twice.
    znBitmap* seq = Sequence("walk.bms", 3, true);
    ZNI_UploadBitmapHardwareData(seq);
    ZN_RefreshBitmap(seq);
    EXPECT_EQ(seq->hw.loaded, 1);
    // The atlas sequence adds a single texture, giving 3 in total, and the refresh frees none of
    // them twice.
    EXPECT_EQ(rec->LiveTextures(), 3u);
    EXPECT_EQ(rec->bad_frees, 0);
}

}  // namespace
