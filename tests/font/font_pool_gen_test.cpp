// The pool's load dispatch with a generator: a missing font file is generated from its source,
// saved and read back; a name that is not a font file keeps its generated glyphs and is never
// saved over. Each case runs in its own process (CTest); TearDown empties the pool.
#include <gtest/gtest.h>

#include <string>

#include "font/font.h"
#include "font/font_test.h"
#include "font_gen_fixture.h"

namespace {

using Node = std::vector<std::pair<std::string, std::string>>;

class PoolGenerate : public FontGen {
   protected:
    void SetUp() override {
        FontGen::SetUp();
        znInterface& t = zntest::VfsTable();
        t.GetFont = ZN_GetFont;
        t.LoadFont = ZN_LoadFont;
        t.RecreateFontAtlas = ZN_RecreateFontAtlas;
        t.ReleaseFont = ZN_ReleaseFont;
        t.SaveFont = ZN_SaveFont;
        t.GetBitmap = ZN_GetBitmap;
        ZNI_TestResetFonts();
        WriteSheetPng("fonts/sheet.png", {"####..##", "####..##"});
    }
    void TearDown() override {
        ZNI_TestResetFonts();
        FontGen::TearDown();
    }
    void Source(const std::string& name) {
        const std::vector<std::pair<std::string, std::vector<Node>>> arrays = {
            {"settings", {{{"id", "INPUT"}, {"bitmap", "sheet.png"}}}},
            {"glyphs", {{{"id", "65"}}, {{"id", "66"}}}}};
        zntest::WriteFile(res + "/" + name + ".xml", SourceXml(arrays));
    }
};

TEST_F(PoolGenerate, MissingFontFileIsGeneratedSavedAndReadBack) {
    Source("fonts/a.mft");
    znFont* f = ZN_GetFont("fonts/a.mft");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(PopupContains("Unable to load font"));
    EXPECT_EQ(f->glyphs['A'].bitmap.width, 4);
    const int height = f->height;
    EXPECT_GT(height, 0);
    ASSERT_TRUE(zntest::ReadFile(res + "/fonts/a.mft").has_value());

    // The next run only reads the file.
    ZNI_TestResetFonts();
    std::remove((res + "/fonts/a.mft.xml").c_str());
    f = ZN_GetFont("fonts/a.mft");
    EXPECT_EQ(f->height, height);
    EXPECT_EQ(f->glyphs['B'].bitmap.width, 2);
}

// A source that names no input (a misspelt key) saves no font file, so the next run, with the
// source mended, generates the font instead of reading back an empty one.
TEST_F(PoolGenerate, SourceWithoutInputSavesNoFile) {
    zntest::WriteFile(res + "/fonts/typo.mft.xml",
                      SourceXml({{"settings", {{{"id", "INPUT"}, {"tff", "sheet.png"}}}},
                                 {"glyphs", {{{"id", "65"}}, {{"id", "66"}}}}}));
    znFont* f = ZN_GetFont("fonts/typo.mft");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->height, 0);
    EXPECT_TRUE(
        PopupContains("Failed to generate font from source 'fonts/typo.mft.xml': INPUT has neither a 'ttf' "
                      "nor a 'bitmap' key."));
    EXPECT_TRUE(PopupContains("Unable to load font 'fonts/typo.mft'."));
    EXPECT_FALSE(zntest::Exists(res + "/fonts/typo.mft"));

    // The next run, the source mended.
    ZNI_TestResetFonts();
    FsTest_DataManagerReset();
    Source("fonts/typo.mft");
    f = ZN_GetFont("fonts/typo.mft");
    EXPECT_EQ(f->glyphs['A'].bitmap.width, 4);
    EXPECT_TRUE(zntest::Exists(res + "/fonts/typo.mft"));
}

TEST_F(PoolGenerate, OtherNamesAreNeverSavedOver) {
    zntest::WriteFile(res + "/fonts/title.ttf", "not font data");
    Source("fonts/title.ttf");
    znFont* f = ZN_GetFont("fonts/title.ttf");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(PopupContains("Unable to load font 'fonts/title.ttf'."));
    EXPECT_EQ(f->glyphs['A'].bitmap.width, 4);  // the generated glyphs stay
    EXPECT_EQ(zntest::ReadFile(res + "/fonts/title.ttf").value_or(""), "not font data");
}

}  // namespace
