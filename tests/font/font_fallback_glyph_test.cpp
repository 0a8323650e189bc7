// The fallback TrueType font (DejaVuSans as global.ttf or fonts/global.ttf under res://): glyph
// lookup, on-demand rendering per font, the cache across renderer walks and releases, uploads
// from workers, and coverage conversion of synthetic FreeType bitmaps.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <thread>

#include "font/font.h"
#include "font_gen_fixture.h"

namespace {

class Fallback : public FontGen {
   protected:
    // A UTF-8 font of the given height holding only 'a'.
    znFont* Utf8Font(const char* name, int height) {
        znFont* f = NewFont(name, 1);
        f->utf8 = 1;
        f->height = height;
        f->glyphs[0].code_point = 'a';
        return f;
    }
    int Rendered(uint32_t code_point) {
        return CountLinesContaining("Adding glyph unicode " + std::to_string(code_point) + ".");
    }
};

TEST_F(Fallback, RendersAMissingCharacterOncePerFont) {
    CopyTrueType("fonts/global.ttf");
    ASSERT_TRUE(InitializeGlobalFont());
    EXPECT_EQ(CountLinesContaining("TrueType font 'fonts/global.ttf' rendering initialized."), 1);
    znFont* big = Utf8Font("big", 40);
    znFont* small = Utf8Font("small", 16);
    EXPECT_EQ(ZNI_FindGlyph(big, 'a'), &big->glyphs[0]);

    znGlyph* e = ZNI_FindGlyph(big, 0xE9);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ZNI_FindGlyph(big, 0xE9), e);
    EXPECT_EQ(Rendered(0xE9), 1);
    EXPECT_EQ(e->code_point, 0xE9u);
    ASSERT_NE(e->bitmap.pixels, nullptr);
    EXPECT_EQ(e->advance, e->bitmap.width);  // width + 1 - trunc(40 x 0.025)
    EXPECT_EQ(e->kerning, nullptr);
    EXPECT_EQ(e->bitmap.cache_mode, ZN_CACHE_PIXELS_AND_LOADED);
    EXPECT_EQ(e->bitmap.hw.loaded, 1);  // uploaded on the main thread

    znGlyph* stop = ZNI_FindGlyph(big, 0x3002);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->advance, stop->bitmap.width + 1 - 16);

    znGlyph* small_e = ZNI_FindGlyph(small, 0xE9);
    ASSERT_NE(small_e, e);
    EXPECT_LT(small_e->bitmap.height, e->bitmap.height);
    EXPECT_EQ(Rendered(0xE9), 2);
    EXPECT_EQ(FontTest_FallbackGlyphCount(big), 2);
    EXPECT_EQ(FontTest_FallbackGlyphCount(small), 1);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(Fallback, WithoutTheFileACharacterIsMissing) {
    EXPECT_FALSE(InitializeGlobalFont());
    EXPECT_TRUE(Popups().empty());
    znFont* f = Utf8Font("plain", 20);
    EXPECT_EQ(ZNI_FindGlyph(f, 0xE9), nullptr);
    EXPECT_TRUE(PopupContains("Font 'plain' Missing unicode 233 (0xe9) ('?')"));
    EXPECT_EQ(FontTest_FallbackGlyphCount(f), 0);
}

// A fallback font file cut short or of another format: one popup with FreeType's reason, and
// characters are then missing as without the file.
TEST_F(Fallback, ADamagedFileGivesOnePopupWithFreeTypesReason) {
    const std::string ttf = zntest::ReadFile(ZN_TEST_TTF).value_or("");
    ASSERT_GT(ttf.size(), 1000u);
    const std::pair<std::string, int> cases[] = {{ttf.substr(0, ttf.size() / 2), 2}, {"<font/>", 85}};
    for (const auto& [bytes, error] : cases) {
        FontTest_ResetFallbackFont();
        zntest::WriteFile(res + "/fonts/global.ttf", bytes);
        ResetPopups();
        EXPECT_FALSE(InitializeGlobalFont());
        const std::string reason = error == 2 ? "unknown file format" : "invalid stream operation";
        EXPECT_EQ(Popups(),
                  std::vector<std::string>{
                      "InitializeGlobalFont::FT_New_Face error " + std::to_string(error) +
                      ". Does the font file and path 'fonts/global.ttf' exist?\nFreeType: " + reason +
                      ". The file is there, but it is damaged, cut short or not a font.\n"});
    }
    znFont* f = Utf8Font("plain", 20);
    ResetPopups();
    EXPECT_EQ(ZNI_FindGlyph(f, 0xE9), nullptr);
    EXPECT_TRUE(PopupContains("Font 'plain' Missing unicode 233"));
}

TEST_F(Fallback, AFailedLoadCachesAnEmptyGlyph) {
    CopyTrueType("global.ttf");
    ASSERT_TRUE(InitializeGlobalFont());
    EXPECT_EQ(CountLinesContaining("TrueType font 'global.ttf' rendering initialized."), 1);
    znFont* f = Utf8Font("f", 30);
    ZNI_FindGlyph(f, 'B');  // a character rendered before the failure
    FontTest_FailGlyphLoads(FT_Err_Invalid_Glyph_Index);
    znGlyph* g = ZNI_FindGlyph(f, 0xE9);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->bitmap.pixels, nullptr);
    EXPECT_EQ(g->bitmap.width, 0);
    EXPECT_EQ(g->advance, 0);
    EXPECT_EQ(g->y_offset, 0);
    FontTest_FailGlyphLoads(0);
    EXPECT_EQ(ZNI_FindGlyph(f, 0xE9), g);
    EXPECT_EQ(PopupCount("GenerateGlobalFontGlyph::FT_Load_Char unicode 233 error"), 1);
}

TEST_F(Fallback, RendererWalksAndReleaseKeepOrDropTheCache) {
    CopyTrueType("fonts/global.ttf");
    ASSERT_TRUE(InitializeGlobalFont());
    znFont* f = Utf8Font("f", 24);
    znGlyph* g = ZNI_FindGlyph(f, 0x416);
    ASSERT_TRUE(g && g->bitmap.hw.loaded);
    ASSERT_EQ(rec->live_textures.size(), 1u);

    // A renderer restart: freed, then uploaded again from the kept pixels, never re-rendered.
    ZNI_FreeGlobalFontGlyphs();
    EXPECT_EQ(g->bitmap.hw.loaded, 0);
    EXPECT_TRUE(rec->live_textures.empty());
    ZNI_UploadGlobalFontGlyphs();
    EXPECT_EQ(g->bitmap.hw.loaded, 1);
    EXPECT_EQ(rec->live_textures.size(), 1u);
    EXPECT_EQ(ZNI_FindGlyph(f, 0x416), g);
    EXPECT_EQ(Rendered(0x416), 1);

    // A fully released font takes its glyphs and textures with it.
    ZNI_ReleaseFallbackGlyphCache(f);
    EXPECT_EQ(FontTest_FallbackGlyphCount(f), 0);
    EXPECT_TRUE(rec->live_textures.empty());
    EXPECT_EQ(rec->bad_frees, 0);
    ZNI_FindGlyph(f, 0x416);
    EXPECT_EQ(Rendered(0x416), 2);
}

TEST_F(Fallback, AGlyphFirstMetOnAWorkerIsUploadedByTheNextFrame) {
    CopyTrueType("fonts/global.ttf");
    ASSERT_TRUE(InitializeGlobalFont());
    znFont* f = Utf8Font("f", 24);
    znGlyph* g = nullptr;
    std::thread([&] { g = ZNI_FindGlyph(f, 0x3A9); }).join();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->bitmap.hw.loaded, 0);
    EXPECT_EQ(rec->off_main_ops, 0);
    // The renderer start's walk leaves a queued glyph to the queue.
    ZNI_UploadGlobalFontGlyphs();
    EXPECT_TRUE(rec->live_textures.empty());
    ZNI_ProcessResourceQueue();
    EXPECT_EQ(g->bitmap.hw.loaded, 1);
    EXPECT_NE(g->bitmap.pixels, nullptr);
    EXPECT_EQ(Rendered(0x3A9), 1);

    // Released on a worker while another glyph still waits in the queue: nothing is freed
    // under the queue, and the next frame's work leaves no texture behind.
    znGlyph* waiting = nullptr;
    std::thread([&] { waiting = ZNI_FindGlyph(f, 0x3A3); }).join();
    std::thread([&] { ZNI_ReleaseFallbackGlyphCache(f); }).join();
    EXPECT_EQ(rec->off_main_ops, 0);
    ZNI_ProcessResourceQueue();
    ZNI_FreeGlobalFontGlyphs();
    ZNI_ProcessResourceQueue();
    EXPECT_TRUE(rec->live_textures.empty());
    EXPECT_EQ(rec->bad_frees, 0);
}

TEST(FallbackCoverage, PitchAndPixelModes) {
    struct Case {
        const char* what;
        int mode;
        int width, rows, pitch, grays;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> alphas;  // row by row, top first
    } cases[] = {
        {"grey, padded pitch",
         FT_PIXEL_MODE_GRAY,
         2,
         2,
         4,
         256,
         {10, 200, 0xEE, 0xEE, 0, 100, 0xEE, 0xEE},
         {15, 255, 0, 150}},
        {"grey, bottom-up", FT_PIXEL_MODE_GRAY, 2, 2, -2, 256, {1, 2, 3, 4}, {4, 6, 1, 3}},
        {"1-bit, 10 wide",
         FT_PIXEL_MODE_MONO,
         10,
         1,
         2,
         2,
         {0xA0, 0x40},
         {255, 0, 255, 0, 0, 0, 0, 0, 0, 255}},
        {"4-bit grey", FT_PIXEL_MODE_GRAY4, 2, 1, 1, 16, {0xF8}, {255, 204}},
    };
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        FT_Bitmap src{};
        src.width = static_cast<unsigned>(c.width);
        src.rows = static_cast<unsigned>(c.rows);
        src.pitch = c.pitch;
        src.num_grays = static_cast<unsigned short>(c.grays);
        src.pixel_mode = static_cast<unsigned char>(c.mode);
        // Exactly the bytes the pitch covers, so ASan sees any read beyond them.
        std::vector<uint8_t> bytes = c.bytes;
        src.buffer = bytes.data();
        znBitmap b{};
        ASSERT_TRUE(ZNI_CoverageToGlyphBitmap(&b, &src, library));
        ASSERT_EQ(b.width, c.width);
        ASSERT_EQ(b.height, c.rows);
        std::vector<uint8_t> alphas;
        for (int i = 0; i < c.width * c.rows; ++i) {
            alphas.push_back(b.pixels[i * 4 + 3]);
            EXPECT_EQ(b.pixels[i * 4], 255);
        }
        EXPECT_EQ(alphas, c.alphas);
        std::free(b.pixels);
    }
    FT_Bitmap empty{};
    znBitmap b{};
    EXPECT_FALSE(ZNI_CoverageToGlyphBitmap(&b, &empty, library));
    EXPECT_FALSE(ZNI_CoverageToGlyphBitmap(nullptr, &empty, library));
    FT_Done_FreeType(library);
}

// Four workers measure texts with characters the font lacks while the main thread draws
// them: each (font, character) is rendered once and every glyph reaches the GPU.
class FallbackMT : public Fallback {};

TEST_F(FallbackMT, ConcurrentLookupsRenderEachCharacterOnce) {
    CopyTrueType("fonts/global.ttf");
    ASSERT_TRUE(InitializeGlobalFont());
    znFont* f = Utf8Font("f", 14);
    std::atomic<bool> go{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            while (!go) std::this_thread::yield();
            for (uint32_t c = 0; c < 50; ++c)
                if (!ZNI_FindGlyph(f, 0x410 + (c + w * 13) % 50)) ++misses;
        });
    go = true;
    for (int frame = 0; frame < 20; ++frame) {
        for (uint32_t c = 0; c < 50; ++c)
            if (!ZNI_FindGlyph(f, 0x410 + c)) ++misses;
        ZNI_ProcessResourceQueue();
    }
    for (std::thread& t : workers) t.join();
    ZNI_ProcessResourceQueue();
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(FontTest_FallbackGlyphCount(f), 50);
    for (uint32_t c = 0; c < 50; ++c) {
        EXPECT_EQ(Rendered(0x410 + c), 1);
        EXPECT_EQ(ZNI_FindGlyph(f, 0x410 + c)->bitmap.hw.loaded, 1);
    }
    EXPECT_EQ(rec->off_main_ops, 0);
}

}  // namespace
