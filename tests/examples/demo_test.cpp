// The demo as a player meets it. Started in developer mode by zanthrun it raises no popup, on
// its first run (fonts and the sequence generated) or on the next (both read back). The
// engine's developer keys act on a press in both scenes, whatever the demo's input panel reads:
// F4 lists the resources once per press, F5 reloads the bitmaps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game_run.h"
#include "tests/fixtures/run_zanthrun.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeyF4 = 115;
constexpr int kKeyF5 = 116;

// The built demo folder without what its runs write (generated fonts, sequences) and without
// zanthrun and prog.so, which the caller puts in place.
void CopyDemoFolder(const fs::path& to) {
    const fs::path from = ZN_DEMO_DIR;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        const fs::path relative = fs::relative(entry.path(), from);
        const std::string extension = entry.path().extension().string();
        if (entry.is_directory() || extension == ".mft" || extension == ".bms") continue;
        if (relative == "zanthrun" || relative == "prog.so") continue;
        fs::create_directories((to / relative).parent_path());
        fs::copy_file(entry.path(), to / relative, fs::copy_options::overwrite_existing);
    }
}

}  // namespace

TEST(Demo, DeveloperModeStartsWithoutPopups) {
    zntest::ZanthrunFolder game(ZN_ZANTHRUN, ZN_DEMO_PROGRAM);
    CopyDemoFolder(game.Game());
    zntest::RunOptions options;
    options.args = {"--frames", "200"};
    options.env = {{"ZN_DSOUND_SINK", "device"}};
    options.capture_stderr = true;
    options.discard_stdout = true;
    for (const char* run_name : {"first run", "second run"}) {
        SCOPED_TRACE(run_name);
        const zntest::RunResult run = game.Run(options);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err.find("[MessageBox]"), std::string::npos) << run.err;
        ASSERT_FALSE(run.log.empty());  // developer.xml turns the log file on
        for (const std::string& line : run.log) EXPECT_EQ(line.find("[POPUP]"), std::string::npos) << line;
    }
    EXPECT_TRUE(fs::exists(game.Game() / "fonts/body.mft"));
    EXPECT_TRUE(fs::exists(game.Game() / "data/anim/spin.bms"));
}

TEST(Demo, DeveloperKeysActOncePerPressInBothScenes) {
    zntest::ZanthrunFolder folder(ZN_ZANTHRUN, nullptr);
    CopyDemoFolder(folder.Game());
    examples::GameRun run;
    ASSERT_TRUE(run.Start(folder.Game().string(), ZN_DEMO_PROGRAM, folder.Home().string()));
    run.Turn(3);
    // Each load of ui/badge applies its manifest node, which logs its pack mode.
    const std::string listing = "Listing Resource Usage.", badge_loaded = "Using pack mode 'NO_PADDING'";
    ASSERT_EQ(run.LogCount(badge_loaded), 1);
    for (const char* scene : {"drawing scene", "text scene"}) {
        SCOPED_TRACE(scene);
        const int listings = run.LogCount(listing);
        run.Post(WM_KEYDOWN, kKeyF4);
        run.Turn(5);  // held: one press
        run.Post(WM_KEYUP, kKeyF4);
        run.Turn();
        EXPECT_EQ(run.LogCount(listing), listings + 1);

        const int loads = run.LogCount(badge_loaded);
        run.Press(kKeyF5);
        EXPECT_EQ(run.LogCount(badge_loaded), loads + 1);
        run.Press(ZN_KEY_T);
    }
}
