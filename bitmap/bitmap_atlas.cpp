// Atlas packing: copies a list of bitmaps onto equal-height shelves of one new power-of-two
// atlas (sides 32 to 2048, 2-pixel gaps), the smallest and then squarest size that holds them
// all, and gives each its rectangle in the atlas. Pixels only; the caller uploads the atlas.
// A set that fits no 2048 x 2048 atlas leaves the atlas record as it was and answers false.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_loader.h"
#include "core/core.h"

constexpr int kGap = 2;
constexpr int kMaxSide = 2048;

struct AtlasSize {
    int width = 0;
    int height = 0;
};

// ------------------------------------------------------------------ layout

// Walks the shelf layout for a W x H atlas: every bitmap on shelves as tall as the tallest
// one. Calls place(i, x, y) for each when given; false as soon as one does not fit.
template <typename Place>
static bool WalkShelves(znBitmap** list, int count, int64_t w, int64_t h, int64_t shelf, Place place) {
    int64_t x = kGap;
    int64_t y = kGap;
    for (int i = 0; i < count; ++i) {
        const int64_t width = list[i]->pixel_width;
        if (y + shelf + kGap > h || x + width + kGap > w) return false;
        place(i, x, y);
        x += width + kGap;
        if (i + 1 < count && x + list[i + 1]->pixel_width + kGap > w) {
            y += shelf + kGap;
            x = kGap;
        }
    }
    return true;
}

static int64_t NextPowerOfTwo(int64_t side) {
    int64_t p = 1;
    while (p < side) p <<= 1;
    return p;
}

// The smallest fitting size, squarer shapes winning among equal areas; width 0 when none fits.
static AtlasSize ChooseSize(znBitmap** list, int count, int64_t shelf, int64_t used_area) {
    AtlasSize best;
    int64_t best_area = int64_t{4096} * 4096;
    double best_ratio = 0;
    for (int e = 10; e <= 12 && best.width == 0; ++e) {
        for (int a = e - 5; a <= e; ++a) {
            for (int b = e - 5; b <= e; ++b) {
                const int64_t w = int64_t{1} << b;
                const int64_t h = int64_t{1} << a;
                if (w > kMaxSide || h > kMaxSide || w * h > best_area) continue;
                const double ratio = static_cast<double>(w < h ? w : h) / static_cast<double>(w < h ? h : w);
                if (w * h == best_area && ratio < best_ratio) continue;
                if (!WalkShelves(list, count, w, h, shelf, [](int, int64_t, int64_t) {})) continue;
                ZN_Log("Fits into %dx%d (%.2f full)", static_cast<int>(w), static_cast<int>(h),
                       static_cast<double>(used_area) / static_cast<double>(w * h));
                best_area = w * h;
                best_ratio = ratio;
                best.width = static_cast<int>(w);
                best.height = static_cast<int>(h);
            }
        }
    }
    return best;
}

// ------------------------------------------------------------------ the atlas record

// Everything the record held before goes: its texture (queued off the renderer thread), frames,
// pixels and texts; then it starts again as "atlas".
static void ResetAtlasRecord(znBitmap* atlas) {
    if (atlas->hw.loaded || atlas->hw.texture) ZNI_ReleaseBitmapHardwareData(atlas);
    ZNI_FreeBitmapFrames(atlas);
    if (atlas->pixels) ZNI_FreeImagePixels(atlas);
    std::free(atlas->name);
    std::free(atlas->file_name);
    ZNI_InitBitmap(atlas, "atlas");
}

bool ZNI_PackBitmaps(znBitmap* atlas, znBitmap** list, int count) {
    bool usable = atlas && list && count >= 1;
    for (int i = 0; usable && i < count; ++i)
        usable = list[i] && list[i]->pixel_width >= 0 && list[i]->pixel_height >= 0;
    if (!usable) {
        ZN_Log("WARNING: Failed to tile %d bitmaps into any atlas.", count);
        return false;
    }
    int64_t shelf = 0;
    int64_t used_area = 0;
    int64_t single_area = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t w = list[i]->pixel_width;
        const int64_t h = list[i]->pixel_height;
        shelf = h > shelf ? h : shelf;
        used_area += w * h;
        single_area += NextPowerOfTwo(w) * NextPowerOfTwo(h);
    }
    const AtlasSize size = ChooseSize(list, count, shelf, used_area);
    if (size.width == 0) {
        // Seen outside developer mode too; the caller takes its failure path.
        static const char* const kTooLarge =
            "ZNI_PackBitmaps unable to find large enough atlas size for %d bitmaps (first bm size %dx%d). "
            "All "
            "bitmaps need to fit into %dx%d atlas for 100%% cross-platform compatibility.";
        ZN_LogEx(ZN_LOG_WARNING, kTooLarge, count, list[0]->pixel_width, list[0]->pixel_height, kMaxSide,
                 kMaxSide);
        ZN_Popup(ZN_POPUP_WARNING, kTooLarge, count, list[0]->pixel_width, list[0]->pixel_height, kMaxSide,
                 kMaxSide);
        return false;
    }
    const int64_t w = size.width;
    const int64_t h = size.height;
    ZN_Log("Choosing %dx%d, packing pixels... (ratio %.2f vs single images)", size.width, size.height,
           static_cast<double>(single_area) / static_cast<double>(w * h));
    uint8_t* pixels = ZNI_AllocatePixelBlock(w, h);
    if (!pixels) {
        ZN_LogEx(ZN_LOG_WARNING, "WARNING: Failed to tile %d bitmaps into any atlas.", count);
        return false;
    }

    ResetAtlasRecord(atlas);
    atlas->pack_mode = ZN_NO_PADDING;
    atlas->pixels = pixels;
    atlas->width = atlas->pixel_width = size.width;
    atlas->height = atlas->pixel_height = size.height;
    atlas->flags |= ZN_BITMAP_HAS_ALPHA;  // so the gaps next to opaque edges take their colour
    WalkShelves(list, count, w, h, shelf, [&](int i, int64_t x, int64_t y) {
        znBitmap* b = list[i];
        const size_t row_bytes = static_cast<size_t>(b->pixel_width) * 4;
        if (b->pixels && row_bytes > 0) {
            for (int64_t row = 0; row < b->pixel_height; ++row)
                std::memcpy(pixels + (static_cast<size_t>(y + row) * w + x) * 4,
                            b->pixels + static_cast<size_t>(row) * row_bytes, row_bytes);
        }
        b->hw.u_min = static_cast<float>(x) / static_cast<float>(w);
        b->hw.v_min = static_cast<float>(y) / static_cast<float>(h);
        b->hw.u_max = static_cast<float>(x + b->pixel_width) / static_cast<float>(w);
        b->hw.v_max = static_cast<float>(y + b->pixel_height) / static_cast<float>(h);
    });
    ZNI_BleedTransparentPixels(atlas);
    ZN_Log("Successfully packed %d bitmaps into %dx%d atlas.", count, size.width, size.height);
    return true;
}
