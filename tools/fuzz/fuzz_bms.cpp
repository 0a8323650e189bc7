// Fuzz target: bitmap-sequence files read from a memory-backed file through the engine's file
// entries, reaching the RLE reader and the embedded PNG, with the pixel limit lowered. A read
// that succeeds must give frames with sizes and rectangles in range and an atlas whose pixel
// block is exactly width x height x 4 bytes; a failed read leaves the bitmap as it was. Odd
// lengths also go through the bare RLE reader.
#include <sanitizer/allocator_interface.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_loader_testctl.h"
#include "bitmap/bitmap_sequence.h"
#include "core/core_state.h"
#include "core/core_string.h"
#include "tools/fuzz/fuzz_check.h"
#include "tools/fuzz/fuzz_data_files.h"

namespace {

constexpr int64_t kPixelLimit = 1 << 20;

bool InUnitRange(float v) {
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzzfiles::Setup();
        ImageLoaderTest_SetPixelLimit(kPixelLimit);
        return true;
    }();
    (void)ready;
    fuzzfiles::Bytes().assign(reinterpret_cast<const char*>(data), size);
    zn_render.bgr_pixel_order = size & 1;

    znBitmap b{};
    b.name = StrDup("fuzz.bms");
    if (ZNI_ReadBitmapSequence(&b, "fuzz.bms")) {
        CHECK(b.frames != nullptr && b.frame_count >= 1);
        CHECK(b.atlas != nullptr && b.atlas->pixels != nullptr);
        const znBitmap* a = b.atlas;
        CHECK(ZNI_IsImageSizeAllowed(a->pixel_width, a->pixel_height));
        CHECK(int64_t{a->pixel_width} * a->pixel_height <= kPixelLimit);
        CHECK(__sanitizer_get_allocated_size(a->pixels) ==
              static_cast<size_t>(a->pixel_width) * a->pixel_height * 4);
        for (int32_t i = 0; i < b.frame_count; ++i) {
            const znBitmap& f = b.frames[i];
            CHECK(f.width >= 1 && f.width <= 65535 && f.height >= 1 && f.height <= 65535);
            CHECK(InUnitRange(f.hw.u_min) && InUnitRange(f.hw.v_min) && InUnitRange(f.hw.u_max) &&
                  InUnitRange(f.hw.v_max));
            CHECK(f.atlas == b.atlas && f.pixels == nullptr);
        }
    } else {
        CHECK(b.frames == nullptr && b.atlas == nullptr && b.frame_count == 0);
    }
    ZNI_FreeBitmapFrames(&b);
    std::free(b.name);

    if (size & 1) {
        znFileHandle* file = fuzzfiles::Open("fuzz.rle", "rb");
        znBitmap r{};
        if (ZNI_ReadRLEImage(&r, file)) {
            CHECK(__sanitizer_get_allocated_size(r.pixels) ==
                  static_cast<size_t>(r.pixel_width) * r.pixel_height * 4);
        } else {
            CHECK(r.pixels == nullptr);
        }
        std::free(r.pixels);
        zntest::MemoryClose(file);
    }
    return 0;
}
