// TGA reading and writing: uncompressed (type 2) and run-length (type 10) true colour, 24 or 32
// bits a pixel, rows either way, optionally right to left. Header fields are little-endian.
// The decoder checks every size against the data before it allocates and never reads past it.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_loader_formats.h"
#include "core/core.h"
#include "render/render.h"

// The 18-byte TGA header: id length, colour-map type and image type in the first three bytes,
// width at 12–13, height at 14–15, bits a pixel at 16 and the descriptor at 17; an id field of
// id_length bytes follows it.
constexpr size_t kHeaderSize = 18;

struct TgaHeader {
    int id_length;
    int colour_map_type;
    int image_type;
    int width;
    int height;
    int bits;
    int descriptor;
};

// The caller must have checked that kHeaderSize bytes are present. Sizes are two little-endian
// bytes: 0x20 at byte 12 and 0x01 at byte 13 give a width of 0x120 = 288.
static TgaHeader ReadHeader(const uint8_t* data) {
    TgaHeader h;
    h.id_length = data[0];
    h.colour_map_type = data[1];
    h.image_type = data[2];
    h.width = data[12] | data[13] << 8;
    h.height = data[14] | data[15] << 8;
    h.bits = data[16];
    h.descriptor = data[17];
    return h;
}

static void LogDataEndsEarly(const char* name) {
    ZNI_ImageLoadFailed("Image '%s' data ends early.\n", name);
}

// Only the header's presence is checked here: any image type passes, and a width or height of 0 is
// returned as it stands.
bool ZNI_ReadTGASize(const uint8_t* data, size_t size, const char* name, int* width, int* height) {
    if (size < kHeaderSize) {
        LogDataEndsEarly(name);
        return false;
    }
    const TgaHeader h = ReadHeader(data);
    *width = h.width;
    *height = h.height;
    return true;
}

// Stores one file pixel (B, G, R[, A]) in the in-memory order.
static void StorePixel(uint8_t* out, const uint8_t* in, int bytes, bool bgr) {
    // With the engine's BGR order the file's B, G, R stay in place; otherwise red and blue swap. A
    // 24-bit pixel gets alpha 255.
    out[0] = bgr ? in[0] : in[2];
    out[1] = in[1];
    out[2] = bgr ? in[2] : in[0];
    out[3] = bytes == 4 ? in[3] : 255;
}

// Run-length rows: packets until the row's count reaches the width; a packet may run on past
// the row's end in memory order. False when the data ends early; an overrun of the block keeps
// what was decoded and ends the image.
static bool DecodeRunLength(uint8_t* pixels, const TgaHeader& h, const uint8_t* data, size_t size, bool bgr) {
    const int bytes = h.bits / 8;
    const int64_t total = static_cast<int64_t>(h.width) * h.height;
    const bool top_down = (h.descriptor & 0x20) != 0;
    for (int y = 0; y < h.height; ++y) {
        const int64_t row_start = static_cast<int64_t>(top_down ? y : h.height - 1 - y) * h.width;
        int64_t n = 0;
        // A packet may carry n past the width. Its extra pixels land in the following memory row,
        // and the next file row starts again at n = 0.
        while (n < h.width) {
            if (size < 1) return false;
            const int header = data[0];
            ++data;
            --size;
            // The low 7 bits give 1..128 pixels. With the high bit set, one stored pixel repeats;
            // without it, count pixels follow. So 0x83 needs one pixel's bytes for four pixels,
            // and 0x03 needs four pixels' bytes.
            const int count = (header & 0x7F) + 1;
            const bool repeat = (header & 0x80) != 0;
            const size_t needed = static_cast<size_t>(repeat ? 1 : count) * bytes;
            if (size < needed) return false;
            for (int i = 0; i < count; ++i, ++n) {
                const int64_t index = row_start + n;
                // Past the block's last pixel, decoding stops but answers true, so the image keeps
                // what was written. The number in the log tells the pixel order and the packet
                // kind apart.
                if (index >= total) {
                    const int line = (bgr ? 3 : 1) + (repeat ? 0 : 1);
                    ZN_LogEx(ZN_LOG_ERROR, "TGA buffer overrun #%d: (%d)\n", line, count - i);
                    return true;
                }
                StorePixel(pixels + index * 4, data + (repeat ? 0 : i * bytes), bytes, bgr);
            }
            data += needed;
            size -= needed;
        }
    }
    return true;
}

void ZNI_DecodeTGA(znBitmap* bitmap, const uint8_t* data, size_t size, const char* name) {
    bitmap->pixels = nullptr;
    if (size < kHeaderSize) {
        LogDataEndsEarly(name);
        return;
    }
    const TgaHeader h = ReadHeader(data);
    if (h.colour_map_type != 0 || (h.image_type != 2 && h.image_type != 10) ||
        (h.bits != 24 && h.bits != 32)) {
        ZNI_ImageLoadFailed("TGA '%s' is not true colour of 24 or 32 bits (colour map %d, type %d, %d bits).",
                            name, h.colour_map_type, h.image_type, h.bits);
        return;
    }
    if (size < kHeaderSize + h.id_length) {
        LogDataEndsEarly(name);
        return;
    }
    data += kHeaderSize + h.id_length;
    size -= kHeaderSize + h.id_length;
    // These flags, width and height are set before the size check. A rejected size therefore
    // leaves them changed while pixels stays null.
    bitmap->flags |= ZN_BITMAP_HAS_ALPHA | ZN_BITMAP_RELOADABLE;
    bitmap->width = h.width;
    bitmap->height = h.height;
    if (!ZNI_IsImageSizeAllowed(h.width, h.height)) {
        ZNI_ImageLoadFailed("Image '%s' has an unsupported size %dx%d.\n", name, h.width, h.height);
        return;
    }
    // The least data the header's size needs, before anything is allocated.
    const size_t bytes = static_cast<size_t>(h.bits / 8);
    const size_t pixel_count = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
    // Raw data needs every pixel's bytes. Run-length data needs at least one packet of 128
    // repeated pixels per 128 pixels. For example, 256×1 at 32 bits gives (256+127)/128 = 2
    // packets of 1 + 4 bytes, so 10 bytes.
    const size_t least = h.image_type == 2 ? pixel_count * bytes : (pixel_count + 127) / 128 * (1 + bytes);
    if (size < least) {
        LogDataEndsEarly(name);
        return;
    }
    uint8_t* pixels = ZNI_AllocatePixelBlock(h.width, h.height);
    if (!pixels) return;
    const bool bgr = zn_render.bgr_pixel_order != 0;
    // The least-size check above already covers every raw read, so this loop checks nothing.
    if (h.image_type == 2) {
        const bool top_down = (h.descriptor & 0x20) != 0;
        for (int y = 0; y < h.height; ++y) {
            uint8_t* row = pixels + static_cast<size_t>(top_down ? y : h.height - 1 - y) * h.width * 4;
            for (int x = 0; x < h.width; ++x, data += bytes) StorePixel(row + x * 4, data, h.bits / 8, bgr);
        }
    } else if (!DecodeRunLength(pixels, h, data, size, bgr)) {
        LogDataEndsEarly(name);
        std::free(pixels);
        return;
    }
    // Descriptor bit 0x10 marks right-to-left rows. Each row is reversed by swapping whole 4-byte
    // pixels from both ends.
    if (h.descriptor & 0x10) {
        for (int y = 0; y < h.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * h.width * 4);
            for (int a = 0, b = h.width - 1; a < b; ++a, --b) std::swap(row[a], row[b]);
        }
    }
    // Pixels are published only here. Every earlier exit leaves the null set at the start.
    bitmap->pixels = pixels;
}

bool ZNI_SaveTGA(znBitmap* bitmap, const char* native_path) {
    if (!bitmap->pixels) return false;
    const int w = bitmap->pixel_width;
    const int h = bitmap->pixel_height;
    // Width and height must fit the header's 16-bit fields.
    if (w < 1 || h < 1 || w > 65535 || h > 65535) return false;
    ZNReplacement replacement;
    FILE* file = ZNFS_BeginSave(&replacement, native_path);
    if (!file) return false;
    // Image type 2 is uncompressed. Descriptor 0x08 declares 8 alpha bits with the origin at the
    // bottom (bit 0x20 clear), so rows are written from the last memory row up.
    uint8_t header[kHeaderSize] = {0, 0, 2};
    header[12] = static_cast<uint8_t>(w & 0xFF);
    header[13] = static_cast<uint8_t>(w >> 8);
    header[14] = static_cast<uint8_t>(h & 0xFF);
    header[15] = static_cast<uint8_t>(h >> 8);
    header[16] = 32;
    header[17] = 0x08;
    bool ok = std::fwrite(header, 1, kHeaderSize, file) == kHeaderSize;
    const bool bgr = zn_render.bgr_pixel_order != 0;
    uint8_t* row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * 4));
    // A failed row allocation or any short write turns ok false, and ZNFS_EndSave receives it.
    ok = ok && row;
    for (int y = h - 1; ok && y >= 0; --y) {
        const uint8_t* in = bitmap->pixels + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, in += 4) {
            row[x * 4 + 0] = bgr ? in[0] : in[2];
            row[x * 4 + 1] = in[1];
            row[x * 4 + 2] = bgr ? in[2] : in[0];
            row[x * 4 + 3] = in[3];
        }
        ok = std::fwrite(row, 4, static_cast<size_t>(w), file) == static_cast<size_t>(w);
    }
    std::free(row);
    return ZNFS_EndSave(&replacement, native_path, "image file", ok);
}
