// zanthrun from a temporary game folder (zanthrun, prog.so, prog.xml, developer.xml) with the
// test program library: the configuration as the program sees it, and the runs that end early.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
