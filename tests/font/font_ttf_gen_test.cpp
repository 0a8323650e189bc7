// Generation from TrueType input (DejaVuSans): the glyph sets of UTF-8 and 8-bit fonts, styles,
// per-glyph spacing and the failures. Structure and metric relations only, never rasterised
// pixels or exact glyph sizes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "font_gen_fixture.h"

namespace {

using Node = std::vector<std::pair<std::string, std::string>>;

class TrueType : public FontGen {
   protected:
    void SetUp() override {
        FontGen::SetUp();
        CopyTrueType("fonts/sans.ttf");
    }
    znFont* Run(const std::string& name, const Node& input, const std::vector<Node>& glyphs = {},
                const std::vector<Node>& additional = {}) {
        std::string font_name = "fonts/" + name + ".mft";
        std::vector<std::pair<std::string, std::vector<Node>>> arrays = {{"settings", {input}}};
        if (!glyphs.empty()) arrays.push_back({"glyphs", glyphs});
        if (!additional.empty()) arrays.push_back({"additional_utf_characters", additional});
        zntest::WriteFile(res + "/" + font_name + ".xml", SourceXml(arrays));
        znFont* f = NewFont(font_name.c_str());
        ok = ZNI_GenerateFontFromSource(f, 1.0);
        return f;
    }
    static std::vector<uint32_t> CodePoints(const znFont* f) {
        std::vector<uint32_t> out;
        for (int i = 0; i < f->glyph_count; ++i) out.push_back(f->glyphs[i].code_point);
        return out;
    }
    static std::vector<uint32_t> DefaultSet() {
        std::vector<uint32_t> out;
        for (uint32_t c = 0x20; c <= 0x7A; ++c)
            if (c != 0x25 && c != 0x3A && c != 0x3B && c != 0x40 && c != 0x60) out.push_back(c);
        return out;
    }
    bool ok = false;
};

TEST_F(TrueType, DefaultSetOfAUtf8Font) {
    znFont* f = Run("ui", {{"id", "INPUT"}, {"ttf", "sans.ttf"}, {"strings", "!"}, {"size_px", "20"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(f->utf8, 1);
    EXPECT_EQ(f->glyph_count, 86);
    EXPECT_EQ(CodePoints(f), DefaultSet());
    const std::vector<uint32_t> set = DefaultSet();
    const znGlyph& a = f->glyphs[std::find(set.begin(), set.end(), 'A') - set.begin()];
    ASSERT_NE(a.bitmap.pixels, nullptr);
    EXPECT_EQ(a.advance, a.bitmap.width - 1);
    EXPECT_EQ(a.kerning, nullptr);
    EXPECT_EQ(f->glyphs[0].advance, 8);  // the blank: trunc(20 x 0.4)
    EXPECT_EQ(f->baseline, static_cast<int>(f->height * 0.9 + 0.5));
    EXPECT_TRUE(Popups().empty());
}

TEST_F(TrueType, StringsFileCharactersJoinTheDefaults) {
    // 300 distinct Cyrillic and CJK characters in the translations; "from" texts with
    // non-ASCII bytes add nothing of their own.
    const std::vector<uint32_t> defaults = DefaultSet();
    std::set<uint32_t> wanted(defaults.begin(), defaults.end());
    std::string strings = "<?xml version=\"1.0\"?>\n<root>\n<array id=\"STRINGS\">\n";
    for (int n = 0; n < 30; ++n) {
        std::string to;
        for (int k = 0; k < 10; ++k) {
            uint32_t c = n < 15 ? 0x410 + n * 10 + k : 0x4E00 + n * 10 + k;
            wanted.insert(c);
            to += zntest::Utf8(c);
        }
        strings += "<node id=\"S" + std::to_string(n) + "\" from=\"caf" + zntest::Utf8(0xE9) + "~\" to=\"" +
                   to + "\"/>\n";
    }
    wanted.insert({'~', 'c', 'a', 'f'});
    strings += "</array>\n</root>\n";
    zntest::WriteFile(res + "/fonts/lang.xml", strings);
    znFont* f =
        Run("lang", {{"id", "INPUT"}, {"ttf", "sans.ttf"}, {"strings", "lang.xml"}, {"size_px", "16"}}, {},
            {{{"id", zntest::Utf8(0x3002)}}});
    ASSERT_TRUE(ok);
    wanted.insert(0x3002);
    EXPECT_EQ(CodePoints(f), std::vector<uint32_t>(wanted.begin(), wanted.end()));
    EXPECT_EQ(f->glyph_count, 86 + 1 + 300 + 1);
}

TEST_F(TrueType, AllCapsKeepsTheCodePoint) {
    znFont* plain = Run("plain", {{"id", "INPUT"}, {"ttf", "sans.ttf"}, {"size_px", "24"}});
    ASSERT_TRUE(ok);
    znFont* caps =
        Run("caps", {{"id", "INPUT"}, {"ttf", "sans.ttf"}, {"size_px", "24"}, {"style", "BOLD ALL_CAPS"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(caps->glyphs['a'].code_point, 97u);
    EXPECT_EQ(caps->glyphs['a'].bitmap.width, caps->glyphs['A'].bitmap.width);
    EXPECT_EQ(caps->glyphs['a'].bitmap.height, caps->glyphs['A'].bitmap.height);
    EXPECT_NE(plain->glyphs['a'].bitmap.height, plain->glyphs['A'].bitmap.height);
}

TEST_F(TrueType, LatinFontWithoutStrings) {
    znFont* f = Run("latin", {{"id", "INPUT"}, {"ttf", "sans.ttf"}, {"size_px", "24"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(f->utf8, 0);
    EXPECT_EQ(f->glyph_count, 256);
    for (int i = 0; i < 256; ++i) ASSERT_NE(f->glyphs[i].kerning, nullptr);
    EXPECT_EQ(f->glyphs[' '].advance, 9);  // trunc(24 x 0.4)
    EXPECT_EQ(f->glyphs['A'].advance, f->glyphs['A'].bitmap.width - 1);
    // 'A' followed by 'V' moves together; the blank never kerns.
    EXPECT_LT(f->glyphs['V'].kerning['A'], 0);
    EXPECT_EQ(f->glyphs['V'].kerning[' '], 0);
    int tallest = 0;
    for (int i = 0; i < 256; ++i) tallest = std::max(tallest, f->glyphs[i].bitmap.height);
    EXPECT_EQ(f->height, tallest);
}

TEST_F(TrueType, GlyphNodesChooseCharactersAndSpacing) {
    // Only listed characters are rendered; spacing (node + SPACING) x scale + 0.6, truncated.
    std::vector<Node> glyphs = {{{"id", "65"}, {"spacing", "2"}},
                                {{"id", "32"}, {"span", "0"}, {"spacing", "5"}},
                                {{"id", "300"}},
                                {{"spacing", "1"}}};
    znFont* f = Run("spaced", {{"id", "INPUT"}, {"ttf", "sans.ttf"}, {"size_px", "20"}}, glyphs);
    ASSERT_TRUE(ok);
    EXPECT_EQ(f->glyphs['B'].bitmap.pixels, nullptr);
    EXPECT_EQ(f->glyphs['A'].advance, f->glyphs['A'].bitmap.width - 1 + 2);
    EXPECT_EQ(f->glyphs[' '].advance, 5);
    EXPECT_TRUE(PopupContains("No id defined for glyph #3 in font 'fonts/spaced.mft'"));
}

TEST_F(TrueType, MissingTrueTypeFile) {
    Run("gone", {{"id", "INPUT"}, {"ttf", "gone.ttf"}});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(PopupContains("Unable to find font source file fonts/gone.ttf"));
    EXPECT_EQ(CountLinesContaining(
                  "GenerateFont: TrueType file 'fonts/gone.ttf' is in none of the game's folders."),
              1);
    EXPECT_FALSE(PopupContains("FT_New_Face"));  // FreeType is never handed a name that is not there
}

// A TrueType file that is there but cut short or of another format: one popup, the failure to
// open it with FreeType's reason behind it; nothing blames the file's place or the settings.
TEST_F(TrueType, ADamagedFileGivesOnePopupWithFreeTypesReason) {
    const std::string ttf = zntest::ReadFile(ZN_TEST_TTF).value_or("");
    ASSERT_GT(ttf.size(), 1000u);
    const zntest::images::Bytes png = zntest::SheetPng(zntest::SmallSheetRows());
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"header", ttf.substr(0, 12)},
        {"half", ttf.substr(0, ttf.size() / 2)},
        {"png", std::string(png.begin(), png.end())},
        {"text", "<font name=\"sans\"/>"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const std::string file = std::string(what) + ".ttf";
        zntest::WriteFile(res + "/fonts/" + file, bytes);
        ResetPopups();
        Run(std::string("damaged_") + what,
            {{"id", "INPUT"}, {"ttf", file}, {"strings", "!"}, {"size_px", "20"}});
        EXPECT_FALSE(ok);
        ASSERT_EQ(Popups().size(), 1u);
        const std::string popup = Popups()[0];
        const std::string head =
            "ZNI_CreateFontGlyphBitmapsFromTTF::FT_New_Face error 2. Does the font file and path '";
        const std::string tail =
            "/fonts/" + file +
            "' exist?\nFreeType: unknown file format. The file is there, but it is damaged, "
            "cut short or not a font.\n";
        EXPECT_EQ(popup.rfind(head, 0), 0u) << popup;
        ASSERT_GE(popup.size(), tail.size());
        EXPECT_EQ(popup.substr(popup.size() - tail.size()), tail) << popup;
    }
}

// Runs a case from another working folder and returns to the test's own.
class WorkingFolder {
   public:
    explicit WorkingFolder(const std::string& folder) {
        EXPECT_NE(getcwd(saved_, sizeof saved_), nullptr);
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~WorkingFolder() { EXPECT_EQ(chdir(saved_), 0); }

   private:
    char saved_[4096] = {};
};

// A name in none of the game's folders is not looked for in the working folder, even when the
// working folder holds a font file of that name.
TEST_F(TrueType, TheWorkingFolderIsNeverSearched) {
    const std::string outside = tmp.path + "/outside";
    std::filesystem::create_directories(outside + "/fonts");
    std::filesystem::copy_file(ZN_TEST_TTF, outside + "/fonts/nothere.ttf");
    WorkingFolder in(outside);
    znFont* f = Run("src", {{"id", "INPUT"}, {"ttf", "nothere.ttf"}, {"strings", "!"}, {"size_px", "20"}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(f->glyph_count == 0 || !f->glyphs[0].bitmap.pixels, true);
    EXPECT_EQ(CountLinesContaining("GenerateFont: TrueType file 'fonts/nothere.ttf' is in none"), 1);
}

// A folder, a FIFO or a device under the TrueType name is refused with one line before FreeType
// sees it, from the game folder as working folder too. A writer thread stands ready on the FIFO,
// so a FreeType that opened it reads an empty pipe and fails instead of blocking the test.
TEST_F(TrueType, ANameThatIsNoRegularFileIsRefused) {
    WorkingFolder in(res);
    std::filesystem::create_directories(res + "/fonts/folder.ttf");
    ASSERT_EQ(mkfifo((res + "/fonts/pipe.ttf").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", res + "/fonts/device.ttf");
    std::thread writer([&] {
        const int fd = open((res + "/fonts/pipe.ttf").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) close(fd);
    });
    for (const char* name : {"folder.ttf", "pipe.ttf", "device.ttf"}) {
        SCOPED_TRACE(name);
        const std::string line =
            std::string("GenerateFont: 'res://fonts/") + name + "' is not a regular file; refused.";
        Run(std::string("src_") + name,
            {{"id", "INPUT"}, {"ttf", name}, {"strings", "!"}, {"size_px", "20"}});
        EXPECT_FALSE(ok);
        EXPECT_EQ(CountLinesContaining(line), 1);
    }
    EXPECT_FALSE(PopupContains("FT_New_Face"));
    // Lets the writer go when nothing opened the FIFO's other end.
    const int reader = open((res + "/fonts/pipe.ttf").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader >= 0) close(reader);
}

// A source naming a real font file outside the game's roots, by its absolute path or by climbing
// to it, never gets FreeType to open it, even from the game folder as working folder.
TEST_F(TrueType, AFileOutsideTheRootsIsNeverOpened) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(res.c_str()), 0);
    const std::string outside = ZN_TEST_TTF;
    const std::string names[] = {outside, "../../../../../../../../../../.." + outside};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        znFont* f = Run("outside" + std::to_string(i),
                        {{"id", "INPUT"}, {"ttf", names[i]}, {"strings", "!"}, {"size_px", "20"}});
        EXPECT_FALSE(ok);
        EXPECT_EQ(f->glyph_count == 0 || !f->glyphs[0].bitmap.pixels, true);
    }
    ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
