// Sequences from numbered frame files: counting with gaps, frames that do not decode, duplicate
// frames, building fx/boom.bms by name and loading the written file in a fresh pool, the
// manifest height, and where the file is written. Runs in the test process over the pool
// fixture's temporary game folder; SetUp and TearDown reset the pool.
#include <filesystem>

#include "bitmap/bitmap_sequence.h"
#include "core/core_config.h"
#include "fs/fs_data.h"
#include "pool_fixture.h"
#include "tests/fixtures/recording_opener.h"

namespace {

class SequenceLoad : public PoolTest {
   protected:
    void TearDown() override {
        zn_render.use_atlases = 0;
        zn_manifest_list.count = 0;
        delete manifest_;
        PoolTest::TearDown();
    }

    // Frames name-NNNN.tga for the numbers given, each 4 + n % 3 wide, of its own colour.
    void WriteFrames(const std::string& name, const std::vector<int>& numbers) {
        for (int n : numbers) {
            char file[64];
            std::snprintf(file, sizeof file, "%s%.4d.tga", name.c_str(), n);
            WriteTga(file, 4 + n % 3, 2, 0xFF000000u | static_cast<uint32_t>(n * 0x010203));
        }
    }

    // Whether any file name offered to the recorder contains the text.
    static bool Offered(const zntest::RecordingOpener* rec, const std::string& text) {
        for (const auto& [name, mode] : rec->offers)
            if (name.find(text) != std::string::npos) return true;
        return false;
    }

    void ManifestNode(const char* id, const char* param, const char* value) {
        manifest_ = new znDataArray;
        znDataNode* node = znDataArray::AddNode(manifest_);
        node->id = strdup(id);
        znDataNode::SetParam(node, param, value);
        zn_manifest_list.Append(manifest_);
    }

    znDataArray* manifest_ = nullptr;
};

TEST_F(SequenceLoad, NumberedFramesStopAfterTheirGapLimitAndKeepOnlyDecodedFrames) {
    const std::vector<int> with_gap = {3, 4, 6, 7, 8, 9, 10};
    const std::vector<int> no_gap = {3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char* what;
        std::vector<int> files;
        int broken;  // a counted file that does not decode, or -1
        std::vector<int> frames;
        const char* last_tried;
        const char* never_tried;
    } cases[] = {
        {"one gap", with_gap, -1, with_gap, "walk-0111", "walk-0112"},
        {"no gap", no_gap, -1, no_gap, "walk-0016", "walk-0017"},
        {"undecodable frame", no_gap, 7, {3, 4, 5, 6, 8, 9, 10}, "walk-0016", "walk-0017"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(res + "/anim");
        WriteFrames("anim/walk-", c.files);
        if (c.broken >= 0)
            zntest::WriteFile(res + "/anim/walk-000" + std::to_string(c.broken) + ".tga", "broken");
        auto* rec = new zntest::RecordingOpener;
        zn_file_openers.InsertFirst(rec);

        znBitmap* b = MakeRecord("anim/walk-*.tga", 1, 1);
        ZNI_FreeImagePixels(b);
        EXPECT_TRUE(ZNI_LoadNumberedFrames(b, "anim/walk-*.tga"));
        EXPECT_TRUE(Offered(rec, c.last_tried));
        EXPECT_FALSE(Offered(rec, c.never_tried));
        zn_file_openers.RemoveAt(0);
        delete rec;

        ASSERT_EQ(b->frame_count, static_cast<int>(c.frames.size()));
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const znBitmap& f = b->frames[i];
            EXPECT_EQ(f.frame, c.frames[i]);
            EXPECT_EQ(f.frame_rate, 30.0f);
            EXPECT_EQ(f.pixel_width, 4 + c.frames[i] % 3);
            ASSERT_NE(f.pixels, nullptr);
            EXPECT_EQ(f.pixels[0], static_cast<uint8_t>(c.frames[i] * 3));  // blue byte
        }
        EXPECT_EQ(b->width, 4 + c.frames[0] % 3);  // frame 0 shown
    }
    ResetPopups();
    znBitmap* none = MakeRecord("anim/run-*.png", 1, 1);
    EXPECT_TRUE(ZNI_LoadNumberedFrames(none, "anim/run-*.png"));
    EXPECT_EQ(none->frame_count, 0);
    EXPECT_TRUE(PopupShown("Bitmap files 'anim/run-*.png' not found."));
}

TEST_F(SequenceLoad, EqualFramesShareTheRectangleOfTheirRoot) {
    // One-pixel frames: the tolerance is 3 levels a byte.
    auto frames = [&](const char* name, const std::vector<uint8_t>& reds) {
        znBitmap* b = Sequence(name, static_cast<int>(reds.size()), false);
        for (size_t i = 0; i < reds.size(); ++i) {
            znBitmap* f = &b->frames[i];
            f->width = f->pixel_width = 1;
            f->height = f->pixel_height = 1;
            const uint8_t px[4] = {100, 100, reds[i], 255};
            std::memcpy(f->pixels, px, 4);
        }
        ZNI_RemoveDuplicateFrames(b);
        return b;
    };
    znBitmap* b = frames("close.bms", {100, 103});
    EXPECT_EQ(b->frames[1].same_as, &b->frames[0]);
    EXPECT_TRUE(Logged("Frames #0001 and #0000 match."));
    EXPECT_TRUE(Logged("Total difference is 2 units"));
    EXPECT_EQ(frames("far.bms", {100, 104})->frames[1].same_as, nullptr);

    // Frame 2 matches frame 1 (which matches frame 0) but not frame 0 itself.
    znBitmap* chain = frames("chain.bms", {100, 102, 104});
    EXPECT_EQ(chain->frames[1].same_as, &chain->frames[0]);
    EXPECT_EQ(chain->frames[2].same_as, &chain->frames[0]);

    // Frames 2 and 5 equal to frame 0: not packed, and written with frame 0's rectangle.
    zn_render.use_atlases = 1;
    znBitmap* seq = frames("six.bms", {10, 40, 10, 70, 100, 11});
    EXPECT_EQ(seq->frames[2].same_as, &seq->frames[0]);
    EXPECT_EQ(seq->frames[5].same_as, &seq->frames[0]);
    const std::string path = res + "/six.bms";
    ASSERT_TRUE(ZNI_SaveBitmapSequence(seq, path.c_str()));
    znBitmap* back = MakeRecord("back.bms", 1, 1);
    ASSERT_TRUE(ZNI_ReadBitmapSequence(back, "res://six.bms"));
    ASSERT_EQ(back->frame_count, 6);
    auto rect = [](const znBitmap& f) {
        return std::vector<float>{f.hw.u_min, f.hw.v_min, f.hw.u_max, f.hw.v_max};
    };
    EXPECT_EQ(rect(back->frames[2]), rect(back->frames[0]));
    EXPECT_EQ(rect(back->frames[5]), rect(back->frames[0]));
    for (int i : {1, 3, 4}) EXPECT_NE(rect(back->frames[i]), rect(back->frames[0])) << i;
    EXPECT_TRUE(Logged("Successfully packed 4 bitmaps"));
}

TEST_F(SequenceLoad, ABmsNameIsBuiltFromFramesWrittenAndLoadedLater) {
    for (bool atlas : {true, false}) {
        SCOPED_TRACE(atlas);
        ZNI_TestResetBitmaps();
        zn_render.use_atlases = atlas;
        std::filesystem::remove_all(res + "/data");
        std::filesystem::remove_all(res + "/fx");
        WriteFrames("fx/boom_", {3, 4, 5, 6, 7, 8, 9, 10});

        znBitmap* b = ZN_GetBitmapEx("fx/boom.bms", ZN_CACHE_PIXELS);
        ASSERT_EQ(b->frame_count, 8);
        EXPECT_EQ(b->state, ZN_BITMAP_DONE);
        EXPECT_EQ(b->frames[7].frame, 10);
        const std::optional<std::string> file = zntest::ReadFile(res + "/data/fx/boom.bms");
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->substr(21, 5), atlas ? "ATLAS" : "FRAME");
        EXPECT_EQ(b->atlas != nullptr, atlas);
        if (!atlas) {
            // The file cannot be read back: the frames from the files stay.
            EXPECT_TRUE(Logged("Unable to read back bitmap sequence 'fx/boom.bms'; keeping its frames."));
            EXPECT_NE(b->frames[0].pixels, nullptr);
            continue;
        }
        // Read back: the atlas holds the pixels, the frames only their rectangles.
        EXPECT_EQ(b->frames[0].pixels, nullptr);
        std::vector<znBitmap> built(b->frames, b->frames + 8);
        std::vector<uint8_t> atlas_pixels(
            b->atlas->pixels, b->atlas->pixels + b->atlas->pixel_width * b->atlas->pixel_height * 4);

        // A fresh pool without the frame files loads the file alone.
        ZNI_TestResetBitmaps();
        std::filesystem::remove_all(res + "/fx");
        znBitmap* c = ZN_GetBitmapEx("fx/boom.bms", ZN_CACHE_PIXELS);
        ASSERT_EQ(c->frame_count, 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(c->frames[i].width, 4 + (3 + i) % 3);
            EXPECT_EQ(c->frames[i].hw.u_min, built[i].hw.u_min);
            EXPECT_EQ(c->frames[i].hw.v_max, built[i].hw.v_max);
        }
        ASSERT_NE(c->atlas, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(c->atlas->pixels, c->atlas->pixels + atlas_pixels.size()),
                  atlas_pixels);
    }
}

TEST_F(SequenceLoad, ManifestHeightScalesEveryFrame) {
    ManifestNode("fx/tall.bms", "h", "6");
    WriteFrames("fx/tall-", {0, 1, 2});
    znBitmap* b = ZN_GetBitmapEx("fx/tall.bms", ZN_CACHE_PIXELS);
    ASSERT_EQ(b->frame_count, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b->frames[i].height, 6);
        EXPECT_EQ(b->frames[i].width, (4 + i % 3) * 3);
        EXPECT_EQ(b->frames[i].pixel_width, 4 + i % 3);
    }
    EXPECT_EQ(b->height, 6);
}

TEST_F(SequenceLoad, SavePathFollowsTheLastDataSearchPath) {
    struct Case {
        std::vector<const char*> search;  // in priority order
        const char* name;
        const char* expected;  // under the game folder, or null
    } cases[] = {
        {{}, "fx/a.bms", "data/fx/a.bms"},
        {{"res://", "res://data/"}, "fx/a.bms", "data/fx/a.bms"},
        {{"res://data2/", "res://pack/"}, "a.bms", "data2/a.bms"},
        {{"res://data-src/", "res://mydata/", "res://x/"}, "a.bms", "mydata/a.bms"},
        {{"res://one-data/", "res://two-data/"}, "a.bms", "two-data/a.bms"},
        {{"res://data/"}, "../outside.bms", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZNFS_ClearSearchPaths();
        for (auto it = c.search.rbegin(); it != c.search.rend(); ++it) ZN_AddSearchPath(*it, true);
        znBitmap b{};
        b.name = const_cast<char*>(c.name);
        char* path = ZNI_GetSequenceSavePath(&b);
        if (!c.expected) {
            EXPECT_EQ(path, nullptr);
            EXPECT_TRUE(Logged("SaveBitmapSequence: illegal name"));
        } else {
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(std::string(path), res + "/" + c.expected);
        }
        std::free(path);
    }
}

TEST_F(SequenceLoad, ANameThatLeavesTheFolderIsRefusedWithOneLineAndOnePopup) {
    // Every candidate frame name would be refused on its own, each with a popup of its own.
    struct Case {
        const char* name;
        const char* line;   // the one line that refuses it
        const char* popup;  // the one popup loading that name raises
    } cases[] = {
        {"../outside.bms", "LoadBitmapSequence: illegal name '../outside.bms' refused.",
         "Unable to load bitmap '../outside.bms'."},
        {"fx/../../walk-*.png", "LoadNumberedFrames: illegal name 'fx/../../walk-0000.png' refused.",
         "Bitmap files 'fx/../../walk-*.png' not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZNI_TestResetBitmaps();
        ResetPopups();
        const int refused = CountLinesContaining("refused");
        ZN_GetBitmapEx(c.name, ZN_CACHE_PIXELS);
        ASSERT_EQ(Popups().size(), 1u);
        EXPECT_TRUE(PopupShown(c.popup));
        EXPECT_EQ(CountLinesContaining("refused"), refused + 1);
        EXPECT_TRUE(Logged(c.line));
    }
}

}  // namespace
