// Bitmap texture packer: turns one bitmap's pixels into the pixel block of its power-of-two
// texture, with a one-texel border where linear filtering needs one, and writes the texture
// size and the bitmap's rectangle in it into the bitmap's GPU data.
// Order for one upload: BeginPacking, get a destination of target_width x target_height,
// PackPixels, EndPacking.
#pragma once

#include <cstdint>

#include "zanth.h"

struct BitmapTexturePacker {
    uint8_t* target_pixels = nullptr;  // destination block, 4 bytes a pixel
    int32_t target_width = 0;          // a power of two
    int32_t target_height = 0;
    int32_t target_pitch = 0;    // bytes from one destination row to the next
    int32_t pad_x = 0;           // 0 or 1 border column on each side
    int32_t pad_y = 0;           // 0 or 1 border row at top and bottom
    uint8_t owns_target = 0;     // the packer allocated target_pixels
    znBitmap* bitmap = nullptr;  // not owned
};

namespace BitmapPacker {

// Decides the padding (changing the bitmap's pack mode where the rules say) and the texture size.
void BeginPacking(znBitmap* bitmap, BitmapTexturePacker* packer);
// Copies the pixels into destination (pitch bytes a row), or into a block of its own when
// destination is null, and fills the border.
void PackPixels(uint8_t* destination, int32_t pitch, BitmapTexturePacker* packer);
// Frees an owned block; writes texture size and rectangle into the bitmap.
void EndPacking(BitmapTexturePacker* packer);

}  // namespace BitmapPacker
