// Whole-file replacement and the temporaries of processes killed in the middle of one: a save
// removes those of processes that have ended from its folder, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fs/fs_replace.h"
#include "sys/win32/win32_file_testctl.h"
#include "tests/fixtures/file_limit.h"
#include "tests/fs/fs_test_util.h"

namespace {

using zntest::ListFolder;
using zntest::TempDir;

// A pid that no process has any more: a child that has ended and been waited for.
pid_t EndedPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// The file's times set back by `seconds`, without following a link.
void Age(const std::string& path, int seconds) {
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    const timespec times[2] = {{st.st_atime - seconds, 0}, {st.st_mtime - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string Temporary(pid_t pid, const std::string& number, const std::string& ending = ".tmp") {
    return ".zn-" + std::to_string(pid) + "-" + number + ending;
}

TEST(Replace, SweepsTemporariesOfEndedProcessesOnly) {
    TempDir tmp;
    const std::string folder = tmp.path + "/saves";
    const std::string target = folder + "/slot.dat";
    zntest::MakeDirs(folder);
    zntest::WriteFile(target, "old");

    // A real leftover: a process killed while its new file had a name.
    Win32Test_UseNamedReplacements(true);
    const std::string big(100000, 'x');
    ASSERT_EQ(
        zntest::RunWithFileLimit(4096, zntest::CutSave::kKilled,
                                 [&] { return ZNFS_ReplaceFile(target.c_str(), big.data(), big.size()); }),
        -1);
    Win32Test_UseNamedReplacements(false);
    std::vector<std::string> leftovers;
    for (const std::string& name : ListFolder(folder))
        if (name != "slot.dat") leftovers.push_back(name);
    ASSERT_EQ(leftovers.size(), 1u);
    Age(folder + "/" + leftovers[0], 120);

    const pid_t ended = EndedPid();
    zntest::WriteFile(tmp.path + "/elsewhere", "not ours");
    const std::vector<std::string> kept = {
        Temporary(ended, "1"),      // ended, but changed within the last minute
        Temporary(getpid(), "7"),   // this process, which runs
        Temporary(getppid(), "0"),  // another process that runs
        Temporary(ended, "2"),      // a link: never followed nor removed
        Temporary(ended, "3"),      // a folder
        Temporary(ended, "x"),      // names that only look like ours
        Temporary(ended, "4", ".tmpx"), "zn-" + std::to_string(ended) + "-5.tmp",
    };
    for (const std::string& name : kept) {
        const std::string path = folder + "/" + name;
        if (name == Temporary(ended, "2"))
            ASSERT_EQ(symlink((tmp.path + "/elsewhere").c_str(), path.c_str()), 0);
        else if (name == Temporary(ended, "3"))
            zntest::MakeDirs(path);
        else
            zntest::WriteFile(path, "x");
        if (name != Temporary(ended, "1")) Age(path, 120);
    }
    const std::string removed = Temporary(ended, "0");
    zntest::WriteFile(folder + "/" + removed, "x");
    Age(folder + "/" + removed, 120);

    ASSERT_TRUE(ZNFS_ReplaceFile(target.c_str(), "new", 3));
    EXPECT_EQ(zntest::ReadFile(target), "new");
    std::vector<std::string> expected = kept;
    expected.push_back("slot.dat");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(folder), expected);
    EXPECT_EQ(zntest::ReadFile(tmp.path + "/elsewhere"), "not ours");
}

}  // namespace
