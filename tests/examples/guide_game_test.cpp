// The whole game of docs/GAME.md, taken from the guide's own text when the test runs: its first
// `c` block is game.c, its first two `xml` blocks are prog.xml and fonts/ui.mft.xml, and the
// first line of its first `sh` block that starts with "cc " builds prog.so, run as written with
// ZANTH set to this tree. The test supplies what the guide asks the author for: a PNG, a WAV and
// DejaVuSans.ttf. Started by zanthrun the game runs and quits cleanly, leaving its log where the
// guide says; in this process it draws its picture and its line, plays its sound on Space and
// quits on Escape, without a popup. The guide's next three `c` blocks are snippets, pasted above
// Init with each "In <function>: <code>" line of theirs added at the end of that function, as
// the guide tells the author: the text tags draw their colours, the inline hero and a name's
// bar; the render target shows on screen and is saved with the pixels it was drawn with (and a
// name without a root lands in the working folder, as the guide warns); the game's own data
// file (the guide's first `text` block) is read with OpenFile and ReadFile.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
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

// A snippet pasted above Init, its "In <function>: <code>" lines added where they say: before the
// function's last line when that is a return, else at its end.
std::string WithSnippet(std::string game, const std::string& snippet) {
    const size_t init = game.find("static bool Init(void)");
    if (init == std::string::npos) return "";
    game.insert(init, snippet + "\n");
    static const std::regex call(R"(^(?:/\*| \*)\s+In (\w+):\s+(.*?)\s*(?:\*/)?$)");
    std::istringstream lines(snippet);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, call)) continue;
        std::smatch head;
        const std::regex function("static \\w+ " + m[1].str() + "\\(");
        if (!std::regex_search(game, head, function)) return "";
        const size_t end = game.find("\n}\n", static_cast<size_t>(head.position(0)));
        if (end == std::string::npos) return "";
        size_t at = end + 1;
        const size_t last = game.rfind('\n', end - 1) + 1;
        if (game.compare(last, 10, "    return") == 0) at = last;
        game.insert(at, "    " + m[2].str() + "\n");
    }
    return game;
}

// Decoded RGBA of a PNG file; empty when it does not read.
std::vector<uint8_t> ReadPng(const fs::path& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return rgba;
}

constexpr int kHeroSide = 32;
constexpr uint8_t kHeroRed = 230, kHeroGreen = 40, kHeroBlue = 200;

bool IsHero(const uint8_t* rgb) {
    return rgb[0] > 210 && rgb[1] < 60 && rgb[2] > 180;
}

// The presented frame of an in-process run, BGRA.
struct Screen {
    std::vector<uint8_t> bgra;
    int width = 0, height = 0;
    bool Read() {
        auto* d3d = static_cast<RendImpD3D8*>(zn_core.renderer);
        return D3D8Test_ReadPresented(d3d->Device(), &bgra, &width, &height);
    }
    // R, G, B of a pixel.
    std::array<uint8_t, 3> At(int x, int y) const {
        const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
    // Pixels of the box for which test answers true.
    template <typename Test>
    int Count(int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += test(At(x, y).data());
        return n;
    }
};

// A game folder laid out as the guide says, with prog.so built by the guide's compiler line.
class GuideGame : public ::testing::Test {
   protected:
    zntest::ZanthrunFolder folder{ZN_ZANTHRUN, nullptr};
    std::vector<Block> blocks;
    std::string compile;  // the guide's compiler line
    std::string compile_output;

    void SetUp() override {
        blocks = FencedBlocks(ReadText(fs::path(ZN_SOURCE_DIR) / "docs/GAME.md"));
        const std::string prog_xml = NthBlock(blocks, "xml", 0);
        const std::string font_xml = NthBlock(blocks, "xml", 1);
        std::istringstream sh(NthBlock(blocks, "sh", 0));
        for (std::string line; compile.empty() && std::getline(sh, line);)
            if (line.rfind("cc ", 0) == 0) compile = line;
        ASSERT_NE(prog_xml.find("<array id=\"VARIANTS\">"), std::string::npos);
        ASSERT_NE(font_xml.find("<array id=\"settings\">"), std::string::npos);
        ASSERT_FALSE(compile.empty());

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

    // The guide's game.c (0) or a snippet of it pasted in, built into the game folder's prog.so
    // with the guide's compiler line.
    std::string Source(int snippet = 0) {
        const std::string game_c = NthBlock(blocks, "c", 0);
        EXPECT_NE(game_c.find("ZN_GetProgramInterface"), std::string::npos);
        return snippet == 0 ? game_c : WithSnippet(game_c, NthBlock(blocks, "c", snippet));
    }
    void Build(const std::string& game_c) {
        const fs::path src = folder.Root() / "src";
        fs::create_directories(src);
        std::ofstream(src / "game.c") << game_c;
        setenv("ZANTH", ZN_SOURCE_DIR, 1);
        const std::string command = "cd '" + src.string() + "' && " + compile +
                                    " > compile.txt 2>&1 && cp prog.so '" + folder.Game().string() +
                                    "/prog.so'";
        const int status = std::system(command.c_str());
        compile_output = ReadText(src / "compile.txt");
        ASSERT_EQ(status, 0) << compile << "\n" << compile_output << "\n" << game_c;
        EXPECT_EQ(compile_output, "");
    }
    // Builds game_c and runs it in this process for three frames, the last one on screen.
    void RunInProcess(const std::string& game_c, examples::GameRun& run, Screen& screen) {
        ASSERT_NO_FATAL_FAILURE(Build(game_c));
        ASSERT_TRUE(
            run.Start(folder.Game().string(), (folder.Game() / "prog.so").string(), folder.Home().string()));
        run.Turn(3);
        ASSERT_TRUE(screen.Read());
    }
};

}  // namespace

TEST_F(GuideGame, BuildsWithoutWarningsAndRunsBesideZanthrun) {
    ASSERT_NO_FATAL_FAILURE(Build(Source()));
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
    // Where "The log" says: logs:// in user://, numbered from 0001.
    EXPECT_TRUE(fs::exists(folder.Home() / "Me/My_First_Game/logs/zanth-0001.log"));
}

TEST_F(GuideGame, DrawsPlaysOnSpaceAndQuitsOnEscape) {
    examples::GameRun run;
    Screen screen;
    ASSERT_NO_FATAL_FAILURE(RunInProcess(Source(), run, screen));
    znInterface* zn = zn_core.engine;
    ASSERT_EQ(screen.width, 800);
    const auto inside = screen.At(100 + kHeroSide / 2, 120 + kHeroSide / 2);
    EXPECT_EQ(inside, (std::array<uint8_t, 3>{kHeroRed, kHeroGreen, kHeroBlue}));
    // White text on the dark background.
    EXPECT_GT(screen.Count(100, 60, 500, 90, [](const uint8_t* p) { return p[1] > 128; }), 200);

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

TEST_F(GuideGame, TextTagsSnippetDrawsItsColoursTheHeroAndTheNamesBar) {
    const std::string game = Source(1);
    ASSERT_NE(game.find("DrawScore(100.0f, 200.0f"), std::string::npos) << game;
    examples::GameRun run;
    Screen screen;
    ASSERT_NO_FATAL_FAILURE(RunInProcess(game, run, screen));
    // The score line at (100, 200). With the name's bar not doubled, the tags would swallow
    // the hero, the white score and the blue word.
    auto count = [&](auto test) { return screen.Count(100, 190, 480, 240, test); };
    EXPECT_GT(count([](const uint8_t* p) { return p[0] > 230 && p[1] > 180 && p[1] < 230 && p[2] < 60; }), 20)
        << "the yellow name";
    EXPECT_GT(count([](const uint8_t* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; }), 20)
        << "the white score";
    EXPECT_GT(count([](const uint8_t* p) { return p[2] > 130 && p[2] < 175 && p[0] < 90; }), 20)
        << "the faint blue word";
    EXPECT_GT(count(IsHero), 100) << "the half-size hero";
    // "Ann|e": the doubled bar draws one bar glyph, as wide as in the measured text.
    znInterface* zn = zn_core.engine;
    znFont* font = zn->GetFont("fonts/ui.mft");
    EXPECT_GT(zn->GetTextWidth(font, "Ann||e"), zn->GetTextWidth(font, "Anne"));
    EXPECT_EQ(run.Popups(), std::vector<std::string>{});
}

TEST_F(GuideGame, RenderTargetSnippetShowsTheCardAndSavesItsPixelsOnS) {
    const std::string game = Source(2);
    ASSERT_NE(game.find("card = zn->CreateBitmap(\"card\", 256, 128, 1);\n    return true;"),
              std::string::npos)
        << game;
    examples::GameRun run;
    Screen screen;
    ASSERT_NO_FATAL_FAILURE(RunInProcess(game, run, screen));
    const std::array<uint8_t, 3> blue = {0, 77, 153};  // ClearScreen(0, 0.3, 0.6)
    auto near = [](std::array<uint8_t, 3> a, std::array<uint8_t, 3> b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 1) return false;
        return true;
    };
    EXPECT_TRUE(near(screen.At(500 + 200, 100 + 100), blue));  // the card at (500, 100)
    EXPECT_TRUE(IsHero(screen.At(500 + 32, 100 + 32).data()));
    EXPECT_EQ(run.Popups(), std::vector<std::string>{});

    const fs::path user = folder.Home() / "Me/My_First_Game";
    znInterface* zn = zn_core.engine;
    znBitmap* card = zn->LoadBitmap("card", ZN_CACHE_FIND_ONLY);
    ASSERT_NE(card, nullptr);
    // Without RefreshBitmap there are no pixels to save.
    EXPECT_FALSE(zn->SaveBitmap(card, "user://early.png", 90));
    EXPECT_FALSE(fs::exists(user / "early.png"));

    run.Press(ZN_KEY_S);
    int width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadPng(user / "card.png", &width, &height);
    ASSERT_EQ(width, 256);
    ASSERT_EQ(height, 128);
    auto at = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; };
    EXPECT_TRUE(near({at(200, 100)[0], at(200, 100)[1], at(200, 100)[2]}, blue));
    EXPECT_TRUE(IsHero(at(32, 32)));
    EXPECT_EQ(at(200, 100)[3], 255);  // a screenshot is opaque
    EXPECT_EQ(at(32, 32)[3], 255);

    // A name without a root is written into the folder the game was started from, not the
    // game's, and the save answers true.
    const fs::path started_from = folder.Root() / "started-from";
    fs::create_directories(started_from);
    const fs::path cwd = fs::current_path();
    fs::current_path(started_from);
    EXPECT_TRUE(zn->SaveBitmap(card, "card.png", 90));
    fs::current_path(cwd);
    EXPECT_TRUE(fs::exists(started_from / "card.png"));
    EXPECT_FALSE(fs::exists(folder.Game() / "card.png"));
}

// The guide's font source with digits, lower case and the bar left out of its "glyphs" array,
// as "Font sources" warns: digits and the bar are not drawn and take no room, lower case draws
// as the capitals, and nothing says so.
TEST_F(GuideGame, FontSourceWithoutSomeGlyphsDropsThemAndDrawsLowerCaseAsCapitals) {
    const std::string font_xml = NthBlock(blocks, "xml", 1);
    const std::string trimmed = std::regex_replace(
        font_xml, std::regex("<node id=\"(4[89]|5[0-7]|9[7-9]|1[01][0-9]|12[0-2]|124)\"/>"), "");
    ASSERT_NE(trimmed, font_xml);
    folder.Put("fonts/ui.mft.xml", trimmed);
    examples::GameRun run;
    Screen screen;
    ASSERT_NO_FATAL_FAILURE(RunInProcess(Source(), run, screen));
    znInterface* zn = zn_core.engine;
    znFont* font = zn->GetFont("fonts/ui.mft");
    ASSERT_NE(font, nullptr);
    EXPECT_GT(zn->GetTextWidth(font, "ABC"), 30.0f);
    EXPECT_EQ(zn->GetTextWidth(font, "abc"), zn->GetTextWidth(font, "ABC"));
    EXPECT_EQ(zn->GetTextWidth(font, "0123456789"), 0.0f);
    EXPECT_EQ(zn->GetTextWidth(font, "||"), 0.0f);  // one bar
    EXPECT_EQ(run.Popups(), std::vector<std::string>{});
}

TEST_F(GuideGame, DataFileSnippetReadsTheGamesOwnFile) {
    const std::string game = Source(3);
    ASSERT_NE(game.find("ReadLevel(\"data/level1.txt\");\n    return true;"), std::string::npos) << game;
    const std::string data = NthBlock(blocks, "text", 0);
    ASSERT_NE(data.find("speed 120"), std::string::npos);
    folder.Put("data/level1.txt", data);
    examples::GameRun run;
    Screen screen;
    ASSERT_NO_FATAL_FAILURE(RunInProcess(game, run, screen));
    EXPECT_EQ(run.LogCount("Level 'data/level1.txt': speed 120, lives 3"), 1);
    EXPECT_EQ(run.Popups(), std::vector<std::string>{});
}

// A row that does not follow a table's header or another row renders as plain text: every
// line that starts with a bar, outside the code blocks, continues a table or starts one (a
// header followed by its |---| line).
TEST(GuideText, EveryTableRowIsInATable) {
    std::istringstream in(ReadText(fs::path(ZN_SOURCE_DIR) / "docs/GAME.md"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    bool fenced = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("```", 0) == 0) fenced = !fenced;
        if (fenced || lines[i].rfind("|", 0) != 0) continue;
        const bool continues = i > 0 && lines[i - 1].rfind("|", 0) == 0;
        const bool header = i + 1 < lines.size() && lines[i + 1].rfind("|---", 0) == 0;
        EXPECT_TRUE(continues || header) << "line " << i + 1 << ": " << lines[i];
    }
}
