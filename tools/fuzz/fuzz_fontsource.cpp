// Fuzz target: bytes as a font source description. The input becomes fonts/fuzz.mft.xml in a
// temporary game folder (res://, the only place anything is written) beside a small glyph sheet
// (fonts/sheet.png), a TrueType file (fonts/sans.ttf, DejaVuSans) and a language strings file
// (fonts/lang.xml), and goes through the font load dispatch: generated, saved as fonts/fuzz.mft
// and read back. A saved font must read back, and a font generated from an input, saved again
// after reading, gives the same bytes.
//
// Skipped: sources that ask FreeType for more than 64 pixels (slow, and nothing new), and
// TrueType names that are absolute or hold "..": FreeType opens a name that is in no search path
// as it is given, which could block on a device or pipe outside the folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bitmap/bitmap.h"
#include "core/core_math.h"
#include "core/core_state.h"
#include "font/font_internal.h"
#include "fs/fs_data.h"
#include "fs/fs_file.h"
#include "fs/fs_path.h"
#include "fs/fs_search.h"
#include "fs/fs_test.h"
#include "sys/win32/win32_file_testctl.h"
#include "tests/fixtures/engine_state.h"
#include "tests/fixtures/file_entries.h"
#include "tests/fixtures/font_sources.h"
#include "tools/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFontName = "fonts/fuzz.mft";
constexpr int32_t kMaxPixels = 64;

fs::path g_root;   // the temporary folder, removed at exit
fs::path g_fonts;  // its game/fonts

void Put(const fs::path& path, const void* bytes, size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// At exit: the search paths and openers closed, the folder removed.
void Shutdown() {
    ZNFS_ClearSearchPaths();
    ZNFS_CloseAllFileOpeners();
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

// The file entries and SaveFont, which the load dispatch calls after generating.
void FillTable(znInterface& t) {
    zntest::FillFileEntries(t);
    t.SaveFont = ZN_SaveFont;
}

// Once per process: the folder with the fixed files, the engine's file system over it (the
// per-user folder inside it too) and the image loader. Popups stay filtered (no developer mode).
bool Setup() {
    std::string pattern = (fs::temp_directory_path() / "zn_fontsource_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    g_root = pattern;
    std::atexit(Shutdown);
    const fs::path game = g_root / "game";
    g_fonts = game / "fonts";
    fs::create_directories(g_fonts);
    fs::copy_file(ZN_TEST_TTF, g_fonts / "sans.ttf");
    const zntest::images::Bytes sheet = zntest::SheetPng(zntest::SmallSheetRows());
    Put(g_fonts / "sheet.png", sheet.data(), sheet.size());
    const std::string strings = zntest::LanguageStringsXml();
    Put(g_fonts / "lang.xml", strings.data(), strings.size());

    static znInterface table;
    zntest::ResetEngineState(table, FillTable);
    Win32Test_SetModuleFileName((game / "zanthrun").c_str());
    setenv("XDG_DATA_HOME", (g_root / "xdg").c_str(), 1);
    ZNFS_RegisterFileOpeners();
    ZNFS_InitBaseFolders();
    SetupRootFolders();
    ZN_AddSearchPath("res://", true);
    ZNI_CreateImageLoader();
    return true;
}

// The TrueType pixel size the generator will ask for, read as it reads it; 0 without TrueType.
int32_t TrueTypePixels(const znDataArray* settings) {
    if (!znDataArray::GetNodeParam(settings, "INPUT", "ttf")) return 0;
    double scale = 1.0;
    if (const char* output = znDataArray::GetNodeParam(settings, "OUTPUT", "scale")) {
        const char* slash = std::strchr(output, '/');
        scale = std::strtod(output, nullptr) / (slash ? std::strtod(slash + 1, nullptr) : 1.0);
        if (!(scale >= 0.001 && scale <= 10.0)) scale = 1.0;
    }
    const char* size_text = znDataArray::GetNodeParam(settings, "INPUT", "size_px");
    return ZNI_FloatToInt((size_text ? std::atoi(size_text) : 22) * scale + 0.5);
}

bool LeavesTheFolder(const char* name) {
    return name && (name[0] == '/' || std::strstr(name, ".."));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    CHECK(ready);
    FsTest_DataManagerReset();
    Put(g_fonts / "fuzz.mft.xml", data, size);
    std::error_code ec;
    fs::remove(g_fonts / "fuzz.mft", ec);

    // The generator reads the same cached database.
    const znDatabase* db = DataManager::GetDatabase("fonts/fuzz.mft.xml");
    const znDataArray* settings = znDatabase::GetArray(db, "settings");
    if (TrueTypePixels(settings) > kMaxPixels ||
        LeavesTheFolder(znDataArray::GetNodeParam(settings, "INPUT", "ttf"))) {
        FsTest_DataManagerReset();
        return 0;
    }
    const bool has_input = znDataArray::GetNodeParam(settings, "INPUT", "ttf") ||
                           znDataArray::GetNodeParam(settings, "INPUT", "bitmap");
    zn_core.bgr_pixel_order = size & 1;

    znFont font{};
    font.name = strdup(kFontName);
    font.scale = 1.0f;
    const bool loaded = ZNI_LoadFontData(&font, kFontName);
    const std::string saved = Read(g_fonts / "fuzz.mft");
    CHECK(loaded == !saved.empty());
    if (loaded) {
        CHECK(font.utf8 || font.glyph_count == 256);
        // Without an input the font keeps the glyphs it had (none); they read back as 256 empty ones.
        if (has_input) {
            CHECK(ZNI_SaveFontFile(&font, "res://fonts/resaved.mft"));
            CHECK(Read(g_fonts / "resaved.mft") == saved);
        }
    }
    ZNI_FreeGlyphArray(font.glyphs, font.glyph_count);
    std::free(font.name);
    FsTest_DataManagerReset();
    return 0;
}
