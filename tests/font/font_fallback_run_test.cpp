// End to end: zanthrun opens the fallback TrueType font at start when the game folder ships
// fonts/global.ttf, and starts quietly without it. Runs in child processes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#ifdef ZN_ZANTHRUN
#include "tests/fixtures/run_zanthrun.h"

namespace {

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FallbackRun, StartOpensTheGlobalFontWhenShipped) {
    const zntest::GameFiles developer = {
        {"prog.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
         "<node id=\"APPLICATION\" fps_limit=\"60\"/>\n</array>\n<array id=\"VARIANTS\">\n"
         "<node id=\"WINDOWS/LARGE\" resolutions=\"*\"/>\n</array>\n</root>\n"},
        {"developer.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
         "<node id=\"DEVELOPER\" console=\"1\" logging=\"1\"/>\n</array>\n</root>\n"}};
    for (bool shipped : {true, false}) {
        SCOPED_TRACE(shipped);
        zntest::GameFiles files = developer;
        if (shipped) files.push_back({"fonts/global.ttf", ReadAll(ZN_TEST_TTF)});
        zntest::RunResult run = zntest::RunZanthrun(ZN_ZANTHRUN, ZN_PROGRAM_GOOD,
                                                    "width=320;height=240;windowed=1;quit_at=3", files);
        std::string log;
        for (const std::string& line : run.log) log += line + "\n";
        EXPECT_EQ(run.exit_code, 0) << log;
        EXPECT_EQ(log.find("TrueType font 'fonts/global.ttf' rendering initialized.") != std::string::npos,
                  shipped)
            << log;
        EXPECT_EQ(log.find("InitializeGlobalFont::"), std::string::npos) << log;
    }
}

}  // namespace
#endif
