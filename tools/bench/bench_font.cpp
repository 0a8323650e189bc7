// Font generation cases of the benchmark: source descriptions in a temporary game folder over
// DejaVuSans, generated through ZNI_GenerateFontFromSource (TrueType rasterising, bleeding,
// faint-alpha clean-up and, for the 8-bit font, kerning of every pair).
#include "tools/bench/bench_font.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/core_state.h"
#include "font/font_source.h"
#include "fs/fs_file.h"
#include "fs/fs_path.h"
#include "fs/fs_search.h"
#include "sys/win32/win32_file_testctl.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/engine_state.h"

namespace {

void FillTable(znInterface& t) {
    t.GetTime = ZN_GetTime;
    t.OpenFile = ZN_OpenFile;
    t.CloseFile = ZN_CloseFile;
    t.ReadFile = ZN_ReadFile;
    t.SeekFile = ZN_SeekFile;
    t.TellFile = ZN_TellFile;
    t.ReadByte = ZN_ReadByte;
    t.FSeek = ZN_FSeek;
    t.FRead = ZN_FRead;
}

void Put(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Utf8(uint32_t c) {
    std::string s;
    if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (c & 0x3F));
    return s;
}

// Milliseconds per generation of the font `name` (its source under fonts/).
double TimeGeneration(const char* name, int rounds, int* glyphs) {
    double total = 0;
    for (int r = 0; r < rounds; ++r) {
        znFont font{};
        font.name = strdup(name);
        font.scale = 1.0f;
        font.glyph_count = 256;
        font.glyphs = ZNI_NewGlyphArray(256);
        const auto start = std::chrono::steady_clock::now();
        bool ok = ZNI_GenerateFontFromSource(&font, 1.0);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        *glyphs = ok ? font.glyph_count : -1;
        ZNI_FreeGlyphArray(font.glyphs, font.glyph_count);
        std::free(font.name);
        if (!ok) return -1;
    }
    return total / rounds;
}

}  // namespace

int RunFontGenerationBench(int rounds) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zn_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path root = pattern;
    const std::filesystem::path game = root / "game";
    std::filesystem::create_directories(game / "fonts");
    std::filesystem::copy_file(ZN_BENCH_TTF, game / "fonts/sans.ttf");
    const std::string head = "<?xml version=\"1.0\"?>\n<root>\n<array id=\"settings\">\n";
    Put(game / "fonts/latin.mft.xml",
        head + "<node id=\"INPUT\" ttf=\"sans.ttf\" size_px=\"24\"/>\n</array>\n</root>\n");
    Put(game / "fonts/ui.mft.xml", head +
                                       "<node id=\"INPUT\" ttf=\"sans.ttf\" strings=\"strings.xml\" "
                                       "size_px=\"32\"/>\n</array>\n</root>\n");
    // 314 characters beside the 86 defaults: Cyrillic, Greek and CJK.
    std::string strings = "<?xml version=\"1.0\"?>\n<root>\n<array id=\"STRINGS\">\n";
    for (int n = 0; n < 31; ++n) {
        std::string to;
        for (int k = 0; k < 10 + (n == 0 ? 4 : 0); ++k) {
            int i = n * 10 + k;
            to += Utf8(i < 100   ? 0x410 + i
                       : i < 160 ? 0x391 + (i - 100) % 25 + (i - 100) / 25 * 0x20
                                 : 0x4E00 + i);
        }
        strings += "<node id=\"S" + std::to_string(n) + "\" to=\"" + to + "\"/>\n";
    }
    Put(game / "fonts/strings.xml", strings + "</array>\n</root>\n");

    static znInterface table;
    zntest::ResetEngineState(table, FillTable);
    Win32Test_SetModuleFileName((game / "zanthrun").c_str());
    setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    ZNFS_RegisterFileOpeners();
    ZNFS_InitBaseFolders();
    SetupRootFolders();
    ZN_AddSearchPath("res://", false);

    int latin_glyphs = 0;
    int ui_glyphs = 0;
    const double latin = TimeGeneration("fonts/latin.mft", rounds, &latin_glyphs);
    const double ui = TimeGeneration("fonts/ui.mft", rounds, &ui_glyphs);
    std::printf("%-34s %8s %12s\n", "font generation (DejaVuSans)", "glyphs", "ms");
    std::printf("%-34s %8d %12.2f\n", "8-bit, 24 px, kerning", latin_glyphs, latin);
    std::printf("%-34s %8d %12.2f\n", "UTF-8, 32 px", ui_glyphs, ui);

    ZNFS_CloseAllFileOpeners();
    ZNFS_ClearSearchPaths();
    Win32Test_SetModuleFileName(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return latin < 0 || ui < 0 ? 1 : 0;
}
