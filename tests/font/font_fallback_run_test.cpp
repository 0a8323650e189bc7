// End to end: zanthrun opens the fallback TrueType font at start when the game folder ships
// fonts/global.ttf, and starts quietly without it; a program generates a font from its source on
// first use and draws a character the font lacks from the fallback. Runs in child processes.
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

std::string LogText(const zntest::RunResult& run) {
    std::string log;
    for (const std::string& line : run.log) log += line + "\n";
    return log;
}

TEST(FallbackRun, StartOpensTheGlobalFontWhenShipped) {
    for (bool shipped : {true, false}) {
        SCOPED_TRACE(shipped);
        zntest::GameFiles files = zntest::LoggingGameFiles();
        if (shipped) files.push_back({"fonts/global.ttf", ReadAll(ZN_TEST_TTF)});
        zntest::RunResult run = zntest::RunZanthrun(ZN_ZANTHRUN, ZN_PROGRAM_GOOD,
                                                    "width=320;height=240;windowed=1;quit_at=3", files);
        const std::string log = LogText(run);
        EXPECT_EQ(run.exit_code, 0) << log;
        EXPECT_EQ(log.find("TrueType font 'fonts/global.ttf' rendering initialized.") != std::string::npos,
                  shipped)
            << log;
        EXPECT_EQ(log.find("InitializeGlobalFont::"), std::string::npos) << log;
    }
}

// The program gets fonts/ui.mft, which exists only as its source: a UTF-8 font of DejaVuSans
// with the default glyph set, generated, saved beside the source and read back. "Café" draws
// its é from fonts/global.ttf.
TEST(FallbackRun, ProgramGeneratesAFontAndDrawsAFallbackCharacter) {
    zntest::GameFiles files = zntest::LoggingGameFiles();
    files.push_back({"fonts/global.ttf", ReadAll(ZN_TEST_TTF)});
    files.push_back({"fonts/ui.mft.xml",
                     "<?xml version=\"1.0\"?>\n<root>\n<array id=\"settings\">\n"
                     "<node id=\"INPUT\" ttf=\"global.ttf\" strings=\"!\" size_px=\"20\"/>\n"
                     "</array>\n</root>\n"});
    zntest::ZanthrunFolder folder(ZN_ZANTHRUN, ZN_PROGRAM_GOOD);
    for (const auto& [name, bytes] : files) folder.Put(name, bytes);
    zntest::RunOptions options;
    options.script = "width=320;height=240;windowed=1;quit_at=3;font=fonts/ui.mft;text=Caf\xC3\xA9";
    options.capture_stderr = true;
    const zntest::RunResult run = folder.Run(options);
    const std::string log = LogText(run);
    EXPECT_EQ(run.exit_code, 0) << log << run.err;
    const int font = run.Index("font fonts/ui.mft height=");
    ASSERT_GE(font, 0) << run.TraceText();
    EXPECT_NE(run.trace[font].find(" glyphs=86 utf8=1"), std::string::npos) << run.trace[font];
    EXPECT_TRUE(run.Traced("text width=")) << run.TraceText();
    EXPECT_FALSE(run.Traced("text width=0")) << run.TraceText();
    // Log file lines read "NNNN: [hh:mm.ss] text".
    bool initialized = false;
    for (const std::string& line : run.log) {
        const size_t text = line.find("] ");
        initialized |=
            text != std::string::npos &&
            line.substr(text + 2).rfind("TrueType font 'fonts/global.ttf' rendering initialized.", 0) == 0;
    }
    EXPECT_TRUE(initialized) << log;
    EXPECT_NE(log.find("Adding glyph unicode 233."), std::string::npos) << log;
    EXPECT_EQ(run.err.find("[MessageBox]"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder.Game() / "fonts/ui.mft"));
}

}  // namespace
#endif
