// Memory estimates over hand-filled bitmap and sound pools, the history they feed and the
// resource listing. In-process: the pools are emptied again after each case, and the fixture
// resets the history.
#include <gmock/gmock.h>

#include <cstring>

#include "bitmap/bitmap.h"
#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render_test.h"
#include "sound/sound_internal.h"
#include "tests/platform/platform_fixture.h"

namespace zntest {
namespace {

uint8_t fake_pixels;  // records only need a non-null pointer; nothing reads through it

// Logs each call as "name/argument", writing "(null)" for a null argument, and runs the real
// refresh only for RefreshMemUsageEstimates; every call answers nullptr.
const char* RealEstimates(const char* name, const char* argument) {
    EstimateCalls().push_back(std::string(name) + "/" + (argument ? argument : "(null)"));
    if (std::string(name) == "RefreshMemUsageEstimates") RefreshMemUsageEstimates();
    return nullptr;
}

class MemoryEstimates : public Platform {
   protected:
    znBitmap atlas{};

    // The real GetKey replaces the fixture's scripted one, so the keys that a refresh writes can
    // be read back, and the call logs are cleared so each case starts empty.
    void SetUp() override {
        Platform::SetUp();
        RenderTest_ResetMemoryHistory();
        zn_core.engine->GetKey = ZN_GetKey;
        zn_core.engine->Extension = RealEstimates;
        EstimateCalls().clear();
        EstimateScript().clear();
    }
    // The pools are global, so every record is reset here; otherwise the next case would still
    // count these bitmaps and sounds.
    void TearDown() override {
        for (znBitmap& b : zn_bitmap_pool) b = znBitmap{};
        for (znSound& s : zn_sound_pool.records) s = znSound{};
        RenderTest_ResetMemoryHistory();
        Platform::TearDown();
    }

    // Fills one pool slot: visible and pixel sizes are equal, pixels gets a non-null pointer only
    // when asked, and the hardware texture counts as loaded only for a positive texture width;
    // ref_count 1 keeps the record counted. The reference is returned so callers can change
    // ref_count, locked, frames or atlas afterwards.
    static znBitmap& Bitmap(int slot, const char* name, int w, int h, bool pixels, int tw, int th) {
        znBitmap& b = zn_bitmap_pool[slot];
        b.name = const_cast<char*>(name);
        b.ref_count = 1;
        b.width = b.pixel_width = w;
        b.height = b.pixel_height = h;
        b.pixels = pixels ? &fake_pixels : nullptr;
        b.hw.loaded = tw > 0;
        b.hw.texture_width = tw;
        b.hw.texture_height = th;
        return b;
    }
    // ref_count 1 so the sound is listed and counted; sample_bytes is its whole estimated size.
    static void Sound(int slot, const char* name, int32_t bytes) {
        znSound& s = zn_sound_pool.records[slot];
        s.name = const_cast<char*>(name);
        s.ref_count = 1;
        s.sample_bytes = bytes;
    }
    // Refreshes first, then reads every code from ZN_MEMORY_SYSTEM to ZN_MEMORY_TOTAL, the five
    // values in the expected vectors: system, GPU, NPOT, sounds, total.
    static std::vector<uint32_t> Keys() {
        RefreshMemUsageEstimates();
        std::vector<uint32_t> keys;
        for (int code = ZN_MEMORY_SYSTEM; code <= ZN_MEMORY_TOTAL; code++) keys.push_back(ZN_GetKey(code));
        return keys;
    }
    // The history only refreshes on some calls (every thirtieth, as the history case shows), so
    // callers pass multiples of 30.
    static void Update(int calls) {
        for (int i = 0; i < calls; i++) ZNI_UpdateMemoryHistory();
    }
};

TEST_F(MemoryEstimates, KeysSumBitmapsAndSoundsButNotMusic) {
    const char* names[] = {"pic", "song", "click", "busy"};
    Bitmap(0, names[0], 100, 50, true, 128, 64);
    Sound(0, names[1], 5 * 1048576);
    // Traced: 100x50x4 = 20000 system bytes, 128x64x4 = 32768 GPU bytes, NPOT again 20000, and 0
    // for sounds, because the 5 MB sound in slot 0 is taken as music; total 20000 + 32768 = 52768,
    // so NPOT is not added to it.
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{20000, 32768, 20000, 0, 52768}));
    Sound(3, names[2], 4194304);
    // The 4 MB sound in slot 3 is counted: sounds 4194304 and total 52768 + 4194304 = 4247072.
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{20000, 32768, 20000, 4194304, 4247072}));
    // A bitmap whose pixel lock another holder has is being changed: left out, not waited for.
    znBitmap& busy = Bitmap(5, names[3], 10, 10, true, 16, 16);
    busy.locked = 1;
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{20000, 32768, 20000, 4194304, 4247072}));
    busy.locked = 0;
    // Unlocked, the 10x10 bitmap adds 400 system, 16x16x4 = 1024 GPU and 400 NPOT bytes: total
    // 4247072 + 400 + 1024 = 4248496.
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{20400, 33792, 20400, 4194304, 4248496}));
}

TEST_F(MemoryEstimates, FramesCountTheirAtlasOrEachFrame) {
    struct Row {
        const char* name;
        bool with_atlas;
        std::vector<uint32_t> keys;
    } rows[] = {
        // 3 frames of 50x40 on 64x64 textures: 3 x 64 x 64 x 4 on the GPU, 3 x 50 x 40 x 4 NPOT.
        {"frames", false, {0, 49152, 24000, 0, 49152}},
        // Frames in one 256x256 atlas holding 200x100 pixels.
        {"atlas", true, {0, 262144, 80000, 0, 262144}},
    };
    // The frame array is zeroed; only the pointer and frame_count are set on the record.
    znBitmap frames[3] = {};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without pixels the system value stays 0, so only the GPU and NPOT values show how the
        // frames are counted.
        znBitmap& b = Bitmap(0, row.name, 50, 40, false, 64, 64);
        b.frames = frames;
        b.frame_count = 3;
        // The atlas is reset for each row; 256x256x4 = 262144 GPU bytes and 200x100x4 = 80000 NPOT
        // bytes give the second row.
        atlas = znBitmap{};
        atlas.pixel_width = 200;
        atlas.pixel_height = 100;
        atlas.hw.texture_width = atlas.hw.texture_height = 256;
        b.atlas = row.with_atlas ? &atlas : nullptr;
        EXPECT_EQ(Keys(), row.keys);
    }
}

// Forty 8192 x 8192 textures pass 2^31 bytes: the keys and the history saturate, never wrap.
TEST_F(MemoryEstimates, LargeSumsSaturate) {
    // Static, so the names held in the pool records stay valid until TearDown clears them.
    static char names[40][8];
    for (int i = 0; i < 40; i++) {
        snprintf(names[i], sizeof names[i], "big%d", i);
        Bitmap(i, names[i], 8192, 8192, false, 8192, 8192);
    }
    // Each bitmap is 8192x8192x4 = 268435456 bytes, and 40 of them make 10737418240; GPU, NPOT and
    // total stop at 2147483647.
    EXPECT_EQ(Keys(), (std::vector<uint32_t>{0, 2147483647, 2147483647, 0, 2147483647}));
    // Thirty calls give exactly one history entry, which holds the clamped values.
    Update(30);
    const znMemoryHistory* h = ZNI_GetMemoryHistory();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->total.count, 1);
    EXPECT_EQ(h->total.data[0], INT32_MAX);
    EXPECT_EQ(h->gpu.data[0], INT32_MAX);
    EXPECT_EQ(h->peak_total, INT32_MAX);
    ZNI_ListResourceUsage();
    // The listing does not clamp: 268435456 / 1024 = 262144 KB for each bitmap and 40 x 262144 =
    // 10485760 KB in all.
    EXPECT_EQ(CountLinesContaining("#001 GFX 262144KB 8192x8192 big0"), 1);
    EXPECT_EQ(CountLinesContaining("Total 10485760.0KB allocated for bitmaps in (system+gpu) memory."), 1);
}

TEST_F(MemoryEstimates, HistoryGrowsEveryThirtiethCallUnlessIdle) {
    zn_core.engine->Extension = ScriptedEstimates;
    // One {total, gpu, npot} triple is used per refresh, in order: five equal ones, then a rise
    // and a fall.
    EstimateScript() = {{10, 4, 3}, {10, 4, 3}, {10, 4, 3}, {10, 4, 3}, {10, 4, 3}, {20, 8, 6}, {5, 1, 1}};
    // 29 calls make no refresh, so the extension is not called and the history stays empty.
    Update(29);
    EXPECT_TRUE(EstimateCalls().empty());
    ASSERT_NE(ZNI_GetMemoryHistory(), nullptr);
    EXPECT_EQ(ZNI_GetMemoryHistory()->total.count, 0);
    Update(1);
    // The refresh goes through the engine's extension with an empty argument; a null argument
    // would be logged as "(null)".
    EXPECT_EQ(EstimateCalls(), (std::vector<std::string>{"RefreshMemUsageEstimates/"}));
    Update(4 * 30);
    const znMemoryHistory& h = *ZNI_GetMemoryHistory();
    EXPECT_EQ(EstimateCalls().size(), 5u);
    EXPECT_EQ(h.total.count, 4) << "the fifth equal total is not appended";
    Update(2 * 30);
    ASSERT_EQ(h.total.count, 6);
    // After the repeated 10s, both the rise to 20 and the fall to 5 are appended.
    EXPECT_EQ(std::vector<int32_t>(h.total.data, h.total.data + 6),
              (std::vector<int32_t>{10, 10, 10, 10, 20, 5}));
    EXPECT_EQ(std::vector<int32_t>(h.npot.data, h.npot.data + 6), (std::vector<int32_t>{3, 3, 3, 3, 6, 1}));
    // Peaks follow the largest value of each series, 20, 8 and 6, so the fall to 5 leaves them as
    // they were.
    EXPECT_EQ(h.peak_total, 20);
    EXPECT_EQ(h.peak_gpu, 8);
    EXPECT_EQ(h.peak_npot, 6);
}

// Lines after the listing's first line, in order.
std::vector<std::string> Listing() {
    // If no line contains the heading, first is end and the result is empty.
    std::vector<std::string> lines = ConsoleLines();
    auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("Listing Resource Usage.") != std::string::npos;
    });
    return std::vector<std::string>(first, lines.end());
}

TEST_F(MemoryEstimates, ListingNamesEveryResource) {
    const char* names[] = {"hero", "shadow", "music", "click"};
    Bitmap(0, names[0], 100, 50, true, 128, 64);
    // ref_count 3 must appear as refc=3; without pixels this bitmap has no sysmem field.
    Bitmap(2, names[1], 10, 10, false, 16, 16).ref_count = 3;
    Sound(0, names[2], 5 * 1048576);
    Sound(1, names[3], 2048);
    ZNI_ListResourceUsage();
    const std::vector<std::string> lines = Listing();
    const std::vector<std::string> expected = {
        "Listing Resource Usage.",
        "Bitmaps:",
        "Bitmap #000 100x50 'hero' refc=1 sysmem=19.5KB gpumem=32.0KB texture=128x64",
        "Bitmap #002 10x10 'shadow' refc=3 gpumem=1.0KB  texture=16x16",
        "Sounds:",
        "Sound #000 'music' sysmem=5120.0KB",
        "Assuming Sound #000 'music' is music and not counting its memory",
        "Sound #001 'click' sysmem=2.0KB",
        "Fonts:",
        "Total 52.5KB allocated for bitmaps in (system+gpu) memory.",
        "Total 2.0KB allocated for sounds in system memory.",
        "Total 0.0KB allocated for fonts in (system+gpu) memory.",
        "Total 54.5KB allocated for all resources.",
    };
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        std::string text = line;
        // Console lines may begin with a newline; it is dropped. Empty lines and state-size lines
        // are skipped, because they are not part of the fixed listing.
        if (!text.empty() && text[0] == '\n') text.erase(0, 1);
        if (!text.empty() && text.find("ZANTH state size is ") != 0) seen.push_back(text);
    }
    // After the fixed part come the hogs heading and one line for each of the four resources.
    ASSERT_GE(seen.size(), expected.size() + 4);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + expected.size()), expected);
    // The hogs are sorted by size. hero combines 19.5 KB system and 32 KB GPU into 52 KB, and
    // music, which is not counted, comes last with 0 KB.
    EXPECT_EQ(std::vector<std::string>(seen.begin() + expected.size(), seen.end()),
              (std::vector<std::string>{"TOP4 Memory Hogs", "#001 GFX 52KB 100x50 hero", "#002 SND 2KB click",
                                        "#003 GFX 1KB 10x10 shadow", "#004 SND 0KB music"}));
}

TEST_F(MemoryEstimates, ListingShowsTheFiftyLargest) {
    static char names[60][8];
    for (int i = 0; i < 60; i++) {
        snprintf(names[i], sizeof names[i], "s%d", i);
        // Slots i and i + 30 hold the same size, so each size from 0 to 29 KB appears twice.
        Sound(i, names[i], 1024 * (i % 30));  // sizes 0..29 KB, each twice
    }
    ZNI_ListResourceUsage();
    std::vector<std::string> hogs;
    bool in_hogs = false;
    for (const std::string& line : Listing()) {
        if (line == "TOP50 Memory Hogs")
            in_hogs = true;
        else if (in_hogs)
            hogs.push_back(line);
    }
    ASSERT_EQ(hogs.size(), 50u);
    EXPECT_EQ(hogs[0], "#001 SND 29KB s29");
    EXPECT_EQ(hogs[1], "#002 SND 29KB s59");  // equal sizes keep pool order
    EXPECT_EQ(hogs[2], "#003 SND 28KB s28");
    // Sizes go down in pairs, so entry 2k + 1 (counting from 0) has size 29 - k KB; entry 49 is
    // the second of size 5, s35 in slot 35.
    EXPECT_EQ(hogs[49], "#050 SND 5KB s35");
}

}  // namespace
}  // namespace zntest
