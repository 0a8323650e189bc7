// The file stand-ins: per-user folder, executable name, folder creation, deletion, attributes and
// sorted enumeration.
#include "sys/win32/win32_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sys/win32/win32_file_testctl.h"
#include "tests/fs/fs_test_util.h"

using zntest::TempDir;

// An absolute XDG_DATA_HOME is used without its trailing slash, and the folder is created with
// permission bits 0700.
TEST(Win32File, AppDataFolderFollowsXdgThenHome) {
    TempDir tmp;
    zntest::EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
    char buf[512];

    setenv("XDG_DATA_HOME", (tmp.path + "/xdg/deep/").c_str(), 1);
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf), S_OK);
    EXPECT_EQ(std::string(buf), tmp.path + "/xdg/deep");
    struct stat st;
    ASSERT_EQ(stat(buf, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // An empty or relative XDG_DATA_HOME falls back to HOME/.local/share.
    for (const char* xdg_value : {"", "relative/dir"}) {
        setenv("XDG_DATA_HOME", xdg_value, 1);
        setenv("HOME", tmp.path.c_str(), 1);
        ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf), S_OK);
        EXPECT_EQ(std::string(buf), tmp.path + "/.local/share") << xdg_value;
    }

    // With no XDG_DATA_HOME, an empty or unset HOME gives ZN_HRESULT_PATH_NOT_FOUND. Very long
    // names give ZN_HRESULT_NAME_TOO_LONG, and a folder that would sit under a plain file gives
    // ZN_HRESULT_ACCESS_DENIED.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "", 1);
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf),
              ZN_HRESULT_PATH_NOT_FOUND);
    unsetenv("HOME");
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf),
              ZN_HRESULT_PATH_NOT_FOUND);

    setenv("XDG_DATA_HOME", (tmp.path + "/" + std::string(300, 'x')).c_str(), 1);
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf),
              ZN_HRESULT_NAME_TOO_LONG);

    zntest::WriteFile(tmp.path + "/plain", "x");
    setenv("XDG_DATA_HOME", (tmp.path + "/plain/sub").c_str(), 1);
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf),
              ZN_HRESULT_ACCESS_DENIED);
}

// The result is the length without the terminator. A buffer of exactly that length gets 0 rather
// than a cut name, and one byte more fits.
TEST(Win32File, ModuleFileNameNeverCut) {
    char buf[512];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof(buf));
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buf[0], '/');
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, n), 0u);  // no room for the terminator
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, n + 1), n);

    // The test control's name is returned while it is set, at 18 characters. Clearing it with null
    // brings back the real name.
    Win32Test_SetModuleFileName("/tmp/game/zanthrun");
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof(buf)), 18u);
    EXPECT_STREQ(buf, "/tmp/game/zanthrun");
    Win32Test_SetModuleFileName(nullptr);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof(buf)), n);
}

// CreateDirectoryA fails on an existing folder and when the parent is missing. Attributes report a
// regular file as normal, a fifo as a device, and a link as its target folder. DeleteFileA
// succeeds once, then fails, and refuses a folder, which stays.
TEST(Win32File, CreateDeleteAndAttributes) {
    TempDir tmp;
    std::string dir = tmp.path + "/d", file = tmp.path + "/f", fifo = tmp.path + "/p";
    EXPECT_EQ(GetFileAttributesA(dir.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(CreateDirectoryA(dir.c_str(), nullptr), TRUE);
    EXPECT_EQ(CreateDirectoryA(dir.c_str(), nullptr), FALSE);  // exists
    EXPECT_EQ(CreateDirectoryA((tmp.path + "/x/y").c_str(), nullptr), FALSE);
    EXPECT_EQ(GetFileAttributesA(dir.c_str()), FILE_ATTRIBUTE_DIRECTORY);

    zntest::WriteFile(file, "abc");
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(GetFileAttributesA(fifo.c_str()), FILE_ATTRIBUTE_DEVICE);
    ASSERT_EQ(symlink("d", (tmp.path + "/link").c_str()), 0);
    EXPECT_EQ(GetFileAttributesA((tmp.path + "/link").c_str()), FILE_ATTRIBUTE_DIRECTORY);

    EXPECT_EQ(DeleteFileA(file.c_str()), TRUE);
    EXPECT_EQ(DeleteFileA(file.c_str()), FALSE);
    EXPECT_EQ(DeleteFileA(dir.c_str()), FALSE);
    EXPECT_EQ(GetFileAttributesA(dir.c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

// "*.*" lists every entry, including "." and "..". A link is reported as its target: "tolink" is a
// directory with the same inode as "sub". The identity of "." matches stat of the folder, and a
// missing folder gives INVALID_HANDLE_VALUE.
TEST(Win32File, FindListsSortedWithLinksAsTargets) {
    TempDir tmp;
    for (const char* name : {"c.ogg", "a.ogg", "B.ogg"}) zntest::WriteFile(tmp.path + "/" + name, "x");
    ASSERT_EQ(mkdir((tmp.path + "/sub").c_str(), 0777), 0);
    ASSERT_EQ(symlink("sub", (tmp.path + "/tolink").c_str()), 0);
    ASSERT_EQ(symlink("missing", (tmp.path + "/broken").c_str()), 0);

    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((tmp.path + "/*.*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    std::vector<DWORD> attrs;
    ZNFileIdentity dot{}, sub{}, tolink{};
    do {
        names.push_back(data.cFileName);
        attrs.push_back(data.dwFileAttributes);
        if (names.back() == ".") dot = data.identity;
        if (names.back() == "sub") sub = data.identity;
        if (names.back() == "tolink") tolink = data.identity;
    } while (FindNextFileA(find, &data));
    EXPECT_EQ(FindClose(find), TRUE);

    // The order is by byte value, and "broken", whose target is missing, is not listed.
    std::vector<std::string> want = {".", "..", "B.ogg", "a.ogg", "c.ogg", "sub", "tolink"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(attrs[5], FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(attrs[6], FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(attrs[2], FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(sub.inode, tolink.inode);
    struct stat st;
    ASSERT_EQ(stat(tmp.path.c_str(), &st), 0);
    EXPECT_EQ(dot.inode, (uint64_t)st.st_ino);
    EXPECT_EQ(dot.device, (uint64_t)st.st_dev);

    EXPECT_EQ(FindFirstFileA((tmp.path + "/missing/*.*").c_str(), &data), INVALID_HANDLE_VALUE);
}
