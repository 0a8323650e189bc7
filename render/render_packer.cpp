// Bitmap texture packer. Pixels are already in the renderer's byte order; the border only
// copies and clears whole pixels, so the order does not matter here. The usual path writes
// straight into locked texture memory without allocating.
#include "render/render_packer.h"

#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "render/draw_internal.h"
#include "render/render_internal.h"

namespace {

// v & (v - 1) clears the lowest set bit, so it is 0 only for a single set bit: 8 & 7 = 0, but 12 &
// 11 = 8.
bool IsPow2(int32_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// The row is widened to ptrdiff_t before the multiply, so row times pitch is not computed in int.
uint8_t* Row(const BitmapTexturePacker* p, int32_t row) {
    return p->target_pixels + static_cast<ptrdiff_t>(row) * p->target_pitch;
}

void CopyPixel(const BitmapTexturePacker* p, int32_t to_x, int32_t to_y, int32_t from_x, int32_t from_y) {
    std::memcpy(Row(p, to_y) + to_x * 4, Row(p, from_y) + from_x * 4, 4);
}

// Alpha is the fourth byte in either byte order.
void ClearAlpha(const BitmapTexturePacker* p, int32_t x, int32_t y) {
    Row(p, y)[x * 4 + 3] = 0;
}

// The image already sits at (pad_x, pad_y); only the ring around it is written, and anything
// beyond it up to the texture size is left as it is.
void FillPadding(const BitmapTexturePacker* p, int mode) {
    if ((p->pad_x == 0 && p->pad_y == 0) || !p->target_pixels) return;
    if (mode != ZN_PAD_EXPAND && mode != ZN_PAD_TRANSPARENT) return;
    const znBitmap* b = p->bitmap;
    const int32_t top = 0;
    const int32_t bottom = b->pixel_height + 2 * p->pad_y - 1;  // last border row
    const int32_t left = p->pad_x;
    const int32_t right = p->pad_x + b->pixel_width - 1;  // last image column
    // Border rows come first, over image columns only, copied from the adjacent image row; the
    // column pass below also spans these rows, so each corner takes the nearest image corner
    // pixel.
    if (p->pad_y > 0) {
        std::memcpy(Row(p, top) + left * 4, Row(p, top + 1) + left * 4,
                    static_cast<size_t>(b->pixel_width) * 4);
        std::memcpy(Row(p, bottom) + left * 4, Row(p, bottom - 1) + left * 4,
                    static_cast<size_t>(b->pixel_width) * 4);
    }
    // Without border rows pad_y is 0 here, so the column pass covers image rows 0 to pixel_height
    // - 1.
    const int32_t first_row = p->pad_y > 0 ? top : p->pad_y;
    const int32_t last_row = p->pad_y > 0 ? bottom : b->pixel_height - 1;
    if (p->pad_x > 0) {
        for (int32_t y = first_row; y <= last_row; ++y) {
            CopyPixel(p, left - 1, y, left, y);
            CopyPixel(p, right + 1, y, right, y);
        }
    }
    // Transparent mode keeps the copied colour and zeroes only the ring's alpha, so a filtered
    // edge fades to the edge's own colour.
    if (mode != ZN_PAD_TRANSPARENT) return;
    if (p->pad_y > 0) {
        for (int32_t x = 0; x < p->target_width; ++x) {
            ClearAlpha(p, x, top);
            ClearAlpha(p, x, bottom);
        }
    }
    if (p->pad_x > 0) {
        for (int32_t y = first_row; y <= last_row; ++y) {
            ClearAlpha(p, left - 1, y);
            ClearAlpha(p, right + 1, y);
        }
    }
}

}  // namespace

// Example: 300 gives 512, 1023 gives 1024, and 1024 stays; the loop stops at 1 << 30, so the shift
// cannot overflow.
int32_t ZNR_NextPow2(int32_t value) {
    if (value <= 0 || IsPow2(value)) return value;
    int32_t result = 1;
    while (result < value && result < (1 << 30)) result <<= 1;
    return result;
}

namespace BitmapPacker {

void BeginPacking(znBitmap* b, BitmapTexturePacker* packer) {
    if (!b) {
        ZNI_DrawPopup(ZN_POPUP_WARNING,
                      "BitmapPacker::BeginPacking got null bitmap pointer. This should never happen.");
        return;
    }
    // Only warns: packing goes on, and PackPixels copies nothing when pixels is null.
    if (!b->pixels)
        ZNI_DrawPopup(ZN_POPUP_WARNING,
                      "BitmapPacker::BeginPacking bitmap '%s' has no pixels. This should never happen.",
                      b->name ? b->name : "");
    packer->bitmap = b;
    if (b->pixel_width == 0 || b->pixel_height == 0) {
        b->pixel_width = b->width;
        b->pixel_height = b->height;
    }
    // Names containing "textures/" and bitmaps with power-of-two sides are packed without padding.
    if ((b->name && std::strstr(b->name, "textures/")) || (IsPow2(b->pixel_width) && IsPow2(b->pixel_height)))
        b->pack_mode = ZN_NO_PADDING;
    // A transparent border is kept only for bitmaps with alpha; the others expand their edge
    // instead.
    if (!(ZNI_LoadBitmapFlags(b) & ZN_BITMAP_HAS_ALPHA) && b->pack_mode == ZN_PAD_TRANSPARENT)
        b->pack_mode = ZN_PAD_EXPAND;
    // Modes up to 2 start with a one-texel border on both axes; the size rules below can drop it
    // per axis.
    int32_t pad = b->pack_mode <= 2 ? 1 : 0;
    packer->pad_x = pad;
    packer->pad_y = pad;
    // A power-of-two side of 1024 or more loses its border, since 1024 + 2 would need a 2048
    // texture.
    if (b->pixel_width >= 1024 && IsPow2(b->pixel_width)) packer->pad_x = 0;
    if (b->pixel_height >= 1024 && IsPow2(b->pixel_height)) packer->pad_y = 0;
    // 1023, 2047, ... plus one border texel would otherwise double the texture.
    if (b->pixel_width >= 1023 && b->pixel_width + packer->pad_x == ZNR_NextPow2(b->pixel_width))
        packer->pad_x = 0;
    if (b->pixel_height >= 1023 && b->pixel_height + packer->pad_y == ZNR_NextPow2(b->pixel_height))
        packer->pad_y = 0;
    if (packer->pad_x == 0 && packer->pad_y == 0) b->pack_mode = ZN_NO_PADDING;
    // Example: 300x200 with a border of 1 needs 302x202, so the texture is 512x256.
    packer->target_width = ZNR_NextPow2(b->pixel_width + 2 * packer->pad_x);
    packer->target_height = ZNR_NextPow2(b->pixel_height + 2 * packer->pad_y);
}

void PackPixels(uint8_t* destination, int32_t pitch, BitmapTexturePacker* packer) {
    znBitmap* b = packer->bitmap;
    if (!b) return;
    // Same size means no border and power-of-two sides, so the image already is the texture block.
    const bool same_size = packer->target_width == b->pixel_width && packer->target_height == b->pixel_height;
    if (destination) {
        packer->target_pixels = destination;
        packer->target_pitch = pitch;
        packer->owns_target = 0;
    } else {
        packer->target_pitch = packer->target_width * 4;
        // No destination and no resizing: the bitmap's own pixels serve as the block, and nothing
        // is allocated or copied.
        if (same_size) {
            packer->target_pixels = b->pixels;
            packer->owns_target = 0;
        } else {
            // calloc zeroes the block, so texels outside the image and its border start at 0.
            packer->target_pixels = static_cast<uint8_t*>(std::calloc(
                static_cast<size_t>(packer->target_width) * static_cast<size_t>(packer->target_height), 4));
            packer->owns_target = packer->target_pixels ? 1 : 0;
        }
    }
    // On failure target_pixels stays null, and EndPacking still writes the size and rectangle.
    if (!packer->target_pixels) {
        ZNI_DrawLog(ZN_LOG_WARNING, "BitmapTexturePacker unable to get target pixel memory.\n");
        packer->owns_target = 0;
        return;
    }
    if (packer->target_pixels == b->pixels || !b->pixels) return;
    const size_t row_bytes = static_cast<size_t>(b->pixel_width) * 4;
    if (same_size) {
        // When the pitch equals the row size, one copy moves all rows; otherwise each row is
        // copied to its own pitch.
        if (static_cast<size_t>(packer->target_pitch) == row_bytes) {
            std::memcpy(packer->target_pixels, b->pixels, row_bytes * static_cast<size_t>(b->pixel_height));
        } else {
            for (int32_t r = 0; r < b->pixel_height; ++r)
                std::memcpy(Row(packer, r), b->pixels + row_bytes * static_cast<size_t>(r), row_bytes);
        }
        return;
    }
    for (int32_t r = 0; r < b->pixel_height; ++r)
        std::memcpy(Row(packer, packer->pad_y + r) + packer->pad_x * 4,
                    b->pixels + row_bytes * static_cast<size_t>(r), row_bytes);
    FillPadding(packer, b->pack_mode);
}

void EndPacking(BitmapTexturePacker* packer) {
    // Freed only when the packer allocated it; the pointer is cleared, so a second call frees
    // nothing.
    if (packer->owns_target) std::free(packer->target_pixels);
    packer->target_pixels = nullptr;
    packer->owns_target = 0;
    znBitmap* b = packer->bitmap;
    if (!b) return;
    const float tw = static_cast<float>(packer->target_width);
    const float th = static_cast<float>(packer->target_height);
    b->hw.texture_width = packer->target_width;
    b->hw.texture_height = packer->target_height;
    // The image's rectangle in texture coordinates: 300x200 in 512x256 with a border of 1 gives u
    // from 1/512 to 301/512 and v from 1/256 to 201/256.
    b->hw.u_min = static_cast<float>(packer->pad_x) / tw;
    b->hw.v_min = static_cast<float>(packer->pad_y) / th;
    b->hw.u_max = static_cast<float>(b->pixel_width + packer->pad_x) / tw;
    b->hw.v_max = static_cast<float>(b->pixel_height + packer->pad_y) / th;
}

}  // namespace BitmapPacker
