// zanthrun as a child process with the test program's extension verb: answers reach the
// program, configuration's locale "auto" reads the language from the command line, and a
// developer-mode run with a simulated login in Init still ends cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/fixtures/run_zanthrun.h"

using namespace zntest;

namespace {

// Parameters written as developer.xml: developer mode, console and logging all set to 1, for the
// developer-mode run of the second case.
const char* const kDeveloperXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
    "<node id=\"DEVELOPER\" developer_mode=\"1\" console=\"1\" logging=\"1\"/>\n</array>\n</root>\n";
// Program parameters with locale "auto", so the language has to come from the command line in the
// first case.
const char* const kProgXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
    "<node id=\"APPLICATION\" locale=\"auto\"/>\n</array>\n</root>\n";

}  // namespace

TEST(ExtensionRun, AnswersReachTheProgram) {
    ZanthrunFolder game(ZN_ZANTHRUN, ZN_PROGRAM_GOOD);
    game.Put("prog.xml", kProgXml);
    RunOptions options;
    // Each extension entry is called once, and its answer is traced as "extension <name> <argument
    // or (null)> answer=<text>"; quit_at=1 ends the run, and the exit code must still be 0.
    options.script = "quit_at=1;extension=GetDate;extension=PlatformInfo:DeviceModel;extension=GetLanguage";
    // With locale "auto", this argument must show up as the traced locale es, and GetLanguage must
    // answer the same code.
    options.args = {"-lang", "Spanish"};
    RunResult run = game.Run(options);
    EXPECT_EQ(run.exit_code, 0) << run.TraceText();
    EXPECT_TRUE(run.Traced("locale es")) << run.TraceText();
    EXPECT_TRUE(run.Traced("extension GetDate (null) answer=2")) << run.TraceText();
    EXPECT_TRUE(run.Traced("extension PlatformInfo DeviceModel answer=PC")) << run.TraceText();
    EXPECT_TRUE(run.Traced("extension GetLanguage (null) answer=es")) << run.TraceText();
}

TEST(ExtensionRun, DeveloperLoginThenQuitEndsCleanly) {
    ZanthrunFolder game(ZN_ZANTHRUN, ZN_PROGRAM_GOOD);
    game.Put("developer.xml", kDeveloperXml);
    RunOptions options;
    // The simulated login is started from the script; its traced answer below is empty.
    options.script = "quit_at=1;extension=SOCIAL_Login";
    RunResult run = game.Run(options);
    EXPECT_EQ(run.exit_code, 0) << run.TraceText();
    EXPECT_TRUE(run.Traced("extension SOCIAL_Login (null) answer=")) << run.TraceText();
    // Every log line is checked, so a wait that ran out anywhere in the run fails the case.
    for (const std::string& line : run.log) EXPECT_EQ(line.find("Time out"), std::string::npos) << line;
    bool state_file = false;
    // The whole home tree is searched recursively: no login state file may be left at any depth
    // once the run has ended.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game.Home()))
        state_file = state_file || entry.path().filename() == "facebook_simulator.txt";
    EXPECT_FALSE(state_file);
}
