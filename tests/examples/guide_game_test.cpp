// The whole game of docs/GAME.md, taken from the guide's own text when the test runs: its first
// `c` block is game.c, its first two `xml` blocks are prog.xml and fonts/ui.mft.xml, and the
// first line of its first `sh` block that starts with "cc " builds prog.so, run as written with
// ZANTH set to this tree. The test supplies what the guide asks the author for: a PNG, a WAV and
// DejaVuSans.ttf. Started by zanthrun the game runs and quits cleanly; in this process it draws
// its picture and its line, plays its sound on Space and quits on Escape, without a popup.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_run.h"
#include "render/render_d3d8.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "tests/fixtures/image_writers.h"
#include "tests/fixtures/run_zanthrun.h"
#include "tests/fixtures/sound_files.h"

namespace fs = std::filesystem;

namespace {

struct Block {
    std::string info;  // the word after the opening fence
    std::string text;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every fenced block of a Markdown text, in order.
std::vector<Block> FencedBlocks(const std::string& markdown) {
    std::vector<Block> blocks;
    std::istringstream in(markdown);
    Block* open = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            if (open) {
                open = nullptr;
            } else {
                blocks.push_back({line.substr(3), ""});
                open = &blocks.back();
            }
        } else if (open) {
            open->text += line + "\n";
        }
    }
    return blocks;
}

// The n-th block (0-based) of one kind; empty when there is none.
std::string NthBlock(const std::vector<Block>& blocks, const std::string& info, int n) {
    for (const Block& block : blocks)
        if (block.info == info && n-- == 0) return block.text;
    return "";
}

constexpr int kHeroSide = 32;
constexpr uint8_t kHeroRed = 230, kHeroGreen = 40, kHeroBlue = 200;

// A game folder laid out as the guide says, with prog.so built by the guide's compiler line.
class GuideGame : public ::testing::Test {
   protected:
    zntest::ZanthrunFolder folder{ZN_ZANTHRUN, nullptr};
    std::string compile_output;

    void SetUp() override {
        const std::vector<Block> blocks = FencedBlocks(ReadText(fs::path(ZN_SOURCE_DIR) / "docs/GAME.md"));
        const std::string game_c = NthBlock(blocks, "c", 0);
        const std::string prog_xml = NthBlock(blocks, "xml", 0);
        const std::string font_xml = NthBlock(blocks, "xml", 1);
        std::string compile;
        std::istringstream sh(NthBlock(blocks, "sh", 0));
        for (std::string line; compile.empty() && std::getline(sh, line);)
            if (line.rfind("cc ", 0) == 0) compile = line;
        ASSERT_NE(game_c.find("ZN_GetProgramInterface"), std::string::npos);
        ASSERT_NE(prog_xml.find("<array id=\"VARIANTS\">"), std::string::npos);
        ASSERT_NE(font_xml.find("<array id=\"settings\">"), std::string::npos);
        ASSERT_FALSE(compile.empty());

        const fs::path src = folder.Root() / "src";
        fs::create_directories(src);
        std::ofstream(src / "game.c") << game_c;
        setenv("ZANTH", ZN_SOURCE_DIR, 1);
        const std::string command = "cd '" + src.string() + "' && " + compile +
                                    " > compile.txt 2>&1 && cp prog.so '" + folder.Game().string() +
                                    "/prog.so'";
        const int status = std::system(command.c_str());
        compile_output = ReadText(src / "compile.txt");
        ASSERT_EQ(status, 0) << compile << "\n" << compile_output;

        folder.Put("prog.xml", prog_xml);
        folder.Put("fonts/ui.mft.xml", font_xml);
        fs::copy_file(ZN_TEST_TTF, folder.Game() / "fonts/DejaVuSans.ttf");
        zntest::images::PngSpec hero;
        hero.width = hero.height = kHeroSide;
        for (int i = 0; i < kHeroSide * kHeroSide; ++i)
            hero.samples.insert(hero.samples.end(), {kHeroRed, kHeroGreen, kHeroBlue, 255});
        folder.Put("hero.png", zntest::images::EncodePng(hero));
        folder.Put("jump.wav", zntest::WriteWav(zntest::Sine(660, 0.5, 44100, 4410)));
        // Developer mode shows every popup; the log lets the test follow the run.
        folder.Put("developer.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<array id=\"PARAMETERS\">\n"
                   "<node id=\"DEVELOPER\" developer_mode=\"1\" console=\"1\" logging=\"1\"/>\n"
                   "</array>\n</root>\n");
    }
};

}  // namespace

TEST_F(GuideGame, BuildsWithoutWarningsAndRunsBesideZanthrun) {
    EXPECT_EQ(compile_output, "");
    zntest::RunOptions options;
    options.env = {{"ZN_DSOUND_SINK", "device"}};
    options.capture_stderr = true;
    options.discard_stdout = true;
    const pid_t pid = folder.Spawn(options);
    ASSERT_GT(pid, 0);
    // Init has run once the font it asked for is saved; the game then runs until told to stop.
    const fs::path font = folder.Game() / "fonts/ui.mft";
    for (int i = 0; i < 6000 && !fs::exists(font); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGTERM);
    const zntest::RunResult run = folder.Wait(pid);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::exists(font));
    EXPECT_EQ(run.err.find("[MessageBox]"), std::string::npos) << run.err;
    std::string log;
    for (const std::string& line : run.log) log += line + "\n";
    EXPECT_NE(log.find("Initializing Program 'My First Game'.."), std::string::npos) << log;
    EXPECT_NE(log.find("Releasing font 'fonts/ui.mft'..."), std::string::npos) << log;  // Exit ran
    EXPECT_EQ(log.find("[POPUP]"), std::string::npos) << log;
    EXPECT_NE(log.find("ZANTH log: 0 errors, 0 warnings"), std::string::npos) << log;
}

TEST_F(GuideGame, DrawsPlaysOnSpaceAndQuitsOnEscape) {
    examples::GameRun run;
    ASSERT_TRUE(
        run.Start(folder.Game().string(), (folder.Game() / "prog.so").string(), folder.Home().string()));
    run.Turn(3);
    znInterface* zn = zn_core.engine;

    std::vector<uint8_t> bgra;
    int width = 0, height = 0;
    auto* d3d = static_cast<RendImpD3D8*>(zn_core.renderer);
    ASSERT_TRUE(D3D8Test_ReadPresented(d3d->Device(), &bgra, &width, &height));
    ASSERT_EQ(width, 800);
    auto pixel = [&](int x, int y) { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; };
    const uint8_t* inside = pixel(100 + kHeroSide / 2, 120 + kHeroSide / 2);
    EXPECT_EQ(inside[2], kHeroRed);
    EXPECT_EQ(inside[1], kHeroGreen);
    EXPECT_EQ(inside[0], kHeroBlue);
    int lit = 0;  // white text on the dark background
    for (int y = 60; y < 90; ++y)
        for (int x = 100; x < 500; ++x) lit += pixel(x, y)[1] > 128;
    EXPECT_GT(lit, 200);

    // Each character of the line has its glyph and its spacing, so punctuation takes room (a
    // source without the "glyphs" array draws "a.b,c" as wide as "abc").
    znFont* font = zn->GetFont("fonts/ui.mft");
    EXPECT_GE(font->height, 20);  // the tallest glyph at 24 px
    EXPECT_LE(font->height, 30);
    const float plain = zn->GetTextWidth(font, "abc");
    EXPECT_GE(zn->GetTextWidth(font, "a.b,c"), plain + 4.0f);
    EXPECT_GE(zn->GetTextWidth(font, "a:b;c"), plain + 4.0f);

    znSound* jump = zn->GetSoundEx("jump", ZN_CACHE_FIND_ONLY);
    ASSERT_NE(jump, nullptr);
    EXPECT_GT(jump->sample_bytes, 0);
    EXPECT_EQ(jump->last_start_ms, 0);
    run.Press(ZN_KEY_SPACE);
    EXPECT_NE(jump->last_start_ms, 0);

    EXPECT_FALSE(ZNI_IsQuitting());
    run.Press(ZN_KEY_ESCAPE);
    EXPECT_TRUE(ZNI_IsQuitting());
    EXPECT_EQ(run.Popups(), std::vector<std::string>{});
}
