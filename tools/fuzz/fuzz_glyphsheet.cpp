// Fuzz target: a glyph sheet and its "glyphs" nodes cut into an 8-bit font, then kerned.
// Input: byte 0 the sheet width - 1 (1..256), byte 1 the node count (0..63), byte 2 the global
// spacing, byte 3 the scale in tenths; then three bytes per node (id, span, spacing), the
// ids offset by 30 so the out-of-range cases are reached; the rest is the sheet's alpha bytes,
// row by row. Every cut glyph must lie inside the sheet and hold exactly its own pixels.
#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/core_state.h"
#include "font/font_gen_internal.h"
#include "fs/fs_data.h"
#include "tools/fuzz/fuzz_check.h"
#include "tools/fuzz/fuzz_data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzfiles::Setup();
    (void)ready;
    if (size < 4) return 0;
    const int width = data[0] + 1;
    const int node_count = data[1] % 64;
    const int spacing = static_cast<int8_t>(data[2]);
    const float scale = (data[3] % 40 + 1) / 10.0f;
    size_t pos = 4;
    znDataArray nodes;
    for (int i = 0; i < node_count && pos + 3 <= size; ++i, pos += 3) {
        znDataNode* node = znDataArray::AddNode(&nodes);
        if (data[pos] != 0) znDataNode::SetParam(node, "id", std::to_string(data[pos] + 30).c_str());
        znDataNode::SetParam(node, "span", std::to_string(data[pos + 1] % 5).c_str());
        znDataNode::SetParam(node, "spacing", std::to_string(static_cast<int8_t>(data[pos + 2])).c_str());
    }
    const int height = static_cast<int>((size - pos) / width);
    if (height < 1 || height > 256) return 0;

    znBitmap sheet{};
    CHECK(ZNI_SetGlyphImage(&sheet, width, height));
    for (int i = 0; i < width * height; ++i) sheet.pixels[i * 4 + 3] = data[pos + i];

    znFont font{};
    font.name = const_cast<char*>("fuzz");
    font.glyph_count = 256;
    font.glyphs = ZNI_NewGlyphArray(256);
    ZNI_CutBitmapGlyphs(&font, &sheet, &nodes, spacing, scale);
    for (int i = 0; i < 256; ++i) {
        znBitmap& b = font.glyphs[i].bitmap;
        if (!b.pixels) continue;
        CHECK(b.width >= 1 && b.width <= width && b.height >= 1 && b.height <= height);
        CHECK(__sanitizer_get_allocated_size(b.pixels) == static_cast<size_t>(b.width) * b.height * 4);
        font.glyphs[i].kerning = static_cast<int8_t*>(std::calloc(256, 1));
    }
    ZNI_DetermineKernPairs(&font, 0.75f);
    ZNI_FreeGlyphArray(font.glyphs, font.glyph_count);
    std::free(sheet.pixels);
    return 0;
}
