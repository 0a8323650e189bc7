// PNG reading from memory and writing to stdio files through libpng. libpng's errors and
// warnings go to the engine log. Each setjmp-protected region is a plain function holding no
// object with a destructor; what it changes after setjmp is volatile.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_loader_formats.h"
#include "core/core.h"
#include "render/render.h"

// ------------------------------------------------------------------ libpng plumbing

struct PngMemoryReader {
    // The caller's PNG bytes; PngRead copies from data + position and never writes back.
    const uint8_t* data;
    size_t size;
    // Bytes already handed to libpng; PngRead keeps position <= size.
    size_t position;
    // Only for messages; the same string is also passed to libpng as the error pointer.
    const char* name;
};

// libpng calls this for a fatal error and it must not return: png_longjmp sends control back to
// the caller's setjmp with 1, which skips the guarded block and goes to the shared cleanup with ok
// still false.
static void PngError(png_structp png, png_const_charp message) {
    const char* name = static_cast<const char*>(png_get_error_ptr(png));
    ZNI_ImageLoadFailed("PNG '%s': %s", name ? name : "", message);
    png_longjmp(png, 1);
}

static void PngWarning(png_structp png, png_const_charp message) {
    const char* name = static_cast<const char*>(png_get_error_ptr(png));
    ZN_LogEx(ZN_LOG_WARNING, "PNG '%s' warning: %s", name ? name : "", message);
}

// The check is written as length > size - position so that position + length cannot overflow;
// png_error longjmps out, so the memcpy never runs past the data.
static void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->position) png_error(png, "read past the end of the data");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

// Whether every chunk before the image data fits in the data. libpng sizes the buffer of some
// chunks (sPLT) from the declared length alone, so a few hundred bytes could ask for gigabytes;
// image data is streamed, and a cut there fails in libpng as before.
static bool ChunksFit(const uint8_t* data, size_t size) {
    // Skips the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte CRC, so it takes 12 + length bytes.
    size_t pos = 8;
    // Fewer than 12 bytes left ends the walk with true, and libpng reports the cut itself.
    while (pos <= size && size - pos >= 12) {
        const uint8_t* p = data + pos;
        // Big-endian length: the bytes 00 00 01 00 give 256.
        const size_t length = static_cast<size_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        const bool image_data = std::memcmp(p + 4, "IDAT", 4) == 0;
        // For example, with size 100, pos 33 and length 200, 200 > 55, so the chunk overruns. That
        // is accepted only for IDAT.
        if (length > size - pos - 12) return image_data;
        // The walk stops at the first IDAT or IEND, so chunks after the image data are not checked
        // here.
        if (image_data || std::memcmp(p + 4, "IEND", 4) == 0) return true;
        pos += 12 + length;
    }
    return true;
}

// Reads the chunks before the image data, inside the caller's setjmp region; a chunk that
// claims more bytes than there are is refused before libpng sizes a buffer from it.
static void ReadPngInfo(png_structp png, png_infop info, PngMemoryReader* reader) {
    // png_set_user_limits makes libpng refuse a width or height above 65535 with png_error, which
    // also guards ZNI_ReadPNGSize.
    png_set_read_fn(png, reader, PngRead);
    png_set_user_limits(png, 65535, 65535);
    // png_error longjmps, so this must run inside the caller's setjmp region, before png_read_info
    // allocates anything.
    if (!ChunksFit(reader->data, reader->size)) png_error(png, "a chunk runs past the end of the data");
    png_read_info(png, info);
}

// The IHDR size, read before libpng so a refused size gives its own line.
static bool HeaderSizeAllowed(const uint8_t* data, size_t size, const char* name) {
    // 24 bytes cover the signature (8), the chunk length (4), the "IHDR" type at offset 12, the
    // width at 16 and the height at 20.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return true;  // libpng judges it
    auto be32 = [](const uint8_t* p) {
        // The cast to uint32_t before shifting keeps a set top bit unsigned, and the widening to
        // int64_t keeps values above INT_MAX positive: 80 00 00 00 gives 2147483648.
        return static_cast<int64_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    };
    const int64_t width = be32(data + 16);
    const int64_t height = be32(data + 20);
    if (ZNI_IsImageSizeAllowed(width, height)) return true;
    ZNI_ImageLoadFailed("Image '%s' has an unsupported size %dx%d.\n", name, static_cast<int>(width),
                        static_cast<int>(height));
    return false;
}

static bool IsPng(const uint8_t* data, size_t size, const char* name) {
    // Only the first 4 signature bytes are compared; data shorter than 4 bytes is refused.
    if (size >= 4 && png_sig_cmp(data, 0, 4) == 0) return true;
    ZNI_ImageLoadFailed("PNG ERROR: Image '%s' not proper png.", name);
    return false;
}

// ------------------------------------------------------------------ reading

// Rows of channels other than 4 into R, G, B, A (or B, G, R, A, as libpng already ordered them).
static bool ConvertRows(znBitmap* bitmap, const uint8_t* rows, size_t row_bytes, int channels,
                        const char* name) {
    const int w = bitmap->width;
    const int h = bitmap->height;
    for (int y = 0; y < h; ++y) {
        // Input rows advance by libpng's row_bytes, while output rows are packed at width * 4.
        const uint8_t* in = rows + static_cast<size_t>(y) * row_bytes;
        uint8_t* out = bitmap->pixels + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, out += 4) {
            switch (channels) {
                // RGB (or BGR once png_set_bgr applied) is copied as it is, with alpha set to
                // opaque 255.
                case 3:
                    out[0] = in[x * 3];
                    out[1] = in[x * 3 + 1];
                    out[2] = in[x * 3 + 2];
                    out[3] = 255;
                    break;
                // Gray plus alpha: the gray value is repeated into all three colour bytes.
                case 2:
                    out[0] = out[1] = out[2] = in[x * 2];
                    out[3] = in[x * 2 + 1];
                    break;
                // A single channel becomes alpha over white: 128 gives 255, 255, 255, 128.
                case 1:
                    out[0] = out[1] = out[2] = 255;
                    out[3] = in[x];
                    break;
                // Any other count stops the conversion with false; the caller then frees pixels.
                default:
                    ZN_Popup(ZN_POPUP_WARNING, "Unsupported png '%s' with %d channels.\n", name, channels);
                    return false;
            }
        }
    }
    // Only three channels means the image has no alpha; one and two channels carry it.
    if (channels == 3)
        bitmap->flags &= static_cast<uint8_t>(~ZN_BITMAP_HAS_ALPHA);
    else
        bitmap->flags |= ZN_BITMAP_HAS_ALPHA;
    return true;
}

// The result is reset first, so an early return leaves a 0x0 bitmap with no pixels. A failure
// after the size check keeps the header's width and height with pixels null.
void ZNI_DecodePNG(znBitmap* bitmap, const uint8_t* data, size_t size, const char* name) {
    bitmap->flags &= static_cast<uint8_t>(~ZN_BITMAP_HAS_ALPHA);
    bitmap->flags |= ZN_BITMAP_RELOADABLE;
    bitmap->width = 0;
    bitmap->height = 0;
    bitmap->pixels = nullptr;
    // Both header checks run before any libpng structure is created.
    if (!IsPng(data, size, name) || !HeaderSizeAllowed(data, size, name)) return;

    PngMemoryReader reader{data, size, 0, name};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(name), PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The guarded block runs only when all three structures exist; otherwise ok stays false and
    // the failure path logs.
    png_infop end_info = info ? png_create_info_struct(png) : nullptr;
    // These locals change after setjmp and are read after a possible longjmp. Without volatile,
    // their values would be indeterminate there, and the cleanup could free the wrong blocks.
    uint8_t* volatile pixels = nullptr;
    uint8_t* volatile rows = nullptr;
    png_bytep* volatile row_pointers = nullptr;
    volatile bool ok = false;
    // setjmp returns 0 on entry. Each png_error comes back here with a nonzero value, which skips
    // the block.
    if (end_info && setjmp(png_jmpbuf(png)) == 0) {
        ReadPngInfo(png, info, &reader);
        const int w = static_cast<int>(png_get_image_width(png, info));
        const int h = static_cast<int>(png_get_image_height(png, info));
        const int colour_type = png_get_color_type(png, info);
        // Checked again on libpng's parsed header, which also covers a file whose IHDR was not at
        // offset 12 and so passed HeaderSizeAllowed.
        if (!ZNI_IsImageSizeAllowed(w, h)) png_error(png, "unsupported size");
        bitmap->width = w;
        bitmap->height = h;
        pixels = ZNI_AllocatePixelBlock(w, h);
        if (!pixels) png_error(png, "out of memory");

        double file_gamma = 0;
        // Without gAMA the file gamma is taken as 1/2.2. With a screen gamma of 2.2 their product
        // is 1, so such a file's samples stay as stored.
        if (!png_get_gAMA(png, info, &file_gamma)) file_gamma = 1.0 / 2.2;
        png_set_gamma(png, 2.2, file_gamma);
        // Together with png_set_strip_16, this turns palette entries, low-bit gray and 16-bit
        // samples into one byte per channel.
        png_set_expand(png);
        png_set_strip_16(png);
        if (colour_type == PNG_COLOR_TYPE_GRAY) png_set_gray_to_rgb(png);
        if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        png_set_expand_gray_1_2_4_to_8(png);
        // The swap applies only to colour types. Gray turned into RGB has equal R, G and B, so no
        // swap is needed there.
        if (zn_render.bgr_pixel_order && (colour_type & PNG_COLOR_MASK_COLOR)) png_set_bgr(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        // Makes png_read_image run every interlace pass, so each row comes out complete.
        png_set_interlace_handling(png);
        // Must follow all the transforms above, so that channels and rowbytes describe the output
        // rather than the file.
        png_read_update_info(png, info);
        const int channels = png_get_channels(png, info);
        const size_t row_bytes = png_get_rowbytes(png, info);
        // ConvertRows reads width * channels bytes from each row.
        if (row_bytes < static_cast<size_t>(w) * channels) png_error(png, "unexpected row size");

        row_pointers = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
        if (!row_pointers) png_error(png, "out of memory");
        uint8_t* target = pixels;
        size_t stride = static_cast<size_t>(w) * 4;
        // Four channels are decoded straight into pixels, which needs row_bytes to equal width *
        // 4. Other counts go through a separate buffer: at width 10, RGB has row_bytes 30 while
        // the stride is 40.
        if (channels != 4) {
            rows = static_cast<uint8_t*>(std::malloc(row_bytes * h));
            if (!rows) png_error(png, "out of memory");
            target = rows;
            stride = row_bytes;
        } else if (row_bytes != stride) {
            png_error(png, "unexpected row size");
        }
        for (int y = 0; y < h; ++y) row_pointers[y] = target + static_cast<size_t>(y) * stride;
        png_read_image(png, row_pointers);
        // Reads the chunks after the image data, so a cut or a bad CRC there still fails the load.
        png_read_end(png, end_info);
        // Set before ConvertRows; if the conversion fails, the failure path frees the block and
        // clears the pointer again.
        bitmap->pixels = pixels;
        if (channels == 4) {
            bitmap->flags |= ZN_BITMAP_HAS_ALPHA;
            ok = true;
        } else {
            ok = ConvertRows(bitmap, rows, row_bytes, channels, name);
        }
    }
    // Runs on both the success and the longjmp path. Structures that were never created are passed
    // as null.
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, end_info ? &end_info : nullptr);
    std::free(row_pointers);
    std::free(rows);
    if (!ok) {
        std::free(pixels);
        bitmap->pixels = nullptr;
        ZN_LogEx(ZN_LOG_WARNING, "PNG ERROR: Image '%s' load failed.", name);
    }
}

// Only the chunks before the image data are read. width and height are written on success only and
// are bounded by png_set_user_limits.
bool ZNI_ReadPNGSize(const uint8_t* data, size_t size, const char* name, int* width, int* height) {
    if (!IsPng(data, size, name)) return false;
    PngMemoryReader reader{data, size, 0, name};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(name), PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        ReadPngInfo(png, info, &reader);
        *width = static_cast<int>(png_get_image_width(png, info));
        *height = static_cast<int>(png_get_image_height(png, info));
        ok = true;
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    if (!ok) ZN_LogEx(ZN_LOG_WARNING, "PNG ERROR: Image '%s' load failed.", name);
    return ok;
}

// ------------------------------------------------------------------ writing

bool ZNI_WritePNG(znBitmap* bitmap, FILE* file) {
    // pixel_width and pixel_height give the block's dimensions here, not width and height.
    if (!bitmap || !bitmap->pixels || !file) return false;
    const int w = bitmap->pixel_width;
    const int h = bitmap->pixel_height;
    if (w < 1 || h < 1) return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>("WritePNG"), PngError, PngWarning);
    if (!png) {
        ZN_LogEx(ZN_LOG_ERROR, "WritePNG: png_create_write_struct failed.");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        ZN_LogEx(ZN_LOG_ERROR, "WritePNG: png_create_info_struct failed.");
        return false;
    }
    // Allocated before setjmp. If it is null, the block is skipped and the generic failure line is
    // logged.
    png_bytep* volatile row_pointers = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    volatile bool ok = false;
    if (row_pointers && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Declares all 8 bits of each of red, green, blue, gray and alpha significant.
        png_color_8 sig_bit{8, 8, 8, 8, 8};
        png_set_sBIT(png, info, &sig_bit);
        png_write_info(png, info);
        // With BGRA pixels, libpng swaps them back to RGB order while writing.
        if (zn_render.bgr_pixel_order) png_set_bgr(png);
        // Rows point straight into pixels at stride width * 4, with no copy.
        for (int y = 0; y < h; ++y) row_pointers[y] = bitmap->pixels + static_cast<size_t>(y) * w * 4;
        png_write_image(png, row_pointers);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::free(row_pointers);
    if (!ok) ZN_LogEx(ZN_LOG_ERROR, "WritePNG: setjmp(png_jmpbuf(png_ptr)) failed.");
    // Buffered stdio write errors are reported through ferror even when libpng itself succeeded.
    return ok && std::ferror(file) == 0;
}

bool ZNI_SavePNG(znBitmap* bitmap, const char* native_path) {
    if (!bitmap->pixels) return false;
    ZNReplacement replacement;
    FILE* file = ZNFS_BeginSave(&replacement, native_path);
    if (!file) return false;
    // The write's result goes to ZNFS_EndSave with the replacement that ZNFS_BeginSave filled.
    return ZNFS_EndSave(&replacement, native_path, "image file", ZNI_WritePNG(bitmap, file));
}
