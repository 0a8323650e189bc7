// Atlas packing: sizes chosen, rectangles, pixels and gaps, refusals, and repacking a record
// whose old texture and pixels must go. Records are built by the tests; the recording renderer
// of tests/bitmap/pool_fixture.h stands in for the GPU.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/bitmap.h"
#include "pool_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Source records with their own opaque pixels: byte 0 = x, byte 1 = y, byte 2 = the index.
struct Sources {
    // records owns the bitmaps and list points into it; records is never resized after
    // construction, so the pointers stay valid.
    std::vector<znBitmap> records;
    std::vector<znBitmap*> list;

    explicit Sources(const std::vector<std::pair<int, int>>& sizes) : records(sizes.size()) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            znBitmap& b = records[i];
            b = znBitmap{};
            b.width = b.pixel_width = sizes[i].first;
            b.height = b.pixel_height = sizes[i].second;
            // Pixels come from malloc and are freed by the destructor; x, y and the index wrap at
            // 256 through the uint8_t casts.
            b.pixels =
                static_cast<uint8_t*>(std::malloc(static_cast<size_t>(b.pixel_width) * b.pixel_height * 4));
            for (int y = 0; y < b.pixel_height; ++y)
                for (int x = 0; x < b.pixel_width; ++x) {
                    uint8_t* p = b.pixels + (static_cast<size_t>(y) * b.pixel_width + x) * 4;
                    p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y),
                    p[2] = static_cast<uint8_t>(i);
                    p[3] = 255;
                }
        }
        // Pointers are taken only once every record exists.
        for (znBitmap& b : records) list.push_back(&b);
    }
    ~Sources() {
        for (znBitmap& b : records) std::free(b.pixels);
    }
};

// Pixels are row-major RGBA, four bytes each, so (x, y) starts at (y * pixel_width + x) * 4.
Bytes At(const znBitmap& b, int x, int y) {
    const uint8_t* p = b.pixels + (static_cast<size_t>(y) * b.pixel_width + x) * 4;
    return Bytes(p, p + 4);
}

struct Rect {
    float u_min, v_min, u_max, v_max;
};

// Compared with EXPECT_EQ, so expected values must be computed as pixel positions divided by the
// atlas size, exactly as the cases do.
void ExpectRect(const znBitmap& b, Rect r, const std::string& label) {
    EXPECT_EQ(b.hw.u_min, r.u_min) << label;
    EXPECT_EQ(b.hw.v_min, r.v_min) << label;
    EXPECT_EQ(b.hw.u_max, r.u_max) << label;
    EXPECT_EQ(b.hw.v_max, r.v_max) << label;
}

// The record the tests pack into, freed like a sequence's atlas.
struct AtlasRecord : znBitmap {
    // Starts zeroed, so a first pack meets no old name or pixels; the destructor frees them with
    // free.
    AtlasRecord() : znBitmap{} {}
    ~AtlasRecord() {
        std::free(pixels);
        std::free(name);
    }
};

}  // namespace

class Atlas : public PoolTest {
   protected:
    // Console lines holding part, in the order they were written.
    static std::vector<std::string> LinesWith(const std::string& part) {
        std::vector<std::string> out;
        for (const std::string& line : zntest::ConsoleLines())
            if (line.find(part) != std::string::npos) out.push_back(line);
        return out;
    }
};

TEST_F(Atlas, PlacesOnShelvesOfTheTallestHeight) {
    struct Case {
        const char* label;
        std::vector<std::pair<int, int>> sizes;
        int w, h;
        std::vector<std::pair<int, int>> at;  // each bitmap's top-left corner
    } cases[] = {
        {"one 30 x 30", {{30, 30}}, 64, 64, {{2, 2}}},
        {"tall then short", {{30, 30}, {30, 4}, {30, 4}}, 64, 128, {{2, 2}, {2, 34}, {2, 66}}},
        {"side by side", {{10, 10}, {10, 10}}, 32, 32, {{2, 2}, {14, 2}}},
    };
    // In "one 30 x 30" the bitmap sits at (2, 2) of 64 x 64, so its UVs run from 2/64 to 32/64. In
    // "tall then short" rows start at 2, 34 and 66, 32 apart even for the 4-high bitmaps; in "side
    // by side" the second starts at 14, two pixels after the first ends at 12.
    for (const Case& c : cases) {
        Sources sources(c.sizes);
        AtlasRecord atlas;
        ASSERT_TRUE(ZNI_PackBitmaps(&atlas, sources.list.data(), (int)sources.list.size())) << c.label;
        EXPECT_STREQ(atlas.name, "atlas");
        EXPECT_EQ(atlas.pack_mode, ZN_NO_PADDING);
        EXPECT_EQ(atlas.pixel_width, c.w) << c.label;
        EXPECT_EQ(atlas.pixel_height, c.h) << c.label;
        EXPECT_EQ(atlas.width, c.w);
        EXPECT_EQ(atlas.height, c.h);
        EXPECT_TRUE(atlas.flags & ZN_BITMAP_HAS_ALPHA);
        for (size_t i = 0; i < c.at.size(); ++i) {
            const znBitmap& b = sources.records[i];
            const auto [x, y] = c.at[i];
            ExpectRect(b,
                       {(float)x / c.w, (float)y / c.h, (float)(x + b.pixel_width) / c.w,
                        (float)(y + b.pixel_height) / c.h},
                       std::string(c.label) + " #" + std::to_string(i));
            const int last_x = b.pixel_width - 1, last_y = b.pixel_height - 1;
            // Corner pixels carry the source's own x, y and index, so each source is found whole,
            // unflipped and in its own place.
            EXPECT_EQ(At(atlas, x, y), (Bytes{0, 0, (uint8_t)i, 255})) << c.label;
            EXPECT_EQ(At(atlas, x + last_x, y + last_y),
                      (Bytes{(uint8_t)last_x, (uint8_t)last_y, (uint8_t)i, 255}))
                << c.label;
        }
    }
    // The gap next to an opaque edge takes its colour with alpha 0; far corners stay empty.
    Sources one({{30, 30}});
    AtlasRecord atlas;
    ASSERT_TRUE(ZNI_PackBitmaps(&atlas, one.list.data(), 1));
    // 30 pixels from 2 end at 32, half of 64.
    EXPECT_EQ(one.records[0].hw.u_max, 0.5f);
    EXPECT_EQ(one.records[0].hw.v_max, 0.5f);
    // Pixel (1, 10) lies in the gap just left of the bitmap's left edge at x = 2.
    Bytes edge = At(atlas, 2, 10);
    edge[3] = 0;
    EXPECT_EQ(At(atlas, 1, 10), edge);
    EXPECT_EQ(At(atlas, 0, 0), (Bytes{0, 0, 0, 0}));
}

TEST_F(Atlas, TenBitmapsTakeTheSquarestOfTheSmallestSizes) {
    // Ten 100 x 20 bitmaps take 20000 pixels; each candidate size has 32768, hence 0.61 full.
    Sources ten(std::vector<std::pair<int, int>>(10, {100, 20}));
    AtlasRecord atlas;
    ASSERT_TRUE(ZNI_PackBitmaps(&atlas, ten.list.data(), 10));
    EXPECT_EQ(LinesWith("Fits into"),
              (std::vector<std::string>{"Fits into 1024x32 (0.61 full)", "Fits into 512x64 (0.61 full)",
                                        "Fits into 256x128 (0.61 full)", "Fits into 128x256 (0.61 full)"}));
    EXPECT_EQ(
        LinesWith("Choosing"),
        (std::vector<std::string>{"Choosing 128x256, packing pixels... (ratio 1.25 vs single images)"}));
    EXPECT_EQ(LinesWith("Successfully packed"),
              (std::vector<std::string>{"Successfully packed 10 bitmaps into 128x256 atlas."}));
    // Times 128 and 256 these are x 2 to 102 and y 200 to 220: the tenth row starts at 2 + 9 * 22,
    // rows of 20 with 2-pixel gaps.
    ExpectRect(ten.records[9], {0.015625f, 0.78125f, 0.796875f, 0.859375f}, "10th");
}

TEST_F(Atlas, RefusalsLeaveTheAtlasRecordAlone) {
    AtlasRecord atlas;
    atlas.name = strdup("old");
    atlas.pixels = static_cast<uint8_t*>(std::calloc(4, 1));
    atlas.pixel_width = atlas.pixel_height = 1;
    // The address is kept to check that the refusals neither free nor replace the pixels.
    uint8_t* const kept = atlas.pixels;

    // One pixel under 2048 wide is still refused, with the message both logged and shown as a
    // popup.
    Sources wide({{2047, 1}});
    EXPECT_FALSE(ZNI_PackBitmaps(&atlas, wide.list.data(), 1));
    const std::string too_large =
        "ZNI_PackBitmaps unable to find large enough atlas size for 1 bitmaps (first bm size 2047x1). All "
        "bitmaps "
        "need to fit into 2048x2048 atlas for 100% cross-platform compatibility.";
    EXPECT_EQ(LinesWith("ZNI_PackBitmaps unable"), (std::vector<std::string>{too_large}));
    EXPECT_TRUE(PopupShown(too_large));

    // Five 1000 x 1000 bitmaps hold 5,000,000 pixels, more than 2048 * 2048 = 4,194,304.
    Sources many(std::vector<std::pair<int, int>>(5, {1000, 1000}));
    EXPECT_FALSE(ZNI_PackBitmaps(&atlas, many.list.data(), 5));

    // An empty list is refused with a warning naming 0.
    EXPECT_FALSE(ZNI_PackBitmaps(&atlas, nullptr, 0));
    EXPECT_EQ(LinesWith("WARNING: Failed to tile 0 bitmaps into any atlas.").size(), 1u);
    // One null entry refuses the whole call, and the warning counts both entries.
    znBitmap* holes[2] = {wide.list[0], nullptr};
    EXPECT_FALSE(ZNI_PackBitmaps(&atlas, holes, 2));
    EXPECT_EQ(LinesWith("WARNING: Failed to tile 2 bitmaps into any atlas.").size(), 1u);

    // After all four refusals the record still holds its old name, pixels and size.
    EXPECT_STREQ(atlas.name, "old");
    EXPECT_EQ(atlas.pixels, kept);
    EXPECT_EQ(atlas.pixel_width, 1);
}

// The old texture is freed on the main thread at once, or from a worker by the next frame's
// queue; the old pixels and name go either way (LeakSanitizer watches the sanitizer run).
TEST_F(Atlas, RepackingALoadedAtlasDropsItsTextureAndPixels) {
    // The same repack runs on the main thread and then on a worker.
    for (bool worker : {false, true}) {
        ZNI_TestResetBitmaps();
        Sources first({{30, 30}});
        Sources second({{10, 10}, {10, 10}});
        AtlasRecord atlas;
        ASSERT_TRUE(ZNI_PackBitmaps(&atlas, first.list.data(), 1));
        // Uploads the 64 x 64 atlas so the repack meets a live texture.
        ASSERT_TRUE(ZNI_CallRendererToLoadBitmap(&atlas));
        ASSERT_TRUE(atlas.hw.loaded);
        ASSERT_EQ(rec->live_textures.size(), 1u);

        bool packed = false;
        auto repack = [&] { packed = ZNI_PackBitmaps(&atlas, second.list.data(), 2); };
        if (worker) {
            // From a worker the free is only queued: the renderer sees no call off the main
            // thread, and the texture lives until ZNI_ProcessResourceQueue runs.
            std::thread(repack).join();
            EXPECT_EQ(rec->off_main_ops, 0);
            EXPECT_EQ(rec->live_textures.size(), 1u) << "freed by the next frame";
            ZNI_ProcessResourceQueue();
        } else {
            repack();
        }
        EXPECT_TRUE(packed);
        EXPECT_TRUE(rec->live_textures.empty()) << "worker " << worker;
        EXPECT_EQ(rec->bad_frees, 0);
        // The last texture operation frees the first atlas's 64 x 64 texture.
        EXPECT_EQ(rec->TextureOps().back(), "free 64x64") << "worker " << worker;
        EXPECT_FALSE(atlas.hw.loaded);
        EXPECT_EQ(atlas.hw.texture, nullptr);
        // Two 10 x 10 bitmaps pack into 32 x 32, as in the "side by side" case.
        EXPECT_EQ(atlas.pixel_width, 32);
        EXPECT_STREQ(atlas.name, "atlas");
    }
}
