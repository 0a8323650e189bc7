// zanthrun with the test program's file verbs: a save under user://, a relative name found only
// in res://data.pak, and a listing from the pak and the folder, all through the engine table.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/pak_writer.h"
#include "tests/fixtures/run_zanthrun.h"
#include "tests/fs/fs_test_util.h"

using namespace zntest;

TEST(VfsIntegration, TestProgramSavesReadsAndLists) {
    ZanthrunFolder game(ZN_ZANTHRUN, ZN_PROGRAM_GOOD);
    game.Put("data.pak", WritePak({{"only.txt", "pak only"}, {"sfx/a.ogg", "a"}}));
    game.Put("data/sfx/b.ogg", "b");

    // Started from outside the game folder, so relative names cannot reach it by accident.
    RunOptions options;
    options.script = "files=1;quit_at=1";
    options.cwd = game.Root().string();
    RunResult run = game.Run(options);
    EXPECT_EQ(run.exit_code, 0);

    std::string lines = run.TraceText();
    EXPECT_NE(lines.find("files save=saved-bytes\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("files relative=pak only\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("files list=2 sfx/a.ogg,sfx/b.ogg\n"), std::string::npos) << lines;
    // user:// is <XDG_DATA_HOME>/<developer>/<title as a folder name>.
    EXPECT_EQ(ReadFile(game.Home().string() + "/Tavrik Test/Zanth_Test_Program/save.dat"), "saved-bytes");
}
