// Search paths and file lists: the list itself, FindFiles over paks and sorted folders, link
// loops, patterns, and finding or probing a name under the search paths.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/fs/vfs_fixture.h"

using namespace zntest;

namespace {

// Reads the list by index in priority order, so the whole list can be compared at once.
std::vector<std::string> SearchPaths() {
    std::vector<std::string> out;
    for (int i = 0; i < ZN_GetSearchPathCount(); i++) out.emplace_back(ZN_GetSearchPath(i));
    return out;
}

// Copies the names out before ZN_FreeFileList releases them. The zero-initialised list and the
// optional result pointer let callers check both the names and the returned flag.
std::vector<std::string> Find(const char* path, const char* pattern, bool recurse, bool* result = nullptr) {
    znFileList list{};
    bool ok = ZN_FindFiles(&list, path, pattern, recurse);
    if (result) *result = ok;
    std::vector<std::string> out;
    for (int i = 0; i < list.count; i++) out.emplace_back(list.items[i]);
    ZN_FreeFileList(&list);
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST_F(Vfs, SearchPathList) {
    ZN_AddSearchPath("res://packages\\extra", false);
    EXPECT_EQ(SearchPaths(), Names{"res://packages/extra/"});
    ZN_AddSearchPath("res://", false);
    ZN_AddSearchPath("res://packages/extra/", true);
    EXPECT_EQ(SearchPaths(), (Names{"res://packages/extra/", "res://"}));
    EXPECT_EQ(CountLinesContaining("Duplicate search path, removing the old one: 'res://packages/extra/'"),
              1);
    EXPECT_EQ(CountLinesContaining("Search path priority #2: 'res://'."), 2);

    ZN_AddSearchPath("user://x/", false);
    EXPECT_TRUE(PopupContains("zn->AddSearchPath ('user://x/'): path name needs to start with res://."));
    std::string too_long = "res://" + std::string(505, 'l');  // 511 characters: no room for the '/'
    ZN_AddSearchPath(too_long.c_str(), false);
    EXPECT_EQ(CountLinesContaining("Path too long, refused: 'res://lll"), 1);
    ZN_RemoveSearchPath("res://not/listed");
    ZN_RemoveSearchPath(too_long.c_str());
    EXPECT_EQ(SearchPaths(), (Names{"res://packages/extra/", "res://"}));

    ZN_RemoveSearchPath("res://packages\\extra");
    EXPECT_EQ(SearchPaths(), Names{"res://"});
    EXPECT_EQ(ZN_GetSearchPath(-1), nullptr);
    EXPECT_EQ(ZN_GetSearchPath(ZN_GetSearchPathCount()), nullptr);
}

// data.pak's entries are listed before the folder files. A non-recursive list skips sub-folders.
// "sfxmore.ogg" is left out because "sfx" must be a whole folder. A recursive list skips ".hidden"
// and keeps sfx/sub/c.ogg twice, once from the pak and once from the folder. "*.*" also takes
// notes.txt.
TEST_F(Vfs, FindFilesOverPaksAndFolders) {
    WritePakFile("data.pak", {{"sfx/a.ogg", "a"}, {"sfx/sub/c.ogg", "c"}, {"sfxmore.ogg", "m"}});
    WriteRes("data/sfx/b.ogg", "b");
    WriteRes("data/sfx/sub/c.ogg", "c");
    WriteRes("data/sfx/.hidden/h.ogg", "h");
    WriteRes("data/sfx/notes.txt", "t");
    ZN_AddSearchPath("res://data/", false);
    ZN_AddSearchPath("res://", true);

    bool ok = false;
    EXPECT_EQ(Find("sfx", "*.ogg", false, &ok), (Names{"sfx/a.ogg", "sfx/b.ogg"}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Find("sfx/", "*.ogg", true),
              (Names{"sfx/a.ogg", "sfx/sub/c.ogg", "sfx/b.ogg", "sfx/sub/c.ogg"}));
    EXPECT_EQ(Find("sfx", "*.*", false), (Names{"sfx/a.ogg", "sfx/b.ogg", "sfx/notes.txt"}));

    EXPECT_EQ(Find("res://sfx", "*.ogg", false, &ok), Names{});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(PopupContains("FindFiles with prefixes is not implemented yet."));
    EXPECT_EQ(Find("user://sfx", "*.ogg", false, &ok), Names{});
    EXPECT_TRUE(PopupContains("'user://' not permitted. Returning 0 files."));
    EXPECT_EQ(Find("sfx", "a*.ogg", false, &ok), Names{});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(PopupContains("FindFiles wildcard 'a*.ogg' is not implemented yet for file paks."));
    EXPECT_EQ(Find("nothing", "*.ogg", false, &ok), Names{});
    EXPECT_FALSE(ok);

    // A search path below a pak's folder lists the entries it opens: those of its sub-folder.
    WritePakFile("packages.pak", {{"extra/sfx/x.ogg", "x"}, {"sfx/y.ogg", "y"}});
    ZN_AddSearchPath("res://packages/extra/", false);
    EXPECT_EQ(Find("sfx", "*.ogg", false), (Names{"sfx/a.ogg", "sfx/b.ogg", "sfx/x.ogg"}));
    EXPECT_EQ(ReadAll("sfx/x.ogg"), "x");
}

// Listings sort by byte value, so "B.ogg" comes before "a.ogg". The "loop" link points to the
// parent folder and "self" to the folder itself.
TEST_F(Vfs, FolderListingsAreSortedAndLinksNeverLoop) {
    for (const char* name : {"c.ogg", "a.ogg", "B.ogg"}) WriteRes(std::string("sfx/") + name, "x");
    WriteRes("sfx/deep/d.ogg", "d");
    ASSERT_EQ(symlink("..", (res + "/sfx/loop").c_str()), 0);
    ASSERT_EQ(symlink(".", (res + "/sfx/self").c_str()), 0);
    ZN_AddSearchPath("res://", false);
    EXPECT_EQ(Find("sfx", "*.ogg", false), (Names{"sfx/B.ogg", "sfx/a.ogg", "sfx/c.ogg"}));
    // Each real folder is entered once: sfx, sfx/deep, and through "loop" the game folder,
    // whose own "sfx" was entered already.
    EXPECT_EQ(Find("sfx", "*.ogg", true), (Names{"sfx/B.ogg", "sfx/a.ogg", "sfx/c.ogg", "sfx/deep/d.ogg"}));
}

// "*.ogg" needs at least one character before ".ogg" and is case-sensitive. "*.*" matches a name
// with no dot. Text before "*" never matches, even "a.ogg" against "a*.ogg". A null on either side
// gives false.
TEST(VfsPatterns, MatchesPattern) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.ogg", "a.ogg", true},  {"*.ogg", ".ogg", false},  {"*.ogg", "A.OGG", false},
        {"*.*", "anything", true}, {"*", "x", true},          {"a*.ogg", "a.ogg", false},
        {nullptr, "a", false},     {"*.ogg", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.match) << (c.pattern ? c.pattern : "(null)");

    // With a count of 0, the items pointer is left as it was. A null list pointer is accepted.
    char* untouched = (char*)"sentinel";
    znFileList empty{&untouched, 0};
    ZN_FreeFileList(&empty);
    EXPECT_EQ(empty.items, &untouched);
    ZN_FreeFileList(nullptr);
}

TEST_F(Vfs, FindInSearchPaths) {
    WritePakFile("data.pak", {{"only.txt", "in pak"}});
    MakeDirs(res + "/data");
    MakeDirs(res + "/fonts");
    WriteRes("fonts/keep.fnt", "original bytes");
    ZN_AddSearchPath("res://missing/", false);
    ZN_AddSearchPath("res://data/", false);
    ZN_AddSearchPath("res://fonts/", false);

    const char* found = ZNFS_FindInSearchPaths("only.txt", false);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "res://data/only.txt");
    EXPECT_EQ(ZNFS_FindInSearchPaths("new.fnt", false), nullptr);

    found = ZNFS_FindInSearchPaths("new.fnt", true);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "res://data/new.fnt");  // res://missing/ has no folder
    EXPECT_FALSE(Exists(res + "/data/new.fnt"));

    // An existing file that cannot be read (here: too large) is never opened for writing, cut
    // or removed by the probe; that search path is passed over.
    ZN_RemoveSearchPath("res://data/");
    ASSERT_EQ(truncate((res + "/fonts/keep.fnt").c_str(), 2147483648LL), 0);
    EXPECT_EQ(ZNFS_FindInSearchPaths("keep.fnt", true), nullptr);
    struct stat st;
    ASSERT_EQ(stat((res + "/fonts/keep.fnt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 2147483648LL);
    FILE* f = fopen((res + "/fonts/keep.fnt").c_str(), "rb");
    char head[14] = {};
    ASSERT_EQ(fread(head, 1, sizeof head, f), sizeof head);
    fclose(f);
    EXPECT_EQ(std::string(head, sizeof head), "original bytes");
}
