// zanthrun from a temporary game folder (zanthrun, prog.so, prog.xml, developer.xml) with the
// test program library: the configuration as the program sees it, and the runs that end early.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/fixtures/data_docs.h"
#include "tests/fixtures/run_zanthrun.h"

namespace {

struct RunResult {
    int exit_code = -1;
    std::string err;
    std::string trace;
};

class GameFolder : public ::testing::Test {
   protected:
    zntest::ZanthrunFolder game{ZN_ZANTHRUN, ZN_PROGRAM_GOOD};

    // Runs the game headless; the program quits in its third Update.
    RunResult Run() {
        zntest::RunOptions options;
        options.script = "quit_at=3";
        options.capture_stderr = true;
        options.discard_stdout = true;
        // Exit codes and texts are checked here; the engine's own shutdown tests own the leak
        // checks of a whole run.
        options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
        zntest::RunResult run = game.Run(options);
        return RunResult{run.exit_code, run.err, run.TraceText()};
    }

    void Prog(const std::string& app, const std::string& variants) {
        game.Put("prog.xml", zntest::XmlHead() + "<array id=\"PARAMETERS\">\n<node id=\"APPLICATION\" " +
                                 app + "/>\n</array>\n<array id=\"VARIANTS\">\n" + variants +
                                 "</array>\n</root>\n");
    }
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(GameFolder, NoBuildVariantEndsWith255) {
    Prog("name=\"Mac Only\"", "<node id=\"MAC\"/>\n");
    RunResult r = Run();
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(Has(r.err, "No build variant found for current platform id 'WINDOWS'.")) << r.err;
    EXPECT_FALSE(Has(r.err, "[MessageBox]")) << r.err;  // outside developer mode the popup is filtered

    game.Put("developer.xml", zntest::XmlHead() +
                                  "<array id=\"PARAMETERS\">\n<node id=\"DEVELOPER\" developer_mode=\"1\"/>\n"
                                  "</array>\n</root>\n");
    r = Run();
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(Has(r.err,
                    "[MessageBox] ZANTH Error: No build variant found for current platform id 'WINDOWS'.\n\n"
                    "Use force_variant"))
        << r.err;
}

TEST_F(GameFolder, MissingProgXmlShowsTheBoxAndRunsOn) {
    RunResult r = Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "Cannot find prog.xml. It should be located in res://.")) << r.err;
    EXPECT_TRUE(Has(r.trace, "bound identity id=zanth.test title=Zanth Test Program")) << r.trace;
}

TEST_F(GameFolder, UnreadableProgXmlAndUnwritableUserFolderAreSaidOnStandardError) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"binary", std::string("\x01\x02\xFF\x00zz", 6), "it is not an XML document"},
        {"byte-order mark", "\xEF\xBB\xBF" + zntest::XmlHead() + "</root>\n",
         "it starts with a byte-order mark"},
        {"no data", "<root><nothing/></root>\n", "no data arrays in the XML document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.Put("prog.xml", c.bytes);
        RunResult r = Run();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(Has(r.err, std::string("prog.xml could not be read (") + c.reason +
                                   "); running without configuration."))
            << r.err;
        EXPECT_FALSE(Has(r.err, "is not writable")) << r.err;
    }

    // The game's own user folder is taken by a plain file.
    Prog("name=\"Game\" developer=\"Dev\"", "<node id=\"WINDOWS\"/>\n");
    std::filesystem::create_directories(game.Home() / "Dev");
    std::ofstream((game.Home() / "Dev" / "Game").string()) << "a file";
    zntest::RunOptions options;
    options.script = "quit_at=3";
    options.capture_stderr = true;
    options.discard_stdout = true;
    options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    zntest::RunResult run = game.Run(options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "User folder '" + (game.Home() / "Dev" / "Game").string() +
                                 "' is not writable (Not a directory); no log or saves this run."))
        << run.err;
    EXPECT_FALSE(Has(run.err, "prog.xml could not be read")) << run.err;
}

// Where user:// (and so the log) goes when the per-user data folder cannot be had: into the
// program folder, and standard error names the folder. A set XDG_DATA_HOME that cannot be made
// is not replaced by HOME's folder.
TEST_F(GameFolder, UserFolderFallbackNamesWhereFilesGo) {
    Prog("name=\"Game\" developer=\"Dev\"", "<node id=\"WINDOWS\"/>\n");
    game.Put("developer.xml", zntest::kDeveloperLogXml);
    std::ofstream((game.Root() / "a-file").string()) << "not a folder";
    namespace fs = std::filesystem;
    const std::string in_game = (fs::canonical(game.Game()) / "Dev" / "Game").string();
    const std::string fallback =
        "; user:// (saves, logs:// and cache://) is '" + in_game + "' in the program folder.";
    const struct {
        const char* what;
        zntest::EnvVars env;
        std::string line;  // on standard error, or empty for none
        fs::path log;
    } cases[] = {
        {"neither HOME nor XDG_DATA_HOME",
         {{"HOME", ""}, {"XDG_DATA_HOME", ""}},
         "Per-user data folder unavailable (neither HOME nor an absolute XDG_DATA_HOME is set)" + fallback,
         in_game + "/logs"},
        {"XDG_DATA_HOME cannot be made, HOME can",
         {{"HOME", game.Home().string()}, {"XDG_DATA_HOME", (game.Root() / "a-file").string()}},
         "Per-user data folder unavailable ($XDG_DATA_HOME, or ~/.local/share without it, could not be "
         "created)" +
             fallback,
         in_game + "/logs"},
        {"XDG_DATA_HOME", {}, "", game.Home() / "Dev" / "Game" / "logs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(game.Game() / "Dev");
        fs::remove_all(game.Home() / "Dev");
        zntest::RunOptions options;
        options.script = "quit_at=3";
        options.capture_stderr = true;
        options.discard_stdout = true;
        options.env = c.env;
        options.env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
        const zntest::RunResult run = game.Run(options);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        if (c.line.empty())
            EXPECT_FALSE(Has(run.err, "Per-user data folder")) << run.err;
        else
            EXPECT_TRUE(Has(run.err, c.line + "\n")) << run.err;
        EXPECT_TRUE(fs::exists(c.log / "zanth-0001.log")) << c.log;
    }
    EXPECT_FALSE(fs::exists(game.Home() / ".local")) << "HOME is never tried for a set XDG_DATA_HOME";
}

// A prog.xml without PARAMETERS (left out or misspelt) reads no application keys and no
// developer.xml, so there is no developer mode and no log: one line on standard error says so.
TEST_F(GameFolder, ProgXmlWithoutParametersIsSaidOnStandardError) {
    game.Put("developer.xml", zntest::XmlHead() +
                                  "<array id=\"PARAMETERS\">\n<node id=\"DEVELOPER\" developer_mode=\"1\" "
                                  "console=\"1\" logging=\"1\"/>\n</array>\n</root>\n");
    const std::string variants = "<array id=\"VARIANTS\">\n<node id=\"WINDOWS\"/>\n</array>\n";
    const struct {
        std::string arrays;
        const char* found;
    } cases[] = {
        {variants, "'VARIANTS'"},
        {"<array id=\"PARAMETER\">\n<node id=\"APPLICATION\" name=\"Typo\"/>\n</array>\n" + variants,
         "'PARAMETER', 'VARIANTS'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        game.Put("prog.xml", zntest::XmlHead() + c.arrays + "</root>\n");
        RunResult r = Run();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(Has(r.err, std::string("prog.xml has no array 'PARAMETERS' (its arrays: ") + c.found +
                                   "); its APPLICATION keys and developer.xml are not read.\n"))
            << r.err;
        EXPECT_TRUE(Has(r.trace, "developer_mode=0")) << r.trace;  // developer.xml unread
    }
}

// A developer.xml that is there but cannot be read is never silent: one line on standard error,
// and the same in the log where there is one (here prog.xml's own DEVELOPER node turns it on).
// A FIFO in its place is never opened, so it cannot block the start.
TEST(DeveloperXml, UnreadableIsSaidOnStandardErrorAndInTheLog) {
    const std::string kDevNode = "<node id=\"DEVELOPER\" console=\"1\" logging=\"1\"/>\n";
    struct Case {
        const char* what;
        std::string bytes;   // the file's content; "FIFO" and "folder" make those instead
        const char* reason;  // null: read, no line
        bool prog_node = true;
    } cases[] = {
        {"readable", zntest::XmlHead() + "<array id=\"PARAMETERS\">\n" + kDevNode + "</array>\n</root>\n",
         nullptr},
        {"garbage", "hello", "it is not an XML document"},
        {"byte-order mark", "\xEF\xBB\xBF" + zntest::XmlHead() + "</root>\n",
         "it starts with a byte-order mark"},
        {"truncated",
         zntest::XmlHead() + "<array id=\"PARAMETERS\">\n<node id=\"DEVELOPER\" developer_mode=\"1\"/>\n",
         "DataManager: error parsing file 'res://developer.xml' after node #1 with id 'DEVELOPER'."},
        {"FIFO", "FIFO", "it is not a regular file"},
        {"folder", "folder", "it is a folder"},
        {"empty without a node in prog.xml", "", "the file is empty", false},
    };
    std::vector<std::unique_ptr<zntest::ZanthrunFolder>> games;
    std::vector<pid_t> pids;
    for (const Case& c : cases) {
        games.push_back(std::make_unique<zntest::ZanthrunFolder>(ZN_ZANTHRUN, ZN_PROGRAM_GOOD));
        zntest::ZanthrunFolder& game = *games.back();
        game.Put("prog.xml",
                 zntest::XmlHead() + "<array id=\"PARAMETERS\">\n<node id=\"APPLICATION\"/>\n" +
                     (c.prog_node ? kDevNode : "") +
                     "</array>\n<array id=\"VARIANTS\">\n<node id=\"WINDOWS\"/>\n</array>\n</root>\n");
        const std::filesystem::path dev = game.Game() / "developer.xml";
        if (c.bytes == "FIFO")
            ASSERT_EQ(mkfifo(dev.c_str(), 0644), 0);
        else if (c.bytes == "folder")
            std::filesystem::create_directory(dev);
        else
            game.Put("developer.xml", c.bytes);
        zntest::RunOptions options;
        options.script = "quit_at=2";
        options.capture_stderr = true;
        options.discard_stdout = true;
        options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
        pids.push_back(game.Spawn(options));
    }
    for (size_t i = 0; i < games.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const zntest::RunResult run = games[i]->Wait(pids[i]);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // Every case has a log but the last: the readable file's and prog.xml's node turn it on.
        const std::string line = c.reason
                                     ? std::string("developer.xml could not be read (") + c.reason + "); " +
                                           (c.prog_node ? "using the DEVELOPER node of prog.xml."
                                                        : "running without developer settings.")
                                     : "developer.xml could not be read";
        int logged = 0;
        for (const std::string& l : run.log) logged += Has(l, line);
        EXPECT_EQ(Has(run.err, line), c.reason != nullptr) << run.err;
        EXPECT_EQ(logged, c.reason && c.prog_node ? 1 : 0);
    }
}

TEST_F(GameFolder, ConfigurationReachesTheProgram) {
    Prog("program_id=\"my.game\" name=\"My Game\" developer=\"Me\" version=\"2.5\" fps_limit=\"-2\"",
         "<node id=\"WINDOWS/LARGE\"/>\n");
    RunResult r = Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Has(r.trace, "bound identity id=my.game title=My Game version=2.5 developer=Me")) << r.trace;
    EXPECT_TRUE(Has(r.trace, "frame_time_ms=8 ")) << r.trace;
    EXPECT_FALSE(Has(r.err, "[MessageBox]")) << r.err;
}

}  // namespace
