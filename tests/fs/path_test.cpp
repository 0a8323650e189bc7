// Virtual paths and roots: the name check, resolution both ways, the cleaning helpers,
// GetPath/GetPathEx, and the base and root folders.
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/fs/vfs_fixture.h"

using namespace zntest;

namespace {

// Turns a heap string from ZNFS_ResolvePath or ToRootPath into a std::string and frees it, so each
// table row can compare in one expression. A null result becomes "<null>", which is why the tables
// spell failures that way.
std::string Str(char* heap) {
    std::string s = heap ? heap : "<null>";
    free(heap);
    return s;
}

}  // namespace

// Three groups of checks run here: IsValidPath's accept and reject rules, resolution from root
// names to native folders and back, and the cleaning helpers StripDotDot, NormalizePath and
// DirectoryOfPath.
TEST_F(Vfs, PathTable) {
    struct ValidCase {
        const char* path;
        bool valid;
    };
    const ValidCase valid_cases[] = {
        {"ui/a_b-c.d.png", true},
        {"res://", true},
        {"user://save@2.dat", true},
        {"/ui/a.png", false},
        {"ui/../a.png", false},
        {"ui/a b.png", false},
        {"ui\\a.png", false},
        {"foo://a.png", false},
        {"res:a.png", false},
        {"res://a://b", false},
        {nullptr, false},
        {"ui/\xc3\xa9.png", false},
        // Everything between the root and the first "://" is checked too.
        {"logs::\\//ogs::///", false},
        {"res:x://y", false},
        {"user:\\..\\://z", false},
    };
    // A failing row prints its own path. A null path prints as "(null)", because streaming a null
    // char pointer is undefined.
    for (const ValidCase& c : valid_cases)
        EXPECT_EQ(IsValidPath(c.path), c.valid) << (c.path ? c.path : "(null)");

    struct ResolveCase {
        const char* path;
        std::string native;
    };
    const ResolveCase resolve_cases[] = {
        {"res://a/b.png", res + "/a/b.png"},
        {"user://", user + "/"},
        {"logs://x.log", user + "/logs/x.log"},
        {"cache://c", user + "/cache/c"},
        {"http://h/a.png", "http/h/a.png"},
        {"res:/a", "<null>"},
        {"resx://a", "<null>"},
        {"abcdefghijklmnopq://a", "<null>"},
        {"ui/a.png", "<null>"},
        {nullptr, "<null>"},
    };
    for (const ResolveCase& c : resolve_cases)
        EXPECT_EQ(Str(ZNFS_ResolvePath(c.path)), c.native) << (c.path ? c.path : "(null)");

    // A composition longer than 511 characters is refused, never cut into another name.
    std::string long_name = "res://" + std::string(600 - res.size(), 'a');
    // The name holds 600 - res.size() letters. Its native form, res + "/" + letters, is therefore
    // 601 characters whatever the temporary folder's length. That is past 511, so the resolver
    // returns null and logs exactly one refusal.
    EXPECT_EQ(Str(ZNFS_ResolvePath(long_name.c_str())), "<null>");
    EXPECT_EQ(CountLinesContaining("Path too long, refused: '"), 1);

    EXPECT_EQ(Str(ToRootPath((user + "/logs/x").c_str())), "user://logs/x");
    EXPECT_EQ(Str(ToRootPath((res + "/a/b").c_str())), "res://a/b");
    EXPECT_EQ(Str(ToRootPath((user + "2/x").c_str())), "<null>");
    EXPECT_EQ(Str(ToRootPath("/elsewhere/x")), "<null>");

    struct StripCase {
        const char* in;
        const char* out;
    };
    // The expected results mark StripDotDot's edges. Backslashes become slashes and each ".."
    // drops the component before it. The slash in front of the ".." stays, so "x/../y" gives "/y",
    // and "/..x" gives "x".
    for (const StripCase& c : {StripCase{"a\\b\\..\\c", "a/c"}, StripCase{"x/../y", "/y"},
                               StripCase{"C:/game/bin/../data", "C:/game/data"}, StripCase{"/..x", "x"}}) {
        // Every input here is well under 64 characters.
        char buf[64];
        StripDotDot(buf, c.in);
        EXPECT_STREQ(buf, c.out) << c.in;
    }

    // NormalizePath also removes the slash with the component. "a/../b/ca/../d" gives "b/d", which
    // shows that ".." cancels the whole component "ca". A single "." is left alone, and a path
    // that cancels fully gives the empty string.
    for (const StripCase& c :
         {StripCase{"a/b/../../c", "c"}, StripCase{"a/../b/ca/../d", "b/d"},
          StripCase{"fonts/src/../big.xml", "fonts/big.xml"}, StripCase{"a/./b", "a/./b"},
          StripCase{"a/../", ""}, StripCase{"ab/../", ""}}) {
        znString out;
        EXPECT_STREQ(NormalizePath(out, c.in).text, c.out) << c.in;
    }
    // The last component and its slash are dropped. A bare name has an empty directory.
    for (const StripCase& c : {StripCase{"fonts/big.xml", "fonts"}, StripCase{"big.xml", ""}}) {
        znString out;
        EXPECT_STREQ(DirectoryOfPath(out, c.in).text, c.out) << c.in;
    }
}

TEST_F(Vfs, GetPathExPrefixesAndCuts) {
    char buf[64];
    EXPECT_STREQ(ZN_GetPathEx(buf, 8, 1, "%s", "abcdef"), "res://a");
    EXPECT_STREQ(ZN_GetPathEx(buf, sizeof buf, 7, "x%d", 1), "x1");
    EXPECT_STREQ(ZN_GetPathEx(buf, sizeof buf, -1, "x"), "x");
    EXPECT_STREQ(ZN_GetPathEx(buf, sizeof buf, 0, "save%d.dat", 3), "user://save3.dat");

    // Size 0 writes nothing: neither the buffer nor the byte before it.
    char guarded[3] = {'G', 'B', 'B'};
    // guarded[0] is the byte before the buffer. With size 0 or a negative size, the buffer is
    // still returned but no terminator is written anywhere, so all three bytes stay as they were.
    // A null buffer gives null.
    EXPECT_EQ(ZN_GetPathEx(guarded + 1, 0, 1, "abc"), guarded + 1);
    EXPECT_EQ(ZN_GetPathEx(guarded + 1, -5, 1, "abc"), guarded + 1);
    EXPECT_EQ(std::string(guarded, 3), "GBB");
    EXPECT_EQ(ZN_GetPathEx(nullptr, 8, 1, "abc"), nullptr);
}

TEST_F(Vfs, GetPathRotatesAndWarnsOffMainThread) {
    const char* first = ZN_GetPath(1, "a%d", 0);
    EXPECT_STREQ(first, "res://a0");
    for (int i = 1; i < 16; i++) EXPECT_NE(ZN_GetPath(0, "x"), first);
    EXPECT_EQ(ZN_GetPath(3, "y"), first);
    EXPECT_STREQ(first, "cache://y");
    EXPECT_FALSE(PopupContains("Unsafe call"));

    // Only this call, made from a spawned thread, raises the popup; the main-thread calls above
    // raised none.
    std::thread([] { ZN_GetPath(0, "t"); }).join();
    EXPECT_TRUE(
        PopupContains("Unsafe call to ZANTH interface method GetPath. Only main thread can call the method. "
                      "Use GetPathEx instead."));
}

// Base folders: each case starts from fresh environment values and recomputes the roots.
TEST_F(Vfs, BaseFolders) {
    // Rereads the environment and recomputes the roots, in the same order as the fixture's setup.
    auto roots = [&] {
        ZNFS_InitBaseFolders();
        SetupRootFolders();
        return std::string(zn_core.user_root);
    };
    // An absolute XDG_DATA_HOME gives a user root of XDG_DATA_HOME/Dev/Game, taken from the
    // developer and title folders. The resource root stays on the game folder, and logs sits under
    // the user root.
    setenv("XDG_DATA_HOME", (tmp.path + "/x2").c_str(), 1);
    EXPECT_EQ(roots(), tmp.path + "/x2/Dev/Game");
    EXPECT_EQ(std::string(zn_core.resource_root), res);
    EXPECT_EQ(std::string(zn_core.logs_root), tmp.path + "/x2/Dev/Game/logs");

    // An empty or relative XDG_DATA_HOME counts the same as an unset one, so HOME/.local/share is
    // used. With no HOME either, the user root falls back to the program folder.
    setenv("HOME", (tmp.path + "/home").c_str(), 1);
    for (const char* value : {"", "relative"}) {
        setenv("XDG_DATA_HOME", value, 1);
        EXPECT_EQ(roots(), tmp.path + "/home/.local/share/Dev/Game") << value;
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(roots(), tmp.path + "/home/.local/share/Dev/Game");
    unsetenv("HOME");
    EXPECT_EQ(roots(), res + "/Dev/Game");  // the program folder

    // A root longer than 259 characters stays unset, and so its paths resolve to nothing.
    std::string deep = tmp.path + "/" + std::string(240, 'd');
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    EXPECT_EQ(roots(), "");
    EXPECT_EQ(std::string(zn_core.logs_root), "");
    EXPECT_EQ(Str(ZNFS_ResolvePath("user://a")), "<null>");
    EXPECT_EQ(Str(ZNFS_ResolvePath("logs://a")), "<null>");
}

TEST(VfsRoots, OnlyHttpResolvesBeforeSetup) {
    ZNI_ResetCoreState();
    for (const char* path : {"res://a", "user://a", "logs://a", "cache://a"})
        EXPECT_EQ(ZNFS_ResolvePath(path), nullptr) << path;
    char* http = ZNFS_ResolvePath("http://h/a");
    EXPECT_STREQ(http, "http/h/a");
    free(http);
    EXPECT_EQ(ToRootPath("/x/y"), nullptr);
}
