// Paks: lookup ahead of plain files, entry seeking and reading that stops at the entry's end,
// independent entries, and damaged paks that are refused instead of trusted.
#include <string>

#include "tests/fs/vfs_fixture.h"

using namespace zntest;

TEST_F(Vfs, PakEntryWinsOverPlainFileWithoutCase) {
    WritePakFile("ui.pak", {{"ok.png", "from pak"}});
    WriteRes("ui/ok.png", "plain");
    WriteRes("readme.txt", "readme");
    EXPECT_EQ(ReadAll("res://ui/OK.PNG"), "from pak");
    EXPECT_EQ(ReadAll("res://UI/ok.png"), "<null>");  // the pak path itself is exact
    EXPECT_EQ(ReadAll("res://readme.txt"), "readme");

    // Writing into a pak's folder makes a plain file.
    znFileHandle* h = ZN_OpenFile("res://ui/new.txt", "w");
    ASSERT_NE(h, nullptr);
    ZN_CloseFile(h);
    EXPECT_TRUE(Exists(res + "/ui/new.txt"));
    EXPECT_EQ(CountLinesContaining("Opening new pak 'res://ui.pak'."), 1);

    // Names without a folder never reach the pak map (the log files among them).
    char pak_path[512];
    EXPECT_FALSE(ZNFS_GetPakPathOfName("logs:///zanth-0001.log", pak_path));
    EXPECT_FALSE(ZNFS_GetPakPathOfName("res://readme.txt", pak_path));
    EXPECT_TRUE(ZNFS_GetPakPathOfName("res://packages/extra/ui/ok.png", pak_path));
    EXPECT_STREQ(pak_path, "res://packages.pak");
    EXPECT_EQ(zn_pak_opener->map.count, 2);  // res://ui.pak and the absent res://UI.pak
}

TEST_F(Vfs, PakEntrySeekTellAndEnd) {
    WritePakFile("d.pak", {{"first", "xx"}, {"digits", "0123456789"}, {"last", "yy"}});
    znFileHandle* h = ZN_OpenFile("res://d/digits", "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->size, 10);
    char buf[16] = {};
    EXPECT_EQ(ZN_ReadFile(buf, 3, h), 3);
    EXPECT_TRUE(ZN_FSeek(h, 2, 1));
    EXPECT_EQ(ZN_TellFile(h), 5);
    EXPECT_TRUE(ZN_FSeek(h, 0, 2));
    EXPECT_EQ(ZN_TellFile(h), 10);
    EXPECT_TRUE(ZN_IsEndOfFile(h));
    EXPECT_TRUE(ZN_FSeek(h, -4, 2));
    EXPECT_EQ(ZN_ReadFile(buf, 2, h), 2);
    EXPECT_EQ(std::string(buf, 2), "67");
    EXPECT_FALSE(ZN_FSeek(h, -1000, 0));       // before the pak's start
    EXPECT_FALSE(ZN_FSeek(h, 0x7FFFFFFF, 0));  // past what a 32-bit seek can name
    EXPECT_TRUE(ZN_FSeek(h, 12, 0));           // outside the entry is allowed
    EXPECT_EQ(ZN_ReadFile(buf, 4, h), 0);      // but reads nothing there
    ZN_CloseFile(h);
}

TEST_F(Vfs, EntriesStayIndependentAndStopAtTheirEnd) {
    WritePakFile("p.pak", {{"a", "AAAA"}, {"b", "BBBB"}});
    znFileHandle* a = ZN_OpenFile("res://p/a", "r");
    znFileHandle* b = ZN_OpenFile("res://p/b", "r");
    ASSERT_TRUE(a && b);
    char buf[8] = {};
    EXPECT_EQ(ZN_ReadFile(buf, 2, a), 2);
    EXPECT_EQ(ZN_ReadFile(buf + 2, 2, b), 2);
    ResetPaks();  // entries hold handles of their own
    EXPECT_EQ(ZN_ReadFile(buf + 4, 8, a), 2);
    EXPECT_EQ(ZN_ReadFile(buf + 6, 2, b), 2);
    EXPECT_EQ(std::string(buf, 8), "AABBAABB");
    EXPECT_EQ(ZN_ReadByte(a), 0);  // never the next entry's bytes
    ZN_CloseFile(a);
    ZN_CloseFile(b);

    a = ZN_OpenFile("res://p/a", "r");
    char eight[8] = {};
    EXPECT_EQ(ZN_ReadFile(eight, 8, a), 4);
    EXPECT_EQ(std::string(eight, 4), "AAAA");
    EXPECT_EQ(ZN_ReadByte(a), 0);
    ZN_CloseFile(a);
    EXPECT_EQ(CountLinesContaining("Opening new pak 'res://p.pak'."), 2);  // read again after CloseAll
}

TEST_F(Vfs, DamagedPaksAreAbsent) {
    const PakEntries entries = {{"e.txt", "from pak"}, {"f.txt", "ffff"}};
    struct Case {
        const char* what;
        PakDamage damage;
        const char* reason;  // null: refused without a line; "": one line, any reason
    };
    const Case cases[] = {
        {"total size + 1", {.total_size_delta = 1}, "its header gives a size of "},
        {"bad magic", {.bad_magic = true}, "bad magic number"},
        {"entry count",
         {.set_entry_count = true, .entry_count = 0xFFFFFFFFu},
         "entry count too large for the file"},
        {"index offset", {.set_index_offset = true, .index_offset = 100000}, "index offset past the end"},
        {"index cut", {.cut_index = 6}, "index cut short"},
        {"entry past the end", {.entry = 1, .set_size = true, .size = 1000}, "entry past the end"},
        {"entry offset huge", {.entry = 0, .set_offset = true, .offset = 0xFFFFFFF0u}, "entry past the end"},
        {"unterminated name", {.unterminated_last_name = true}, ""},
    };
    WriteRes("k/e.txt", "plain");
    for (const Case& c : cases) {
        ResetPaks();
        WritePakFile("k.pak", entries, c.damage);
        int before = CountLinesContaining("rejected");
        EXPECT_EQ(ReadAll("res://k/e.txt"), "plain") << c.what;
        EXPECT_EQ(ReadAll("res://k/f.txt"), "<null>") << c.what;
        int lines = CountLinesContaining("rejected") - before;
        if (c.reason) {
            EXPECT_EQ(lines, 1) << c.what;
            std::string last;
            for (const std::string& line : Lines())
                if (line.find("rejected") != std::string::npos) last = line;
            EXPECT_NE(last.find(std::string("Pak 'res://k.pak' rejected: ") + c.reason), std::string::npos)
                << c.what << ": " << last;
        } else {
            EXPECT_EQ(lines, 0) << c.what;
        }
    }

    // A pak found absent stays absent for the run, even once the file is mended.
    ResetPaks();
    WritePakFile("k.pak", entries, {.total_size_delta = 1});
    EXPECT_EQ(ReadAll("res://k/e.txt"), "plain");
    WritePakFile("k.pak", entries);
    EXPECT_EQ(ReadAll("res://k/e.txt"), "plain");
}

TEST_F(Vfs, LongEntryNames) {
    std::string name511(511, 'n');
    WritePakFile("l.pak", {{name511, "xyz"}, {"after", "tail"}});
    // Too long for a virtual name of 511 characters, so looked up in the pak directly.
    znPak* pak = ZNFS_GetOrOpenPak(zn_pak_opener, "res://l.pak");
    ASSERT_NE(pak, nullptr);
    znPakEntry* entry = ZNFS_FindPakEntry(pak, std::string(510, 'N').c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, 3u);
    znFilePakFile* file = ZNFS_OpenPakEntry(pak, entry->name, "rb");
    ASSERT_NE(file, nullptr);
    char buf[8] = {};
    EXPECT_EQ(file->Read(buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "xyz");
    file->Close();
    EXPECT_EQ(ReadAll("res://l/after"), "tail");

    // 600 characters: the numbers come from name bytes and point past the file.
    WritePakFile("m.pak", {{std::string(600, 'n'), "xyz"}});
    EXPECT_EQ(ReadAll("res://m/x"), "<null>");
    EXPECT_EQ(CountLinesContaining("Pak 'res://m.pak' rejected: "), 1);
}
