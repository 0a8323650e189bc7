// Font files: the exact bytes the writer makes, round trips, the older versions and damaged
// files. Each case runs in its own process (CTest); the fixture empties the pool around it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "font/font_internal.h"
#include "font_fixture.h"
#include "fs/fs_file_testctl.h"
#include "tests/fixtures/file_limit.h"

namespace {

using zntest::Bytes;
using zntest::OldFile;
using zntest::SmallV6;

// Fixture whose `font` record is filled by Read and reused across reads within one case; TearDown
// frees whatever glyphs and name it last holds before the pool fixture's own teardown.
class FontFileTest : public FontPoolTest {
   protected:
    // Starts zeroed, so a case whose every read fails still reaches TearDown with a null glyph
    // array and a zero count.
    znFont font{};
    void TearDown() override {
        ZNI_FreeGlyphArray(font.glyphs, font.glyph_count);
        std::free(font.name);
        FontPoolTest::TearDown();
    }
    // Reads res://name into `font` (which keeps what it had on failure).
    bool Read(const std::string& name) {
        // The reader is given only the record, so the name set here is what ZNI_ReadFontFile
        // opens; freeing the previous name first keeps repeated Reads in one case from leaking.
        std::free(font.name);
        font.name = strdup(name.c_str());
        return ZNI_ReadFontFile(&font);
    }
    // Makes res/fonts first so the save's folder exists, then returns the file's bytes so callers
    // can compare saves byte for byte.
    std::string Save(znFont* f, const std::string& name) {
        zntest::MakeDirs(res + "/fonts");
        EXPECT_TRUE(ZN_SaveFont(f, ("res://" + name).c_str()));
        return ReadRes(name);
    }
};

// The one-glyph UTF-8 font of the golden file.
void GoldenFont(znFont* f) {
    *f = znFont{};
    // Baseline 14, height 16 and line height 18 appear in the golden bytes as the three U32 values
    // after the encoding tag, in that order.
    f->name = strdup("golden");
    f->utf8 = 1;
    f->baseline = 14;
    f->height = 16;
    f->line_height = 18;
    f->scale = 1.0f;
    f->glyph_count = 1;
    f->glyphs = static_cast<znGlyph*>(std::calloc(1, sizeof(znGlyph)));
    znGlyph* g = &f->glyphs[0];
    g->code_point = 0x41;
    g->y_offset = 3;
    g->advance = 7;
    // The four pixel bytes are left unset here; each caller copies its own pixels in before
    // saving.
    ZNI_SetGlyphRecord(&g->bitmap, 1, 1);
    g->bitmap.pixels = static_cast<uint8_t*>(std::malloc(4));
}

TEST_F(FontFileTest, WritesVersionSixBytesInEitherPixelOrder) {
    // Layout of the 53 bytes: 18 of magic and encoding tag, 12 of baseline, height and line
    // height, 4 of count, then one glyph of 4 + 2 + 2 + 2 + 1 + 2 + 2 = 15 bytes and its 4 pixel
    // bytes.
    const std::string golden = Bytes{}
                                   .Raw(std::string("QOR_Font_v6\0UTF-8\0", 18))
                                   .U32(14)
                                   .U32(16)
                                   .U32(18)
                                   .U32(1)
                                   .U32(0x41)
                                   .U16(3)
                                   .U16(0)
                                   .U16(7)
                                   .U8(0)
                                   .U16(1)
                                   .U16(1)
                                   .U8(0x0A)
                                   .U8(0x14)
                                   .U8(0x1E)
                                   .U8(0x28)
                                   .s;
    ASSERT_EQ(golden.size(), 53u);
    // In memory, red and blue trade places with the pixel-order setting, so px swaps its first and
    // third bytes when bgr is 1; both passes must still produce the same file, 0x0A 0x14 0x1E
    // 0x28.
    for (int bgr : {0, 1}) {
        zn_core.bgr_pixel_order = static_cast<uint8_t>(bgr);
        znFont f;
        GoldenFont(&f);
        const uint8_t px[4] = {static_cast<uint8_t>(bgr ? 0x1E : 0x0A), 0x14,
                               static_cast<uint8_t>(bgr ? 0x0A : 0x1E), 0x28};
        std::memcpy(f.glyphs[0].bitmap.pixels, px, 4);
        EXPECT_EQ(Save(&f, "fonts/g.mft"), golden) << "bgr " << bgr;
        EXPECT_EQ(std::memcmp(f.glyphs[0].bitmap.pixels, px, 4), 0);  // the font's own pixels untouched
        // Reading back under the same setting must give the in-memory order the setting calls for,
        // not the stored order.
        ASSERT_TRUE(Read("fonts/g.mft"));
        EXPECT_EQ(std::memcmp(font.glyphs[0].bitmap.pixels, px, 4), 0);
        // GoldenFont builds a fresh record each pass, so each pass frees its own.
        ZNI_FreeGlyphArray(f.glyphs, f.glyph_count);
        std::free(f.name);
    }
}

// A save cut short, by a full disk or by the process dying half-way, leaves the old file whole
// and nothing else beside it.
TEST_F(FontFileTest, ASaveCutShortLeavesTheOldFile) {
    znFont f{};
    zntest::BlockFontSpec spec;
    // No GPU data is needed, since only the file writer is exercised.
    spec.ready = false;
    zntest::MakeBlockFont(&f, spec);
    // The 8 x 16 block glyphs take 512 pixel bytes each and the font has 256 of them, so the file
    // cannot fit under the 1024-byte limit and both the failing and the killed save stop part-way.
    for (zntest::CutSave how : {zntest::CutSave::kFails, zntest::CutSave::kKilled}) {
        SCOPED_TRACE(how == zntest::CutSave::kFails ? "fails" : "killed");
        WriteRes("fonts/a.mft", "the old font");
        const int saved =
            zntest::RunWithFileLimit(1024, how, [&] { return ZN_SaveFont(&f, "res://fonts/a.mft"); });
        EXPECT_EQ(saved, how == zntest::CutSave::kFails ? 0 : -1);
        EXPECT_EQ(ReadRes("fonts/a.mft"), "the old font");
        // Only the old file is in the folder, so no partial or side file survives the cut.
        EXPECT_EQ(zntest::ListFolder(res + "/fonts"), std::vector<std::string>{"a.mft"});
    }
    // With the limit gone, the same save replaces the old file and still leaves no other file
    // beside it.
    EXPECT_EQ(Save(&f, "fonts/a.mft").substr(0, 11), "QOR_Font_v6");
    EXPECT_EQ(zntest::ListFolder(res + "/fonts"), std::vector<std::string>{"a.mft"});
    zntest::FreeBlockFont(&f);
}

// A save that cannot write says where and why in the one line after "..saving font", and still
// pops up "Failed to save font": a folder on the way that is a file, a full disk, and a name
// without a root, which is read-only.
TEST_F(FontFileTest, AFailedSaveNamesTheFileAndTheReason) {
    znFont f{};
    zntest::MakeBlockFont(&f, zntest::BlockFontSpec{});
    zntest::WriteFile(user + "/afile", "a file, not a folder");
    zntest::MakeDirs(res + "/fonts");
    const struct {
        std::string name;
        std::string line;
        int write_error;
    } cases[] = {
        {"user://afile/x.mft",
         "Unable to open file '" + user + "/afile/x.mft' for writing (Not a directory).", 0},
        {"res://fonts/x.mft",
         "Unable to write font file '" + res + "/fonts/x.mft' (No space left on device).", ENOSPC},
        {"save/x.mft",
         "SaveFont: 'save/x.mft' has no root, and names without a root are read-only (they are looked up "
         "in the search paths). Save into the writable root user://, e.g. 'user://save/x.mft' "
         "(CreateDirectory "
         "makes its folders).",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting the lines first lets ConsoleLines return only what this save added, which must
        // be exactly the two lines.
        const int before = zn_console.lines.count;
        // Lines are still kept; the log file's own writes would take the injected failure.
        zn_console.log_to_file = 0;
        // Only the disk-full case injects a failure; its write fails with ENOSPC, whose text
        // appears in the expected line.
        if (c.write_error) FsFileTest_FailNextWrite(c.write_error);
        EXPECT_FALSE(ZN_SaveFont(&f, c.name.c_str()));
        EXPECT_EQ(zntest::ConsoleLines(before),
                  (std::vector<std::string>{"..saving font '" + c.name + "'..", c.line}));
        EXPECT_TRUE(PopupContains("Failed to save font '" + c.name + "'"));
    }
    // No case leaves anything in res/fonts, not even the file whose write failed part-way.
    EXPECT_EQ(zntest::ListFolder(res + "/fonts"), std::vector<std::string>{});
    zntest::FreeBlockFont(&f);
}

TEST_F(FontFileTest, RoundTrips) {
    // 8-bit with kerning and a lower-case copy sharing its capital's pixels.
    znFont f8{};
    zntest::BlockFontSpec spec;
    spec.kerning = true;
    spec.ready = false;
    zntest::MakeBlockFont(&f8, spec);
    f8.glyphs['B'].kerning['A'] = -4;
    f8.glyphs['B'].x_offset = -2;
    // With width zero the glyph has no pixel bytes in the file, so the read gives null pixels.
    f8.glyphs['C'].bitmap.width = f8.glyphs['C'].bitmap.pixel_width = 0;  // no pixel bytes
    const std::string first = Save(&f8, "fonts/a.mft");
    ASSERT_TRUE(Read("fonts/a.mft"));
    EXPECT_EQ(font.utf8, 0);
    EXPECT_EQ(font.glyph_count, 256);
    EXPECT_EQ(font.glyphs['B'].kerning['A'], -4);
    EXPECT_EQ(font.glyphs['B'].x_offset, -2);
    EXPECT_EQ(font.glyphs['C'].bitmap.pixels, nullptr);
    EXPECT_EQ(font.glyphs['D'].bitmap.width, 8);
    EXPECT_EQ(font.glyphs['D'].bitmap.pixels[0], 0xFF);
    // Saving what was read gives the first file's exact bytes, so the read keeps every field the
    // writer stores.
    EXPECT_EQ(Save(&font, "fonts/b.mft"), first);
    zntest::FreeBlockFont(&f8);

    // UTF-8 of 300 glyphs; one glyph without kerning row keeps a null row.
    znFont fu{};
    zntest::BlockFontSpec u;
    u.utf8 = true;
    u.ready = false;
    // 300 glyphs, more than 256, so indexes and kerning rows go beyond what one byte can number.
    for (uint32_t c = 0; c < 300; ++c) u.code_points.push_back(0x400 + c);
    zntest::MakeBlockFont(&fu, u);
    // Only glyph 5 gets a kerning row; glyph 6 checks that the reader keeps the other rows null
    // instead of giving every UTF-8 glyph a row.
    fu.glyphs[5].kerning = static_cast<int8_t*>(std::calloc(300, 1));
    fu.glyphs[5].kerning[7] = 3;
    const std::string utf = Save(&fu, "fonts/u.mft");
    ASSERT_TRUE(Read("fonts/u.mft"));
    EXPECT_EQ(font.utf8, 1);
    ASSERT_EQ(font.glyph_count, 300);
    EXPECT_EQ(font.glyphs[299].code_point, 0x400u + 299);
    EXPECT_EQ(font.glyphs[5].kerning[7], 3);
    EXPECT_EQ(font.glyphs[6].kerning, nullptr);
    EXPECT_EQ(Save(&font, "fonts/u2.mft"), utf);
    std::free(fu.glyphs[5].kerning);
    fu.glyphs[5].kerning = nullptr;
    zntest::FreeBlockFont(&fu);
}

TEST_F(FontFileTest, ReadsOlderVersions) {
    const uint8_t px[4] = {0x10, 0x20, 0x30, 0x40};  // as stored
    // One row for each of versions 1 to 5, giving the offset, advance and kerning each version
    // reads back for 'A', and whether its stored pixels begin with blue.
    struct Case {
        int version;
        int x_offset, advance, kern;
        bool blue_first;
    } cases[] = {
        {1, 0, 2, 0, true}, {2, 5, 2, 0, true}, {3, 5, 9, 0, true}, {4, 5, 9, -2, true}, {5, 5, 9, -2, false},
    };
    for (const Case& c : cases)
        for (int bgr : {0, 1}) {
            zn_core.bgr_pixel_order = static_cast<uint8_t>(bgr);
            WriteRes("fonts/old.mft", OldFile(c.version, px));
            ASSERT_TRUE(Read("fonts/old.mft")) << c.version;
            const znGlyph& g = font.glyphs['A'];
            EXPECT_EQ(font.glyph_count, 256);
            EXPECT_EQ(g.y_offset, 2);
            EXPECT_EQ(g.x_offset, c.x_offset) << c.version;
            EXPECT_EQ(g.advance, c.advance) << c.version;
            EXPECT_EQ(g.kerning['V'], c.kern) << c.version;
            // Example: version 5 (blue_first false) with bgr 1 gives swapped true, so pixel 0
            // reads 0x30; version 1 with bgr 1 gives false and 0x10.
            const bool swapped = c.blue_first != (bgr == 1);
            EXPECT_EQ(g.bitmap.pixels[0], swapped ? 0x30 : 0x10) << c.version << " bgr " << bgr;
            EXPECT_EQ(g.bitmap.pixels[2], swapped ? 0x10 : 0x30) << c.version << " bgr " << bgr;
        }
}

TEST_F(FontFileTest, DamagedFilesLeaveTheFontAsItWas) {
    // The glyph count sits at bytes 30 to 33 of a version 6 file (18 bytes of magic and tag plus
    // three U32 values), which the two count cases overwrite.
    const std::string v6 = SmallV6(true);
    const uint8_t px[4] = {1, 2, 3, 4};
    const std::string v4 = OldFile(4, px);
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"magic", "QOR_Font_v7" + v6.substr(11)},
        {"count -1", v6.substr(0, 30) + Bytes{}.U32(0xFFFFFFFFu).s + v6.substr(34)},
        {"count max", v6.substr(0, 30) + Bytes{}.U32(0x7FFFFFFFu).s + v6.substr(34)},
        {"8-bit 300", SmallV6(false, 300) + std::string(300 * 20, '\0')},
        {"encoding", Bytes{}
                         .Raw(std::string("QOR_Font_v6\0", 12))
                         .Raw(std::string(600, 'x'))
                         .U8(0)
                         .U32(1)
                         .U32(2)
                         .U32(3)
                         .U32(0)
                         .s},
        {"pixels", Bytes{}
                       .Raw(std::string("QOR_Font_v6\0UTF-8\0", 18))
                       .U32(1)
                       .U32(2)
                       .U32(3)
                       .U32(1)
                       .U32(0x41)
                       .U16(0)
                       .U16(0)
                       .U16(1)
                       .U8(0)
                       .U16(0xFFFF)
                       .U16(0xFFFF)
                       .Fill(64, 0)
                       .s},
    };
    // Truncation at every byte of a small version 6 file and at the field boundaries of a v4 one.
    for (size_t n = 0; n < v6.size(); ++n) cases.push_back({"v6 cut " + std::to_string(n), v6.substr(0, n)});
    // Lengths that cut a version 4 file inside its header, its glyph table and one byte short of
    // its end.
    for (size_t n : {12u, 20u, 40u, 300u, 600u, 800u, 2000u, static_cast<unsigned>(v4.size() - 1)})
        cases.push_back({"v4 cut " + std::to_string(n), v4.substr(0, n)});

    WriteRes("fonts/ok.mft", SmallV6(true));
    for (const Case& c : cases) {
        // Each case starts from the good two-glyph font, so a failed read must leave the same
        // glyph array, count 2 and height 16, and raise exactly one popup.
        ASSERT_TRUE(Read("fonts/ok.mft"));
        znGlyph* before = font.glyphs;
        CoreTest_ResetPopups();
        WriteRes("fonts/bad.mft", c.bytes);
        EXPECT_FALSE(Read("fonts/bad.mft")) << c.name;
        EXPECT_EQ(font.glyphs, before) << c.name;
        EXPECT_EQ(font.glyph_count, 2) << c.name;
        EXPECT_EQ(font.height, 16) << c.name;
        EXPECT_EQ(Popups().size(), 1u) << c.name;
    }
}

TEST_F(FontFileTest, EightBitFilesArePaddedAndUtf8RowsStayNull) {
    // Ten glyphs in the file still give 256, each with a kerning row, including glyph 255, which
    // the file lacks.
    WriteRes("fonts/ten.mft", SmallV6(false, 10) + std::string(8 * 15, '\0'));
    ASSERT_TRUE(Read("fonts/ten.mft"));
    EXPECT_EQ(font.glyph_count, 256);
    ASSERT_NE(font.glyphs[255].kerning, nullptr);
    EXPECT_EQ(font.glyphs[255].kerning[255], 0);

    // 65536 UTF-8 glyph records of 15 bytes each, every one with size 0 and a zero byte where the
    // kerning flag sits; sampled every 4096 glyphs, none gets a kerning row.
    Bytes big;
    big.Raw(std::string("QOR_Font_v6\0UTF-8\0", 18)).U32(1).U32(2).U32(3).U32(65536);
    for (uint32_t i = 0; i < 65536; ++i) big.U32(i).U16(0).U16(0).U16(1).U8(0).U16(0).U16(0);
    WriteRes("fonts/big.mft", big.s);
    ASSERT_TRUE(Read("fonts/big.mft"));
    EXPECT_EQ(font.glyph_count, 65536);
    for (int32_t i = 0; i < font.glyph_count; i += 4096) EXPECT_EQ(font.glyphs[i].kerning, nullptr);
}

}  // namespace
