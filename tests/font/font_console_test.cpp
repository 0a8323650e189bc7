// The developer console and the overlays draw real text: without "core/console.mft" the console
// takes the program's first font (pool slot 0), registered at font-pool start. Each case runs in
// its own process (CTest); SetUp resets the engine state and the pool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/core_console.h"
#include "core/core_state.h"
#include "draw_fixture.h"
#include "font/font.h"
#include "font/font_internal.h"
#include "font/font_test.h"
#include "font_builders.h"
#include "render/draw.h"

namespace {

class ConsoleText : public DrawTest {
   protected:
    void SetUp() override {
        DrawTest::SetUp();
        ZNI_TestResetFonts();
        g_engine.GetFont = ZN_GetFont;
        // The program's first font, in slot 0.
        znFont* first = ZN_GetFont("!NONE");
        ASSERT_EQ(first, &zn_font_pool[0]);
        char* name = first->name;
        ZNI_FreeGlyphArray(first->glyphs, first->glyph_count);
        zntest::MakeBlockFont(first, {});
        std::free(first->name);
        first->name = name;
    }
    void TearDown() override {
        ZNI_SetConsoleFontPool(nullptr);
        zn_console.font = nullptr;
        zn_console.started = zn_console.open = 0;
        for (int i = 0; i < 256; ++i) {  // the block font's pixels are the test's
            std::free(zn_font_pool[0].glyphs[i].bitmap.pixels);
            zn_font_pool[0].glyphs[i].bitmap.pixels = nullptr;
        }
        ZNI_TestResetFonts();
        DrawTest::TearDown();
    }
};

TEST_F(ConsoleText, InputLineDrawsWithTheFirstFont) {
    ZNI_StartFontPool();
    zn_console.started = 1;
    zn_console.open = 1;
    zn_console.slide = 1.0f;
    zn_console.SetInputLine("ab");
    rec->calls.clear();
    zn_console.Draw(800, 600);
    Flush();
    EXPECT_EQ(zn_console.font, &zn_font_pool[0]);
    int glyphs = 0;
    float first_x = -1;
    for (const DrawCall& c : rec->calls) {
        if (c.op.rfind("DrawIndexed", 0) != 0) continue;
        for (size_t i = 0; i + 3 < c.vertices.size(); i += 4) {
            if (c.vertices[i].u != zn_font_pool[0].glyphs['a'].bitmap.hw.u_min) continue;
            if (first_x < 0) first_x = c.vertices[i].x;
            ++glyphs;
        }
    }
    EXPECT_GE(glyphs, 1);
    EXPECT_EQ(first_x, 10.0f);  // the input line starts at x 10
}

}  // namespace
