// zanthrun with the test program's file verbs: a save under user://, a relative name found only
// in res://data.pak, and a listing from the pak and the folder, all through the engine table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/fixtures/pak_writer.h"
#include "tests/fs/fs_test_util.h"

using namespace zntest;

TEST(VfsIntegration, TestProgramSavesReadsAndLists)
{
    TempDir tmp;
    std::string game = tmp.path + "/game";
    MakeDirs(game);
    std::filesystem::copy_file(ZN_ZANTHRUN, game + "/zanthrun");
    std::filesystem::permissions(game + "/zanthrun", std::filesystem::perms::owner_all);
    std::filesystem::copy_file(ZN_PROGRAM_GOOD, game + "/prog.so");
    WriteFile(game + "/data.pak", WritePak({{"only.txt", "pak only"}, {"sfx/a.ogg", "a"}}));
    WriteFile(game + "/data/sfx/b.ogg", "b");
    std::string trace = tmp.path + "/trace.txt";

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("XDG_DATA_HOME", (tmp.path + "/xdg").c_str(), 1);
        setenv("ZN_TEST_TRACE", trace.c_str(), 1);
        setenv("ZN_TEST_SCRIPT", "files=1;quit_at=1", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (chdir(tmp.path.c_str()) != 0)
            _exit(127);
        execl((game + "/zanthrun").c_str(), "zanthrun", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string lines = ReadFile(trace).value_or("");
    EXPECT_NE(lines.find("files save=saved-bytes\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("files relative=pak only\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("files list=2 sfx/a.ogg,sfx/b.ogg\n"), std::string::npos) << lines;
    // user:// is <XDG_DATA_HOME>/<developer>/<title as a folder name>.
    EXPECT_EQ(ReadFile(tmp.path + "/xdg/Tavrik Test/Zanth_Test_Program/save.dat"), "saved-bytes");
}
