// Bitmap-sequence files: RLE images byte for byte, the .bms layout written by the engine, and
// the reader's refusals of broken files (the bitmap keeps what it had). Runs in the test
// process over the pool fixture's temporary game folder; SetUp and TearDown reset the pool.
#include <cmath>
#include <cstdio>

#include "bitmap/bitmap_loader_testctl.h"
#include "bitmap/bitmap_sequence.h"
#include "pool_fixture.h"
#include "tests/fixtures/file_limit.h"

namespace {

using Bytes = std::string;

// Reads a little-endian u32: the bytes from at+3 down to at are shifted in, so 10 00 00 00 gives
// 16.
uint32_t U32At(const Bytes& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

// Writes the low byte first, the inverse of U32At.
void PutU32At(Bytes& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// Takes the u32's bit pattern as a float through memcpy.
float FloatAt(const Bytes& s, size_t at) {
    uint32_t bits = U32At(s, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Loader counters are reset on both set-up and tear-down. Tear-down also turns atlases off, since
// SavedAtlasFile turns them on.
class SequenceFile : public PoolTest {
   protected:
    void SetUp() override {
        PoolTest::SetUp();
        ImageLoaderTest_Reset();
    }
    void TearDown() override {
        zn_render.use_atlases = 0;
        ImageLoaderTest_Reset();
        PoolTest::TearDown();
    }

    // The RLE bytes the writer gives for b.
    Bytes WriteRle(znBitmap* b) {
        // Writes under res, then returns the bytes read back, or an empty string if the file
        // cannot be read.
        const std::string path = res + "/image.rle";
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(ZNI_WriteRLEImage(b, f));
        std::fclose(f);
        return zntest::ReadFile(path).value_or("");
    }

    // Reads RLE bytes through the engine's file entries.
    bool ReadRle(znBitmap* b, const Bytes& bytes) {
        zntest::WriteFile(res + "/read.rle", bytes);
        znFileHandle* h = ZN_OpenFile("res://read.rle", "rb");
        const bool ok = ZNI_ReadRLEImage(b, h);
        ZN_CloseFile(h);
        return ok;
    }

    // A three-frame sequence of distinct sizes and colours, saved with its atlas.
    Bytes SavedAtlasFile(znBitmap** out = nullptr) {
        // The sequence is built without an atlas. With atlases turned on, the save packs one for
        // it.
        zn_render.use_atlases = 1;
        znBitmap* b = Sequence("fx/boom.bms", 3, false);
        for (int i = 0; i < 3; ++i) {
            b->frames[i].frame = 10 + i;
            b->frames[i].frame_rate = 24.0f;
        }
        // The file goes under res/data/fx, so the reads below can reach it as "fx/boom.bms".
        const std::string path = res + "/data/fx/boom.bms";
        zntest::MakeDirs(res + "/data/fx");
        EXPECT_TRUE(ZNI_SaveBitmapSequence(b, path.c_str()));
        if (out) *out = b;
        return zntest::ReadFile(path).value_or("");
    }
};

TEST_F(SequenceFile, RleRunsAreWrittenAndReadInEitherPixelOrder) {
    for (uint8_t bgr : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(bgr));
        zn_render.bgr_pixel_order = bgr;
        // R 11, G 22, B 33, A 44 in the memory order of the flag.
        const uint8_t px[4] = {static_cast<uint8_t>(bgr ? 0x33 : 0x11), 0x22,
                               static_cast<uint8_t>(bgr ? 0x11 : 0x33), 0x44};
        znBitmap* b = MakeRecord("rle", 16, 16);
        for (int i = 0; i < 256; ++i) std::memcpy(b->pixels + i * 4, px, 4);

        const Bytes written = WriteRle(b);
        // 16x16 pixels of one colour: width and height as little-endian u32, then a run byte 0xFF
        // with its pixel and a run byte 0x01 with its pixel, covering 255 + 1 = 256 pixels. The
        // pixel bytes are 33 22 11 44 under either flag, so the file's byte order does not depend
        // on the order in memory.
        EXPECT_EQ(written, Bytes("\x10\0\0\0\x10\0\0\0\xFF\x33\x22\x11\x44\x01\x33\x22\x11\x44", 18));

        znBitmap back{};
        ASSERT_TRUE(ReadRle(&back, written));
        EXPECT_EQ(back.pixel_width, 16);
        EXPECT_EQ(back.height, 16);
        // The read gives back the bytes in the flag's memory order.
        EXPECT_EQ(std::memcmp(back.pixels, b->pixels, 256 * 4), 0);
        std::free(back.pixels);
    }
}

TEST_F(SequenceFile, BrokenRleDataFailsWithoutAPixelBlock) {
    // run1 is a run of one pixel followed by that pixel's four bytes.
    const Bytes run1("\x01\x01\x02\x03\x04", 5);
    struct Case {
        const char* what;
        Bytes bytes;
        bool allocates;
    } cases[] = {
        {"size past the limit", Bytes("\xFF\xFF\0\0\xFF\xFF\0\0", 8) + run1 + run1, false},
        {"zero width", Bytes("\0\0\0\0\x01\0\0\0", 8) + run1, false},
        {"too few bytes for the runs", Bytes("\x00\x04\0\0\x01\0\0\0", 8) + run1, false},
        {"runs that end early", Bytes("\x10\0\0\0\x10\0\0\0", 8) + run1 + run1, true},
        {"empty runs to the end", Bytes("\x10\0\0\0\x10\0\0\0", 8) + Bytes(10, '\0'), true},
        {"header cut", Bytes("\x10\0\0\0\x10", 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageLoaderTest_Reset();
        const int lines = LoggedCount("Bad data in bitmap sequence 'res://read.rle'");
        znBitmap b{};
        EXPECT_FALSE(ReadRle(&b, c.bytes));
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.width, 0);
        EXPECT_EQ(ImageLoaderTest_AllocatedBlocks(), c.allocates ? 1 : 0);
        // Each broken input logs exactly one "Bad data" line.
        EXPECT_EQ(LoggedCount("Bad data in bitmap sequence 'res://read.rle'"), lines + 1);
    }
}

TEST_F(SequenceFile, AtlasLayoutAndReadBack) {
    znBitmap* b = nullptr;
    Bytes file = SavedAtlasFile(&b);
    const int n = 3;
    ASSERT_GT(file.size(), 33u + ZN_BMS_ENTRY_SIZE * n + 8);
    // The 29-byte header: the magic with its NUL (13 bytes), the frame count 3 at byte 13, "RGBA"
    // at 17, and "ATLAS" padded with NULs to 8 bytes at 21.
    EXPECT_EQ(file.substr(0, ZN_BMS_HEADER_SIZE), Bytes("ZN_Bm_Seq_v1\0\x03\0\0\0RGBAATLAS\0\0\0", 29));
    EXPECT_EQ(U32At(file, 29), 0u);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // Entries start at 33: width, height 4, frame number, rate, a reserved word at +16, then
        // four texture coordinates.
        const size_t e = 33 + static_cast<size_t>(ZN_BMS_ENTRY_SIZE) * i;
        const znBitmap& f = b->frames[i];
        EXPECT_EQ(U32At(file, e), static_cast<uint32_t>(f.width));
        EXPECT_EQ(U32At(file, e + 4), 4u);
        EXPECT_EQ(U32At(file, e + 8), 10u + i);
        EXPECT_EQ(FloatAt(file, e + 12), 24.0f);
        EXPECT_EQ(U32At(file, e + 16), 0u);
        EXPECT_EQ(FloatAt(file, e + 20), f.hw.u_min);
        EXPECT_EQ(FloatAt(file, e + 24), f.hw.v_min);
        EXPECT_EQ(FloatAt(file, e + 28), f.hw.u_max);
        EXPECT_EQ(FloatAt(file, e + 32), f.hw.v_max);
    }
    const size_t tag = 33 + static_cast<size_t>(ZN_BMS_ENTRY_SIZE) * n;
    EXPECT_EQ(file.substr(tag, 4), Bytes("PNG\0", 4));
    // The PNG chunk's length counts every byte after the tag and the length word, and the data
    // starts with the PNG signature.
    EXPECT_EQ(U32At(file, tag + 4), file.size() - tag - 8);
    EXPECT_EQ(file.substr(tag + 8, 4), "\x89PNG");

    // A reserved word that is not 0 is ignored.
    PutU32At(file, 33 + 16, 0xDEADBEEF);
    zntest::WriteFile(res + "/data/fx/boom.bms", file);
    znBitmap* c = MakeRecord("fx/copy.bms", 1, 1);
    // Reading into another record names the atlas after the file read, shares it among all frames,
    // and keeps no per-frame pixels.
    ASSERT_TRUE(ZNI_ReadBitmapSequence(c, "fx/boom.bms"));
    ASSERT_EQ(c->frame_count, n);
    ASSERT_NE(c->atlas, nullptr);
    EXPECT_STREQ(c->atlas->name, "atlas:fx/boom.bms");
    EXPECT_EQ(c->atlas->pack_mode, ZN_NO_PADDING);
    EXPECT_EQ(c->atlas->pixel_width, b->atlas->pixel_width);
    EXPECT_EQ(c->atlas->pixel_height, b->atlas->pixel_height);
    EXPECT_EQ(std::memcmp(c->atlas->pixels, b->atlas->pixels,
                          static_cast<size_t>(b->atlas->pixel_width) * b->atlas->pixel_height * 4),
              0);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c->frames[i].width, b->frames[i].width);
        EXPECT_EQ(c->frames[i].frame, 10 + i);
        EXPECT_EQ(c->frames[i].frame_rate, 24.0f);
        EXPECT_EQ(c->frames[i].hw.u_min, b->frames[i].hw.u_min);
        EXPECT_EQ(c->frames[i].hw.v_max, b->frames[i].hw.v_max);
        EXPECT_EQ(c->frames[i].pixels, nullptr);
        EXPECT_EQ(c->frames[i].atlas, c->atlas);
    }
}

TEST_F(SequenceFile, BrokenFilesLeaveTheBitmapAsItWas) {
    const Bytes good = SavedAtlasFile();
    const size_t e0 = 33;
    const size_t tag = 33 + ZN_BMS_ENTRY_SIZE * 3;
    // with writes one u32 into a copy of the good file, and replaced overwrites bytes at a
    // position. Neither changes the good file.
    auto with = [&](size_t at, uint32_t v) {
        Bytes s = good;
        PutU32At(s, at, v);
        return s;
    };
    auto replaced = [&](size_t at, const Bytes& part) {
        Bytes s = good;
        s.replace(at, part.size(), part);
        return s;
    };
    // These are the bit patterns of a quiet NaN, 1.5 and -0.1.
    const uint32_t nan = 0x7FC00000;
    const uint32_t one_and_half = 0x3FC00000;
    const uint32_t minus_tenth = 0xBDCCCCCD;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* popup;  // or null: the "Bad data" line
    } cases[] = {
        {"magic", replaced(0, "ZN_Bm_Seq_v2"), "Bad header in bitmap sequence 'fx/bad.bms'"},
        {"magic without its NUL", replaced(12, "X"), "Bad header in bitmap sequence 'fx/bad.bms'"},
        {"short header", good.substr(0, 10), "Bad header in bitmap sequence 'fx/bad.bms'"},
        {"FRAME chunk", replaced(21, "FRAME"), "unimplemented chunk: 'FRAME'"},
        {"encoding", replaced(tag, Bytes("XYZ\0", 4)), "encoding: 'XYZ'"},
        {"PNG that does not decode", replaced(tag + 8, "\x88"), "unimplemented chunk: 'ATLAS'"},
        {"no frames", with(13, 0), nullptr},
        {"negative count", with(13, 0xFFFFFFFF), nullptr},
        {"count past the bytes", with(13, 0x7FFFFFFF), nullptr},
        {"width 0", with(e0, 0), nullptr},
        {"height 70000", with(e0 + 4, 70000), nullptr},
        {"u_min not a number", with(e0 + 20, nan), nullptr},
        {"v_max 1.5", with(e0 + 32, one_and_half), nullptr},
        {"v_min below 0", with(e0 + 24, minus_tenth), nullptr},
        {"PNG count 7", with(tag + 4, 7), nullptr},
        {"PNG count past the end", with(tag + 4, static_cast<uint32_t>(good.size())), nullptr},
        {"file cut in the PNG", good.substr(0, good.size() - 20), nullptr},
        {"file cut in the entries", good.substr(0, 50), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageLoaderTest_Reset();
        const int lines = LoggedCount("Bad data in bitmap sequence 'fx/bad.bms'");
        ResetPopups();
        zntest::WriteFile(res + "/fx/bad.bms", c.bytes);
        // Each read targets a two-frame atlas sequence whose frame 1 is 5 wide. After a refusal,
        // its frames, count, atlas and that width are all unchanged.
        znBitmap* b = Sequence("fx/keep.bms", 2, true);
        znBitmap* frames = b->frames;
        znBitmap* atlas = b->atlas;
        EXPECT_FALSE(ZNI_ReadBitmapSequence(b, "fx/bad.bms"));
        EXPECT_EQ(b->frames, frames);
        EXPECT_EQ(b->frame_count, 2);
        EXPECT_EQ(b->atlas, atlas);
        EXPECT_EQ(b->frames[1].width, 5);
        // Header, chunk and encoding errors raise a popup. Every other case logs a "Bad data" line
        // instead.
        if (c.popup)
            EXPECT_TRUE(PopupShown(c.popup));
        else
            EXPECT_GT(LoggedCount("Bad data in bitmap sequence 'fx/bad.bms'"), lines);
        EXPECT_EQ(ImageLoaderTest_AllocatedBlocks(), 0);  // refused before any pixel block
    }
    // A missing file fails without a word.
    ResetPopups();
    // A file that does not exist fails without any popup.
    znBitmap* b = Sequence("fx/none.bms", 1, false);
    EXPECT_FALSE(ZNI_ReadBitmapSequence(b, "fx/none.bms"));
    EXPECT_TRUE(Popups().empty());
}

TEST_F(SequenceFile, WithoutAtlasFramesAreWrittenOneByOneAndTheReaderRefusesThem) {
    znBitmap* b = Sequence("fx/walk.bms", 2, false);
    const std::string path = res + "/walk.bms";
    ASSERT_TRUE(ZNI_SaveBitmapSequence(b, path.c_str()));
    const Bytes file = zntest::ReadFile(path).value_or("");
    // Header, then per frame: tag, i32 0, four fields, "RLE", the RLE image (one run each).
    const size_t frame_bytes = 8 + 4 + 16 + 4 + 8 + 5;
    ASSERT_EQ(file.size(), 21 + frame_bytes * 2);
    EXPECT_EQ(file.substr(21, 8), Bytes("FRAME\0\0\0", 8));
    EXPECT_EQ(file.substr(21 + frame_bytes, 8), Bytes("FRAME\0\0\0", 8));
    // Width sits after the tag and the zero word: 4 for frame 0, and 5 at the same offset in frame
    // 1.
    EXPECT_EQ(U32At(file, 21 + 12), 4u);  // width of frame 0
    EXPECT_EQ(file.substr(21 + 28, 4), Bytes("RLE\0", 4));
    EXPECT_EQ(U32At(file, 21 + frame_bytes + 12), 5u);

    znBitmap* c = MakeRecord("fx/c.bms", 1, 1);
    EXPECT_FALSE(ZNI_ReadBitmapSequence(c, "res://walk.bms"));
    EXPECT_TRUE(PopupShown("unimplemented chunk: 'FRAME'"));
}

TEST_F(SequenceFile, AFailedSaveKeepsTheFramesAndLeavesNoFile) {
    // res/plain is a file, so res/plain/seq.bms cannot be created in either mode.
    zntest::WriteFile(res + "/plain", "not a folder");
    for (bool atlas : {false, true}) {
        SCOPED_TRACE(atlas);
        zn_render.use_atlases = atlas;
        ResetPopups();
        znBitmap* b = Sequence(atlas ? "fx/a.bms" : "fx/b.bms", 3, false);
        const std::string path = res + "/plain/seq.bms";
        EXPECT_FALSE(ZNI_SaveBitmapSequence(b, path.c_str()));
        EXPECT_FALSE(zntest::Exists(path));
        EXPECT_EQ(b->frame_count, 3);
        EXPECT_NE(b->frames[2].pixels, nullptr);
        EXPECT_EQ(b->atlas != nullptr, atlas);  // the atlas packed while writing stays
        EXPECT_TRUE(PopupShown("Unable to save bitmap sequence"));
    }
    ResetPopups();
    // A bitmap with nothing in it is refused with a popup naming the target path.
    znBitmap empty{};
    EXPECT_FALSE(ZNI_SaveBitmapSequence(&empty, "x.bms"));
    EXPECT_TRUE(PopupShown("ZNI_SaveBitmapSequence: trying to save invalid bitmap to 'x.bms'."));
}

// A save cut short, by a full disk or by the process dying half-way, leaves the old file whole
// and nothing else beside it.
TEST_F(SequenceFile, ASaveCutShortLeavesTheOldFile) {
    const std::string folder = res + "/data/fx";
    zntest::MakeDirs(folder);
    const std::string path = folder + "/seq.bms";
    for (bool atlas : {false, true}) {
        zn_render.use_atlases = atlas;
        znBitmap* b = Sequence(atlas ? "fx/a.bms" : "fx/b.bms", 3, false);
        for (zntest::CutSave how : {zntest::CutSave::kFails, zntest::CutSave::kKilled}) {
            SCOPED_TRACE(std::string(atlas ? "atlas" : "frames") +
                         (how == zntest::CutSave::kFails ? " fails" : " killed"));
            zntest::WriteFile(path, "the old sequence");
            // kFails expects the save to return 0 and kKilled expects -1. Either way the old
            // contents stay and no other file is left in the folder.
            const int saved =
                zntest::RunWithFileLimit(64, how, [&] { return ZNI_SaveBitmapSequence(b, path.c_str()); });
            EXPECT_EQ(saved, how == zntest::CutSave::kFails ? 0 : -1);
            EXPECT_EQ(zntest::ReadFile(path), "the old sequence");
            EXPECT_EQ(zntest::ListFolder(folder), std::vector<std::string>{"seq.bms"});
        }
        // An uncut save replaces the old file, and the folder still holds only seq.bms.
        ASSERT_TRUE(ZNI_SaveBitmapSequence(b, path.c_str()));
        EXPECT_EQ(zntest::ReadFile(path).value_or("").substr(0, 12), "ZN_Bm_Seq_v1");
        EXPECT_EQ(zntest::ListFolder(folder), std::vector<std::string>{"seq.bms"});
    }
}

}  // namespace
