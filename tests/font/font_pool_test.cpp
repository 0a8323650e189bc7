// The font pool: references, hibernation, the pool limit, the size override, loading on two
// threads at once, atlases and their upload on the right thread, and releasing fonts from a
// worker. Each case runs in its own process (CTest); the fixture empties the pool around it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/core_config.h"
#include "font/font_internal.h"
#include "font_fixture.h"
#include "fs/fs_data.h"
#include "fs/fs_file.h"

namespace {

using zntest::BlockFile;
using zntest::Bytes;

class FontPool : public FontPoolTest {
   protected:
    void TearDown() override {
        zn_manifest_list.count = 0;
        for (znDataArray* a : arrays_) delete a;
        FontPoolTest::TearDown();
    }
    void Manifest(const char* id, const char* h) {
        auto* array = new znDataArray;
        znDataNode* node = znDataArray::AddNode(array);
        node->id = strdup(id);
        znDataNode::SetParam(node, "h", h);
        arrays_.push_back(array);
        zn_manifest_list.Append(array);
    }
    std::vector<znDataArray*> arrays_;
};

TEST_F(FontPool, ReferenceCounts) {
    WriteRes("fonts/a.mft", BlockFile());
    struct Case {
        const char* calls;  // G: GetFont, L: LoadFont
        int count;
    } cases[] = {{"GG", 1}, {"LGG", 2}, {"LL", 2}, {"GL", 2}};
    for (const Case& c : cases) {
        ZNI_TestResetFonts();
        znFont* f = nullptr;
        for (const char* p = c.calls; *p; ++p)
            f = *p == 'G' ? ZN_GetFont("fonts/a.mft") : ZN_LoadFont("fonts/a.mft");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->ref_count, c.count) << c.calls;
    }
    // Names beginning with '!' gain nothing on lookup.
    znFont* none = ZN_LoadFont("!NONE");
    ZN_LoadFont("!NONE");
    EXPECT_EQ(none->ref_count, 1);
    EXPECT_EQ(none->height, 0);
}

TEST_F(FontPool, CountedReleaseHibernatesAndUncountedFrees) {
    WriteRes("fonts/a.mft", BlockFile());
    zn_core.ref_counting = 1;
    znFont* f = ZN_GetFont("fonts/a.mft");
    ZN_GetFont("fonts/a.mft");
    ZN_ReleaseFont(f);
    EXPECT_TRUE(PopupContains("Releasing font 'fonts/a.mft' too many times"));
    EXPECT_EQ(f->ref_count, 0);
    std::remove((res + "/fonts/a.mft").c_str());
    EXPECT_EQ(ZN_GetFont("fonts/a.mft"), f);  // back without its file
    EXPECT_EQ(f->height, 16);
    EXPECT_EQ(f->glyphs['A'].bitmap.width, 4);
    ZN_ReleaseFont(f);
    ZN_ReleaseFont(f);
    EXPECT_TRUE(PopupContains("Font 'fonts/a.mft' reference count less than zero."));
    EXPECT_EQ(f->ref_count, 0);

    zn_core.ref_counting = 0;
    ZN_ReleaseFont(f);
    EXPECT_EQ(f->name, nullptr);
    EXPECT_EQ(f->glyphs, nullptr);
    EXPECT_EQ(ZNI_GetFontInUse(0), nullptr);
    EXPECT_EQ(rec->LiveTextures(), 0u);
    ZN_ReleaseFont(nullptr);
    EXPECT_TRUE(PopupContains("Trying to release a null font."));
}

// From the exit's release on a held font keeps what a thread still measuring reads, only its
// texture goes, and its record is neither found nor released nor handed out until shutdown
// knows no thread is left; nothing loads until the next engine start, not even once shutdown
// has freed what the exit kept (a global's destructor after main has returned).
TEST_F(FontPool, TheExitRetiresFontsAndLoadsAnswerNullUntilTheNextStart) {
    WriteRes("fonts/a.mft", BlockFile());
    zn_core.ref_counting = 0;
    znFont* f = ZN_GetFont("fonts/a.mft");
    ASSERT_NE(f, nullptr);
    const float width = ZNI_MeasureText(f, "AB A").width;
    ASSERT_GT(width, 0.0f);
    ZNI_ReleaseFontsAtExit();
    EXPECT_EQ(rec->LiveTextures(), 0u);
    EXPECT_STREQ(f->name, "fonts/a.mft");
    EXPECT_EQ(ZNI_MeasureText(f, "AB A").width, width);
    EXPECT_EQ(ZNI_GetFontInUse(0), nullptr);
    EXPECT_EQ(ZN_GetFont("fonts/a.mft"), nullptr);
    EXPECT_EQ(ZN_LoadFont("!NONE"), nullptr);
    ZN_ReleaseFont(f);
    EXPECT_STREQ(f->name, "fonts/a.mft");

    ZNI_FreeFontsKeptAtExit();
    EXPECT_EQ(f->name, nullptr);
    EXPECT_EQ(f->glyphs, nullptr);
    EXPECT_EQ(ZN_LoadFont("fonts/a.mft"), nullptr);
    EXPECT_EQ(f->name, nullptr);
    ZNI_OpenFontPool();
    EXPECT_EQ(ZN_GetFont("fonts/a.mft"), f);
}

TEST_F(FontPool, ThirtyThirdFontIsRefused) {
    for (int i = 0; i < ZN_MAX_FONTS; ++i)
        ASSERT_NE(ZN_GetFont(("!NONE" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(ZN_GetFont("one too many"), nullptr);
    EXPECT_TRUE(PopupContains("Out of free fonts."));
    EXPECT_EQ(ZN_GetFont("!NONE3"), ZNI_GetFontInUse(3));
}

TEST_F(FontPool, MissingFontStaysCountedWithEmptyGlyphs) {
    znFont* f = ZN_GetFont("fonts/missing.mft");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(PopupContains("Unable to load font 'fonts/missing.mft'."));
    EXPECT_EQ(f->glyph_count, 256);
    EXPECT_EQ(f->height, 0);
}

TEST_F(FontPool, SizeOverrideFromTheManifest) {
    WriteRes("fonts/a.mft", BlockFile());
    Manifest("fonts/a.mft", "32");
    znFont* f = ZN_GetFont("fonts/a.mft");
    EXPECT_EQ(f->scale, 2.0f);
    EXPECT_EQ(f->height, 32);
    EXPECT_EQ(f->line_height, 36);
}

// ---- Atlases

TEST_F(FontPool, AtlasOrOneTexturePerGlyph) {
    WriteRes("fonts/a.mft", BlockFile(false, 16, 40));
    znFont* f = ZN_GetFont("fonts/a.mft");
    EXPECT_EQ(rec->TextureOps().size(), 1u);
    void* atlas = f->atlas.hw.texture;
    ASSERT_NE(atlas, nullptr);
    for (int i = 0; i < 40; ++i) {
        const znBitmapHardwareData& hw = f->glyphs[i].bitmap.hw;
        EXPECT_EQ(hw.texture, atlas);
        EXPECT_EQ(hw.loaded, 1);
        EXPECT_GE(hw.u_min, 0.0f);
        EXPECT_LE(hw.u_max, 1.0f);
        EXPECT_LT(hw.u_min, hw.u_max);
    }
    EXPECT_EQ(f->glyphs[100].bitmap.hw.texture, nullptr);
    for (int i = 0; i < 10; ++i) ZN_RecreateFontAtlas(f);
    EXPECT_EQ(rec->LiveTextures(), 1u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(f->glyphs[i].bitmap.hw.texture, f->atlas.hw.texture);

    zn_core.use_atlases = 0;
    WriteRes("fonts/b.mft", BlockFile(false, 16, 40));
    ZN_GetFont("fonts/b.mft");
    EXPECT_EQ(rec->LiveTextures(), 41u);
    ZNI_FreeFontGpuData();
    EXPECT_EQ(rec->LiveTextures(), 0u);
}

TEST_F(FontPool, CapitalsOnlyFontsGetLowerCase) {
    WriteRes("fonts/caps.mft", BlockFile(true));
    znFont* f = ZN_GetFont("fonts/caps.mft");
    const znGlyph& a = f->glyphs['a'];
    EXPECT_EQ(a.bitmap.pixels, f->glyphs['A'].bitmap.pixels);
    EXPECT_EQ(a.bitmap.hw.texture, f->atlas.hw.texture);
    EXPECT_EQ(f->glyphs['b'].kerning['A'], f->glyphs['B'].kerning['A']);
    EXPECT_EQ(f->glyphs['B'].kerning['a'], -3);  // entry 'a' took entry 'A'
    // Freed once when the font goes (ASan).
    zn_core.ref_counting = 0;
    ZN_ReleaseFont(f);
}

TEST_F(FontPool, TooManyGlyphImagesForOneAtlas) {
    znFont* f = ZN_GetFont("!NONE");
    zntest::BlockFontSpec spec;
    spec.utf8 = true;
    spec.ready = false;
    spec.width = 1;
    spec.height = 1;
    for (uint32_t c = 0; c < 4097; ++c) spec.code_points.push_back(0x1000 + c);
    ZNI_FreeGlyphArray(f->glyphs, f->glyph_count);
    char* name = f->name;
    zntest::MakeBlockFont(f, spec, "many");
    std::free(f->name);
    f->name = name;
    ZN_RecreateFontAtlas(f);
    EXPECT_TRUE(PopupContains("too many glyphs (4097)"));
    EXPECT_EQ(f->glyphs[4096].bitmap.hw.texture, nullptr);
    EXPECT_NE(f->glyphs[4095].bitmap.hw.texture, nullptr);
}

// ---- Threads

class FontPoolMT : public FontPool {};

// Holds every open of one name until released.
struct HoldingOpener : znFileOpener {
    std::string name;
    std::atomic<bool> release{false};
    std::atomic<int> held{0};
    znFile* Open(const char* n, const char* mode) override {
        if (std::strstr(n, name.c_str()) && std::strcmp(mode, "rb") == 0) {
            ++held;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    }
};

TEST_F(FontPoolMT, SecondCallerWaitsForTheFirstLoad) {
    WriteRes("fonts/a.mft", BlockFile());
    HoldingOpener holder;
    holder.name = "fonts/a.mft";
    zn_file_openers.InsertFirst(&holder);
    znFont* first = nullptr;
    std::atomic<znFont*> second{nullptr};
    std::thread t1([&] { first = ZN_GetFont("fonts/a.mft"); });
    while (holder.held == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread t2([&] { second = ZN_GetFont("fonts/a.mft"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(second.load(), nullptr);
    EXPECT_EQ(ZNI_GetFontInUse(0), nullptr);  // walks skip a font being loaded
    holder.release = true;
    t1.join();
    t2.join();
    zn_file_openers.RemoveAt(0);
    ASSERT_EQ(second.load(), first);
    EXPECT_EQ(first->height, 16);
    EXPECT_EQ(ZNI_GetFontInUse(0), first);
    EXPECT_EQ(first->atlas.state, ZN_BITMAP_LOADING);  // queued for the next frame
}

TEST_F(FontPoolMT, WorkerRebuildsAndReleasesThroughTheQueues) {
    WriteRes("fonts/a.mft", BlockFile());
    zn_core.ref_counting = 0;
    znFont* f = ZN_GetFont("fonts/a.mft");
    void* old = f->atlas.hw.texture;
    const znBitmapHardwareData before = f->glyphs['A'].bitmap.hw;
    std::thread([&] {
        ZN_RecreateFontAtlas(f);
        ZN_RecreateFontAtlas(f);
    }).join();
    EXPECT_TRUE(CountLinesContaining("already exists in upload queue") == 1);
    // Until the frame's queue swaps the new atlas in, the text draws from the old one: no
    // frame goes without it, and the main thread never sees a glyph change under it.
    EXPECT_EQ(f->atlas.hw.texture, old);
    const znBitmapHardwareData& kept = f->glyphs['A'].bitmap.hw;
    EXPECT_EQ(kept.u_min, before.u_min);
    EXPECT_EQ(kept.u_max, before.u_max);
    EXPECT_EQ(kept.v_min, before.v_min);
    EXPECT_EQ(kept.v_max, before.v_max);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(f->glyphs[i].bitmap.hw.texture, old) << i;
        EXPECT_EQ(f->glyphs[i].bitmap.hw.loaded, 1) << i;
    }
    EXPECT_EQ(rec->LiveTextures(), 1u);
    ZNI_ProcessResourceQueue();
    EXPECT_EQ(rec->LiveTextures(), 1u);
    EXPECT_EQ(rec->off_main_ops, 0);
    EXPECT_EQ(f->glyphs['A'].bitmap.hw.texture, f->atlas.hw.texture);
    EXPECT_EQ(f->glyphs['A'].bitmap.hw.loaded, 1);
    EXPECT_EQ(f->glyphs['A'].bitmap.hw.u_min, before.u_min);
    EXPECT_EQ(f->glyphs['A'].bitmap.hw.v_max, before.v_max);
    EXPECT_NE(f->atlas.hw.texture, nullptr);

    std::thread([&] {
        ZN_RecreateFontAtlas(f);
        ZN_ReleaseFont(f);
        ZN_GetFont("fonts/a.mft");
    }).join();
    EXPECT_EQ(CountLinesContaining("still in upload queue. Removing it."), 1);
    EXPECT_EQ(rec->off_main_ops, 0);
    ZNI_ProcessResourceQueue();
    EXPECT_EQ(rec->LiveTextures(), 1u);
    EXPECT_EQ(rec->off_main_ops, 0);
}

}  // namespace
