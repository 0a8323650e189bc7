// Fixture of the generation, glyph-sheet and fallback suites: the file-system context of
// tests/fs (a temporary game folder as res:// first in the search paths, developer mode with
// captured popups, the log kept), the image loader, the recording renderer started and ready,
// and helpers that build glyph sheets, source descriptions and font records in memory. CTest
// runs each case in its own process; SetUp and TearDown still drop the fallback font, the
// bitmap queues and the DataManager's cached databases (sources of the same name in another
// case's folder would otherwise be served from the cache).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_test.h"
#include "draw_fixture.h"
#include "font/font_fallback_testctl.h"
#include "font/font_gen_internal.h"
#include "font/font_source.h"
#include "fs/fs_data.h"
#include "fs/fs_test.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/font_sources.h"
#include "tests/fs/vfs_fixture.h"

class FontGen : public zntest::Vfs {
   protected:
    void SetUp() override {
        zntest::Vfs::SetUp();
        Win32Test_UseFakeClock(true);
        ZN_AddSearchPath("res://", true);
        ZNI_CreateImageLoader();
        ZNI_TestResetBitmaps();
        FontTest_ResetFallbackFont();
        FsTest_DataManagerReset();
        rec = new RecordingRenderer;
        zn_core.renderer = rec;
        zn_core.renderer_ready = 1;
    }

    void TearDown() override {
        FontTest_ResetFallbackFont();
        ZNI_TestResetBitmaps();
        FsTest_DataManagerReset();
        for (znFont* f : fonts_) {
            ZNI_FreeGlyphArray(f->glyphs, f->glyph_count);
            std::free(f->name);
            delete f;
        }
        for (znDataArray* a : arrays_) delete a;
        zn_core.renderer = nullptr;
        delete rec;
        zntest::Vfs::TearDown();
    }

    // A zeroed font record with a name and count zeroed glyphs, as the pool hands it out.
    znFont* NewFont(const char* name, int count = 256) {
        auto* f = new znFont{};
        f->name = strdup(name);
        f->scale = 1.0f;
        f->glyph_count = count;
        f->glyphs = ZNI_NewGlyphArray(count);
        fonts_.push_back(f);
        return f;
    }

    // A "glyphs" array of nodes, each a list of {parameter, value}.
    znDataArray* Nodes(const std::vector<std::vector<std::pair<std::string, std::string>>>& nodes) {
        auto* array = new znDataArray;
        for (const auto& params : nodes) {
            znDataNode* node = znDataArray::AddNode(array);
            for (const auto& [name, value] : params) znDataNode::SetParam(node, name.c_str(), value.c_str());
        }
        arrays_.push_back(array);
        return array;
    }

    // A sheet of h rows; every string in `rows` is one row, '#' an opaque pixel, '.' empty.
    // The opaque colour is 0x40, 0x80, 0xC0.
    static znBitmap MakeSheet(const std::vector<std::string>& rows) {
        znBitmap b{};
        int w = static_cast<int>(rows[0].size());
        int h = static_cast<int>(rows.size());
        ZNI_SetGlyphImage(&b, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rows[y][x] == '#') {
                    uint8_t* p = b.pixels + (static_cast<size_t>(y) * w + x) * 4;
                    p[0] = 0x40, p[1] = 0x80, p[2] = 0xC0, p[3] = 0xFF;
                }
        return b;
    }

    // The same sheet as an RGBA PNG under res://.
    void WriteSheetPng(const std::string& name, const std::vector<std::string>& rows) {
        zntest::WriteFile(res + "/" + name, zntest::SheetPng(rows));
    }

    // Copies DejaVuSans under res:// as `name`.
    void CopyTrueType(const std::string& name) {
        std::filesystem::create_directories(std::filesystem::path(res + "/" + name).parent_path());
        std::filesystem::copy_file(ZN_TEST_TTF, res + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    static int PopupCount(const std::string& part) {
        int n = 0;
        for (const std::string& p : Popups()) n += p.find(part) != std::string::npos;
        return n;
    }

    RecordingRenderer* rec = nullptr;
    std::vector<znFont*> fonts_;
    std::vector<znDataArray*> arrays_;
};

using zntest::SourceXml;
