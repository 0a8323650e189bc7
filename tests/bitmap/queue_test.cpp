// GPU upload and release queues with the recording renderer: what worker threads queue, what
// the frame drains within its budget, and that every renderer call happens on the main thread.
#include <algorithm>

#include "core/core_popup.h"
#include "pool_fixture.h"

namespace {

// Turns developer mode off for every case. Queued checks upload-queue membership while holding the
// resource-queue lock.
class Queue : public PoolTest {
   protected:
    void SetUp() override {
        PoolTest::SetUp();
        zn_core.developer_mode = 0;  // outside developer mode unless a case says so
    }
    bool Queued(znBitmap* b) {
        ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        bool queued = ZNI_IsBitmapQueuedForUpload(b);
        ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        return queued;
    }
};
// This name groups the cases that call into the pool from a worker thread.
class QueueMT : public Queue {};

// Two upload requests from a worker queue the bitmap only once and touch no renderer. One frame
// then uploads it once, frees its pixels because mode LOADED keeps none, and takes it off the
// queue. off_main_ops at 0 shows the renderer was called only on the main thread.
TEST_F(QueueMT, AWorkerQueuesOnceAndTheFrameUploadsAndFreesPixels) {
    znBitmap* b = MakeRecord("hero", 4, 4);
    b->cache_mode = ZN_CACHE_LOADED;
    OnWorker([&] {
        ZNI_UploadBitmapHardwareData(b);
        ZNI_UploadBitmapHardwareData(b);
    });
    EXPECT_TRUE(Queued(b));
    EXPECT_TRUE(rec->TextureOps().empty());
    ZNI_ProcessResourceQueue();
    EXPECT_EQ(rec->TextureOps(), std::vector<std::string>{"upload hero"});
    EXPECT_EQ(b->hw.loaded, 1);
    EXPECT_EQ(b->pixels, nullptr);
    EXPECT_FALSE(Queued(b));
    EXPECT_EQ(rec->off_main_ops, 0);
}

// A release that follows a queued upload takes the bitmap off the queue and logs it, so the frame
// finds nothing to upload.
TEST_F(QueueMT, ReleaseBeforeTheUploadOnlyLeavesTheQueue) {
    znBitmap* b = MakeRecord("hero", 4, 4);
    OnWorker([&] {
        ZNI_UploadBitmapHardwareData(b);
        ZNI_ReleaseBitmapHardwareData(b);
    });
    EXPECT_TRUE(Logged("Bitmap 'hero' still in hardware upload queue. Removing it."));
    ZNI_ProcessResourceQueue();
    EXPECT_TRUE(rec->TextureOps().empty());
}

// After both uploads on the main thread there are two textures. The worker's releases clear the hw
// fields at once, but the textures stay live until the frame frees them.
TEST_F(QueueMT, WorkerReleasesAreFreedByTheNextFrameWithoutDelay) {
    znBitmap* a = MakeRecord("a", 4, 4);
    znBitmap* b = MakeRecord("b", 4, 4);
    ZNI_UploadBitmapHardwareData(a);
    ZNI_UploadBitmapHardwareData(b);
    ASSERT_EQ(rec->LiveTextures(), 2u);
    // At 100 ms per operation any budget check would stop after the first release, yet one frame
    // frees both, so releases are not held to the budget.
    rec->upload_ms = 100;  // no budget check stops releases
    OnWorker([&] {
        ZNI_ReleaseBitmapHardwareData(a);
        ZNI_CallRendererToFreeBitmap(&b->hw);
    });
    EXPECT_EQ(a->hw.loaded, 0);
    EXPECT_EQ(a->hw.texture, nullptr);
    EXPECT_EQ(b->hw.texture, nullptr);
    EXPECT_EQ(rec->LiveTextures(), 2u);
    ZNI_ProcessResourceQueue();
    EXPECT_EQ(rec->LiveTextures(), 0u);
    EXPECT_TRUE(Logged("Freeing bitmap hardware data 4x4."));
    EXPECT_EQ(rec->off_main_ops, 0);
    EXPECT_EQ(rec->bad_frees, 0);
}

// A worker's upload request, an upload on the main thread (a refresh) and a worker's
// hibernation, in the orders threads sharing a bitmap meet them: the bitmap gets one texture,
// and the hibernation frees it. Steps: q a worker asks for an upload, r the main thread
// refreshes, h a worker sets the mode to nothing, f a frame.
TEST_F(QueueMT, NoOrderOfRequestRefreshAndHibernationLosesATexture) {
    // Each run uses its own name, so that the upload count from index ops onward covers only that
    // run.
    for (const std::string steps : {"qrhf", "qrfhf", "rqhf"}) {
        SCOPED_TRACE(steps);
        znBitmap* b = MakeRecord(("hero_" + steps).c_str(), 4, 4);
        b->cache_mode = ZN_CACHE_PIXELS_AND_LOADED;
        const size_t ops = rec->TextureOps().size();
        for (char step : steps) {
            if (step == 'q') OnWorker([&] { ZNI_UploadBitmapHardwareData(b); });
            if (step == 'r') ZN_RefreshBitmap(b);
            if (step == 'f') ZNI_ProcessResourceQueue();
            if (step == 'h') {
                OnWorker([&] { ZN_SetBitmapCacheMode(b, ZN_CACHE_NOTHING); });
                // Hibernation also takes the bitmap off the upload queue, so no later frame
                // uploads it again.
                EXPECT_FALSE(Queued(b));
            }
        }
        const std::vector<std::string> made = rec->TextureOps();
        EXPECT_EQ(
            std::count(made.begin() + static_cast<long>(ops), made.end(), "upload " + std::string(b->name)),
            1);
        EXPECT_EQ(rec->LiveTextures(), 0u);
        EXPECT_EQ(rec->bad_frees, 0);
        EXPECT_EQ(rec->off_main_ops, 0);
    }
}

// At 10 ms per upload one frame does six, in queue order: b0 to b5, then b6 to b11 on the next
// frame. b11 has therefore left the queue, while b12 is still waiting.
TEST_F(Queue, SixUploadsOfTenMillisecondsAFrameInQueueOrder) {
    std::vector<znBitmap*> all;
    for (int i = 0; i < 200; ++i) all.push_back(MakeRecord(("b" + std::to_string(i)).c_str(), 2, 2));
    OnWorker([&] {
        for (znBitmap* b : all) ZNI_UploadBitmapHardwareData(b);
    });
    rec->upload_ms = 10;
    ZNI_ProcessResourceQueue();
    std::vector<std::string> want;
    for (int i = 0; i < 6; ++i) want.push_back("upload b" + std::to_string(i));
    EXPECT_EQ(rec->TextureOps(), want);
    ZNI_ProcessResourceQueue();
    ASSERT_EQ(rec->TextureOps().size(), 12u);
    EXPECT_EQ(rec->TextureOps()[6], "upload b6");
    EXPECT_FALSE(Queued(all[11]));
    EXPECT_TRUE(Queued(all[12]));
}

TEST_F(Queue, NamelessAndReleasedEntriesAreProcessedAndRemoved) {
    // The glyph is a bitmap outside the pool with no name.
    znBitmap glyph{};
    PoolTest::SetPixels(&glyph, 2, 2, 1);
    glyph.cache_mode = ZN_CACHE_PIXELS_AND_LOADED;
    znBitmap* gone = MakeRecord("gone", 2, 2);
    OnWorker([&] {
        ZNI_UploadBitmapHardwareData(&glyph);
        ZNI_UploadBitmapHardwareData(gone);
    });
    // Released on the main thread meanwhile: its record is free again.
    ZNI_FreeImagePixels(gone);
    std::free(gone->name);
    gone->name = nullptr;
    // The glyph is uploaded. The freed record is logged under an empty name and skipped, and both
    // entries leave the queue.
    ZNI_ProcessResourceQueue();
    EXPECT_EQ(glyph.hw.loaded, 1);
    EXPECT_TRUE(Logged("ResourceQueue unpacking Bitmap '' data is not valid anymore."));
    EXPECT_FALSE(Queued(&glyph));
    EXPECT_FALSE(Queued(gone));
    // The glyph is not a pool record, so its texture and pixels are freed by hand.
    ZNI_CallRendererToFreeBitmap(&glyph.hw);
    ZNI_FreeImagePixels(&glyph);
}

// In both modes the worker's direct bridge call answers false and queues the bitmap instead, and
// the renderer sees no call from off the main thread. Across the two passes exactly one popup is
// shown.
TEST_F(QueueMT, BridgesFromAWorkerNeverReachTheRenderer) {
    for (int developer : {0, 1}) {
        SCOPED_TRACE(developer);
        zn_core.developer_mode = static_cast<uint8_t>(developer);
        znBitmap* b = MakeRecord(developer ? "dev" : "plain", 2, 2);
        bool answer = true;
        OnWorker([&] { answer = ZNI_CallRendererToLoadBitmap(b); });
        EXPECT_FALSE(answer);
        EXPECT_TRUE(Queued(b));
        EXPECT_EQ(rec->off_main_ops, 0);
    }
    ShowQueuedPopups();
    EXPECT_TRUE(PopupShown("ZNI_CallRendererToLoadBitmap from non-renderer thread. Code fix required."));
    EXPECT_EQ(Popups().size(), 1u);
}

// Without a renderer the upload sleeps 1000 ms of fake time, logs the loss once, and leaves the
// bitmap unloaded.
TEST_F(Queue, WithoutARendererTheRegainLoopWaitsASecond) {
    zn_core.renderer = nullptr;
    znBitmap* b = MakeRecord("hero", 2, 2);
    uint64_t slept = Win32Test_SleptMs();
    ZNI_UploadBitmapHardwareData(b);
    EXPECT_EQ(Win32Test_SleptMs() - slept, 1000u);
    EXPECT_EQ(LoggedCount("Renderer implementation lost, trying to regain..."), 1);
    EXPECT_EQ(b->hw.loaded, 0);
    EXPECT_TRUE(rec->TextureOps().empty());
}

// When the renderer refuses, a log line names the bitmap with its 8x4 size, and the bitmap stays
// unloaded.
TEST_F(Queue, ARefusedUploadLogsAndStaysUnloaded) {
    rec->upload_answer = false;
    znBitmap* b = MakeRecord("big", 8, 4);
    ZNI_UploadBitmapHardwareData(b);
    EXPECT_TRUE(Logged("Unable to upload bitmap 'big' (8x4) to renderer."));
    EXPECT_EQ(b->hw.loaded, 0);
}

// After a release, on the thread or queued, no block of the sequence names a texture, and
// every texture is freed exactly once.
TEST_F(QueueMT, ReleasedSequencesKeepNoBlockNamingATexture) {
    struct Case {
        bool atlas;
        bool worker;
    };
    for (Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.atlas) + std::to_string(c.worker));
        znBitmap* b = Sequence(c.atlas ? "fx/a.bms" : "fx/f", 3, c.atlas);
        // Frame 2 shares frame 0's block, and so shares its texture. That gives one texture with
        // an atlas, and two without one (frames 0 and 1).
        b->frames[2].same_as = &b->frames[0];
        ZNI_UploadBitmapHardwareData(b);
        ASSERT_EQ(b->hw.loaded, 1);
        ASSERT_EQ(b->frames[2].hw.texture, b->frames[0].hw.texture);
        ASSERT_EQ(rec->LiveTextures(), c.atlas ? 1u : 2u);
        if (c.worker)
            OnWorker([&] { ZNI_ReleaseBitmapHardwareData(b); });
        else
            ZNI_ReleaseBitmapHardwareData(b);
        ZNI_ProcessResourceQueue();
        EXPECT_EQ(b->hw.loaded, 0);
        EXPECT_EQ(b->hw.texture, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b->frames[i].hw.loaded, 0);
            EXPECT_EQ(b->frames[i].hw.texture, nullptr);
        }
        if (c.atlas) {
            EXPECT_EQ(b->atlas->hw.texture, nullptr);
        }
        EXPECT_EQ(rec->LiveTextures(), 0u);
        EXPECT_EQ(rec->bad_frees, 0);
        // Uploaded again after the release, it draws again.
        ZNI_UploadBitmapHardwareData(b);
        EXPECT_EQ(b->hw.loaded, 1);
        ZNI_ReleaseBitmapHardwareData(b);
        EXPECT_EQ(rec->LiveTextures(), 0u);
    }
}

}  // namespace
