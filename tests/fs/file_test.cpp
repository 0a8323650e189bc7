// Files, handles and the opener chain: modes and names, reads at the end, routing through the
// openers, closing twice or closing strangers, the summary, folders and deletion.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fs/fs_file_testctl.h"
#include "fs/fs_replace.h"
#include "sys/win32/win32_file.h"
#include "sys/win32/win32_file_testctl.h"
#include "tests/fixtures/file_limit.h"
#include "tests/fixtures/recording_opener.h"
#include "tests/fs/vfs_fixture.h"

using namespace zntest;

namespace {

class VfsFiles : public Vfs {
   protected:
    void SetUp() override {
        Vfs::SetUp();
        WriteRes("a.txt", "0123456789");
        WriteFile(user + "/s.dat", "abcde");
        MakeDirs(res + "/ui");
    }
};

}  // namespace

TEST_F(VfsFiles, OpenTable) {
    znFileHandle* h = ZN_OpenFile("res://a.txt", "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->size, 10);
    EXPECT_STREQ(h->name, "res://a.txt");
    char buf[16];
    EXPECT_EQ(ZN_FRead(buf, 4, 3, h), 10);
    EXPECT_EQ(ZN_ReadByte(h), 0);
    EXPECT_TRUE(ZN_IsEndOfFile(h));
    EXPECT_EQ(ZN_ReadFile(buf, -1, h), 0);
    EXPECT_EQ(ZN_FRead(buf, 0x10000, 0x10000, h), 0);  // product above 2^31 - 1
    EXPECT_EQ(ZN_FRead(buf, -1, 4, h), 0);
    ZN_CloseFile(h);

    EXPECT_EQ(ZN_OpenFile("res://a.txt", "rw"), nullptr);
    EXPECT_TRUE(PopupContains("zn->OpenFile: Illegal mode 'rw' while opening file 'res://a.txt'"));
    EXPECT_EQ(ZN_OpenFile("ui/a b.png", "r"), nullptr);
    EXPECT_TRUE(PopupContains("zn->OpenFile: Illegal file name 'ui/a b.png'."));

    ResetPopups();
    EXPECT_EQ(ZN_OpenFile("a.txt", "w"), nullptr);  // relative names are read-only
    EXPECT_TRUE(Popups().empty());

    h = ZN_OpenFile("user://s.dat", "a");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZN_TellFile(h), 5);
    EXPECT_EQ(h->size, 5);
    ZN_CloseFile(h);

    // Folders are not files (fopen would open one on this platform).
    EXPECT_EQ(ZN_OpenFile("res://ui", "r"), nullptr);
    EXPECT_EQ(ZN_OpenFile("user://", "r"), nullptr);
    EXPECT_EQ(ZN_OpenFile("res://ui", "w"), nullptr);
    ASSERT_EQ(mkfifo((res + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(ZN_OpenFile("res://pipe", "r"), nullptr);  // would block
    EXPECT_EQ(ZN_OpenFile("res://missing.txt", "r"), nullptr);

    h = ZN_OpenFile("user://new.dat", "w");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZN_WriteFile("xyz", 3, h), 3);
    ZN_CloseFile(h);
    EXPECT_EQ(ReadAll("user://new.dat"), "xyz");
}

TEST_F(VfsFiles, SizesOf2GiBAreRefused) {
    ASSERT_EQ(truncate((res + "/a.txt").c_str(), 2147483647LL), 0);
    znFileHandle* h = ZN_OpenFile("res://a.txt", "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->size, 2147483647);
    ZN_CloseFile(h);

    ASSERT_EQ(truncate((res + "/a.txt").c_str(), 2147483648LL), 0);
    EXPECT_EQ(ZN_OpenFile("res://a.txt", "r"), nullptr);
    EXPECT_EQ(CountLinesContaining("File 'res://a.txt' is 2 GiB or larger; not opened."), 1);
}

// A browser or dialog program started while a file is open must not inherit its descriptor.
TEST_F(VfsFiles, OpenFilesAreCloseOnExec) {
    for (const char* mode : {"r", "w", "a"}) {
        SCOPED_TRACE(mode);
        znFileHandle* h = ZN_OpenFile("user://s.dat", mode);
        ASSERT_NE(h, nullptr);
        auto* file = dynamic_cast<znFilePosix*>(h->inner);
        ASSERT_NE(file, nullptr);
        int flags = fcntl(fileno(file->stream), F_GETFD);
        EXPECT_NE(flags, -1);
        EXPECT_TRUE(flags & FD_CLOEXEC);
        ZN_CloseFile(h);
    }
}

TEST_F(VfsFiles, RoutingThroughTheChain) {
    RecordingOpener* first = new RecordingOpener;
    zn_file_openers.InsertFirst(first);
    ZN_AddSearchPath("res://data/", false);
    ZN_AddSearchPath("res://", true);

    EXPECT_EQ(ZN_OpenFile("res://nothing.txt", "r"), nullptr);
    EXPECT_EQ(first->offers, (std::vector<std::pair<std::string, std::string>>{{"res://nothing.txt", "rb"}}));

    first->offers.clear();
    EXPECT_EQ(ZN_OpenFile("x.txt", "r"), nullptr);
    EXPECT_EQ(first->offers, (std::vector<std::pair<std::string, std::string>>{{"res://x.txt", "rb"},
                                                                               {"res://data/x.txt", "rb"}}));

    first->offers.clear();
    EXPECT_EQ(ZN_OpenFile("x.txt", "w"), nullptr);
    EXPECT_TRUE(first->offers.empty());

    first->uses_search_paths = false;
    EXPECT_EQ(ZN_OpenFile("x.txt", "r"), nullptr);
    EXPECT_TRUE(first->offers.empty());

    // The third opener of the registered chain gets a name the first two refuse.
    RecordingOpener* third = new RecordingOpener;
    znFileOpener* http = zn_file_openers.data[3];
    zn_file_openers.data[3] = third;
    EXPECT_EQ(ZN_OpenFile("http://h/a.png", "r"), nullptr);
    EXPECT_EQ(third->offers, (std::vector<std::pair<std::string, std::string>>{{"http://h/a.png", "rb"}}));
    zn_file_openers.data[3] = http;
    zn_file_openers.RemoveFirst();
    delete first;
    delete third;
}

TEST_F(VfsFiles, ClosingTwiceOrStrangersNeverTouchesTheHandle) {
    zn_file_openers.InsertFirst(new RecordingOpener);
    const char* too_many = "CloseFile closing too many file handles (count 0) after file '(unknown)'";

    znFileHandle* h = ZN_OpenFile("res://fake.txt", "r");
    ASSERT_NE(h, nullptr);
    ZN_CloseFile(h);
    ZN_CloseFile(h);  // freed already: under ASan any read of it would be reported
    EXPECT_EQ(g_inner_closes, 1);
    EXPECT_TRUE(PopupContains(too_many));

    ResetPopups();
    znFileHandle* other = ZN_OpenFile("res://a.txt", "r");
    h = ZN_OpenFile("res://fake.txt", "r");
    ZN_CloseFile(h);
    ZN_CloseFile(h);
    EXPECT_EQ(g_inner_closes, 2);
    EXPECT_TRUE(PopupContains("CloseFile closing too many file handles (count 1) after file '(unknown)'"));
    EXPECT_EQ(zn_core.open_file_count, 1);
    ZN_CloseFile(other);

    ResetPopups();
    znFileHandle stranger{"res://stranger", 3, nullptr};
    ZN_CloseFile(&stranger);
    EXPECT_TRUE(PopupContains(too_many));
    ResetPopups();
    ZN_CloseFile(nullptr);
    EXPECT_TRUE(PopupContains(too_many));
    EXPECT_EQ(zn_core.open_file_count, 0);

    znFileOpener* recorder = zn_file_openers.data[0];
    zn_file_openers.RemoveFirst();
    delete recorder;
}

// A stale pointer closed again never reaches the handle opened after it, even when the memory
// of the closed record would have been handed out again at once.
TEST_F(VfsFiles, StaleHandleClosedAgainLeavesTheLiveOne) {
    for (int between : {1, 63}) {
        SCOPED_TRACE(between);
        ResetPopups();
        znFileHandle* stale = ZN_OpenFile("res://a.txt", "r");
        ASSERT_NE(stale, nullptr);
        ZN_CloseFile(stale);
        std::vector<znFileHandle*> seen{stale};
        for (int i = 0; i < between - 1; i++) {
            znFileHandle* h = ZN_OpenFile("res://a.txt", "r");
            seen.push_back(h);
            ZN_CloseFile(h);
        }
        znFileHandle* live = ZN_OpenFile("user://s.dat", "r");
        ASSERT_NE(live, nullptr);
        for (znFileHandle* h : seen) EXPECT_NE(live, h);
        ZN_CloseFile(stale);
        EXPECT_TRUE(
            PopupContains("CloseFile closing too many file handles (count 1) after file '(unknown)'"));
        EXPECT_EQ(zn_core.open_file_count, 1);
        char buffer[8] = {};
        EXPECT_EQ(ZN_ReadFile(buffer, 5, live), 5);
        EXPECT_STREQ(buffer, "abcde");
        ZN_CloseFile(live);
    }
}

// Every entry that takes a name refuses one that would climb out of its root, and touches
// nothing where the climb would land.
TEST_F(VfsFiles, NamesThatClimbOutOfTheirRootAreRefused) {
    const std::string dev = tmp.path + "/xdg/Dev";  // the user folder's parent
    WriteFile(dev + "/victim.txt", "keep");
    WriteFile(tmp.path + "/secret.txt", "outside");
    MakeDirs(user + "/a");
    ZN_AddSearchPath("res://", true);
    struct Case {
        const char* call;
        std::function<bool()> run;  // true when the entry did what the name asked
    } cases[] = {
        {"DeleteFile user://../victim.txt", [] { return ZN_DeleteFile("user://../victim.txt"); }},
        {"DeleteFile user://a/../../victim.txt", [] { return ZN_DeleteFile("user://a/../../victim.txt"); }},
        {"DeleteFile backslashes", [] { return ZN_DeleteFile("user://a\\..\\..\\victim.txt"); }},
        {"CreateDirectory user://../made", [] { return ZN_CreateDirectory("user://../made"); }},
        {"CreateDirectory user://a/../../made", [] { return ZN_CreateDirectory("user://a/../../made"); }},
        {"AddSearchPath res://..",
         [] {
             ZN_AddSearchPath("res://..", true);
             return ReadAll("secret.txt") != "<null>";
         }},
        {"AddSearchPath res://a\\..\\..",
         [] {
             ZN_AddSearchPath("res://a\\..\\..", true);
             return ReadAll("secret.txt") != "<null>";
         }},
        {"FindFiles ..",
         [] {
             znFileList list{};
             bool found = ZN_FindFiles(&list, "..", "*.txt", false);
             ZN_FreeFileList(&list);
             return found;
         }},
        {"FindFiles /",
         [] {
             znFileList list{};
             bool found = ZN_FindFiles(&list, "/tmp", "*.txt", false);
             ZN_FreeFileList(&list);
             return found;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(ReadFile(dev + "/victim.txt").value_or("<gone>"), "keep");
        EXPECT_FALSE(Exists(dev + "/made"));
        EXPECT_EQ(ZN_GetSearchPathCount(), 1);
        EXPECT_STREQ(ZN_GetSearchPath(0), "res://");
    }
    // The normalisation of search paths stays for the names the check allows.
    ZN_AddSearchPath("res://packages\\extra", false);
    EXPECT_STREQ(ZN_GetSearchPath(1), "res://packages/extra/");
}

// A write the system does not take is never reported as a success: WriteFile answers what was
// taken, and CloseFile reports the loss with the log line and the developer popup.
TEST_F(VfsFiles, FailedWritesAreReported) {
    const std::string line = "Unable to write file 'user://save.dat' (No space left on device).";
    struct Case {
        const char* where;
        bool in_write;
    } cases[] = {{"write", true}, {"close", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ResetPopups();
        int lines_before = CountLinesContaining(line);
        znFileHandle* h = ZN_OpenFile("user://save.dat", "w");
        ASSERT_NE(h, nullptr);
        if (c.in_write)
            FsFileTest_FailNextWrite(ENOSPC);
        else
            FsFileTest_FailNextClose(ENOSPC);
        EXPECT_EQ(ZN_WriteFile("12345678", 8, h), c.in_write ? 0 : 8);
        ZN_CloseFile(h);
        EXPECT_EQ(CountLinesContaining(line), lines_before + 1);
        EXPECT_TRUE(PopupContains(line));
    }
    FsFileTest_Reset();

    // A write that succeeds says nothing.
    ResetPopups();
    znFileHandle* h = ZN_OpenFile("user://save.dat", "w");
    EXPECT_EQ(ZN_WriteFile("12345678", 8, h), 8);
    ZN_CloseFile(h);
    EXPECT_FALSE(PopupContains("Unable to write file"));
    EXPECT_EQ(ReadFile(user + "/save.dat").value_or(""), "12345678");
}

// Whole-file replacement: the new content takes the target's place only once complete; a
// failure at any step leaves the old file and nothing beside it, with unnamed files and with
// named temporaries alike. The file's permission bits and a link to it are kept.
TEST_F(VfsFiles, ReplacingAFileIsAllOrNothing) {
    const std::string folder = user + "/saves";
    const std::string path = folder + "/slot.dat";
    MakeDirs(folder);
    const std::vector<std::string> only_the_file{"slot.dat"};
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed file");
        Win32Test_UseNamedReplacements(named);
        WriteFile(path, "old");
        chmod(path.c_str(), 0640);
        EXPECT_TRUE(ZNFS_ReplaceFile(path.c_str(), "new content", 11));
        EXPECT_EQ(ReadFile(path), "new content");
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(ListFolder(folder), only_the_file);

        FsFileTest_FailNextWrite(ENOSPC);
        EXPECT_FALSE(ZNFS_ReplaceFile(path.c_str(), "lost", 4));
        EXPECT_EQ(errno, ENOSPC);
        FsFileTest_FailNextClose(EIO);
        EXPECT_FALSE(ZNFS_ReplaceFile(path.c_str(), "lost", 4));
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(ReadFile(path), "new content");
        EXPECT_EQ(ListFolder(folder), only_the_file);
    }
    // Killed half-way: an unnamed file goes with the process.
    Win32Test_UseNamedReplacements(false);
    const std::string big(100000, 'x');
    EXPECT_EQ(RunWithFileLimit(4096, CutSave::kKilled,
                               [&] { return ZNFS_ReplaceFile(path.c_str(), big.data(), big.size()); }),
              -1);
    EXPECT_EQ(ReadFile(path), "new content");
    EXPECT_EQ(ListFolder(folder), only_the_file);

    // Through a link the file it leads to is replaced, and the link stays.
    ASSERT_EQ(symlink("slot.dat", (folder + "/link.dat").c_str()), 0);
    EXPECT_TRUE(ZNFS_ReplaceFile((folder + "/link.dat").c_str(), "through", 7));
    EXPECT_EQ(ReadFile(path), "through");
    struct stat link {};
    ASSERT_EQ(lstat((folder + "/link.dat").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));

    // Neither a folder nor a name in a missing folder is replaced.
    EXPECT_FALSE(ZNFS_ReplaceFile(folder.c_str(), "x", 1));
    EXPECT_FALSE(ZNFS_ReplaceFile((folder + "/none/x.dat").c_str(), "x", 1));
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"link.dat", "slot.dat"}));
}

TEST_F(VfsFiles, SummaryListsOpenFiles) {
    znFileHandle* h = ZN_OpenFile("res://a.txt", "r");
    zn_console.PrintSummary();
    EXPECT_EQ(CountLinesContaining("1 files left open.."), 1);
    EXPECT_EQ(CountLinesContaining("The following files left open:"), 1);
    EXPECT_EQ(CountLinesContaining("File 'res://a.txt' left open."), 1);
    ZN_CloseFile(h);
}

TEST_F(VfsFiles, CreateDirectoryAndDeleteFile) {
    EXPECT_TRUE(ZN_CreateDirectory("user://a/b/c"));
    for (const char* sub : {"/a", "/a/b", "/a/b/c"})
        EXPECT_EQ(GetFileAttributesA((user + sub).c_str()), FILE_ATTRIBUTE_DIRECTORY) << sub;
    EXPECT_TRUE(ZN_CreateDirectory("user://a/b/c"));
    EXPECT_FALSE(ZN_CreateDirectory("a/b"));
    EXPECT_FALSE(ZN_CreateDirectory(nullptr));
    EXPECT_FALSE(ZNFS_CreateDirectoryPath(nullptr));
    EXPECT_FALSE(ZNFS_CreateDirectoryPath((user + "2/x").c_str()));  // a sibling of the user folder
    EXPECT_FALSE(Exists(user + "2"));

    int refused_before = CountLinesContaining("Path too long, refused:");
    std::string deep = "user://p/" + std::string(300, 'q');
    EXPECT_FALSE(ZN_CreateDirectory(deep.c_str()));
    EXPECT_EQ(CountLinesContaining("Path too long, refused:"), refused_before + 1);
    EXPECT_FALSE(Exists(user + "/p"));

    EXPECT_TRUE(ZN_DeleteFile("user://s.dat"));
    EXPECT_FALSE(Exists(user + "/s.dat"));
    EXPECT_FALSE(ZN_DeleteFile("user://s.dat"));
    EXPECT_FALSE(ZN_DeleteFile("user://a"));
    EXPECT_TRUE(Exists(user + "/a"));
    EXPECT_FALSE(ZN_DeleteFile("s.dat"));
}

TEST_F(VfsFiles, HandleRecordsStayOutOfTheList) {
    znFileHandle* record = ZNFS_OpenHandleRecord("res://a.txt", "rb");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, 10);
    EXPECT_EQ(zn_core.open_file_count, 0);
    ZNFS_CloseHandleRecord(record);
    EXPECT_EQ(ZNFS_OpenHandleRecord(nullptr, "rb"), nullptr);

    znFileHandle empty{"res://x", 0, nullptr};  // not freed: it has no inner file
    ZNFS_CloseHandleRecord(&empty);
    EXPECT_TRUE(PopupContains("CloseFile: inner file should always exist!"));
}
