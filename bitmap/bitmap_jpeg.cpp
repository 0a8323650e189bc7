// JPEG reading from memory and writing to stdio files through libjpeg (6b API). A memory source
// answers a read past the data with libjpeg's premature-end warning and a fake end-of-image
// marker. Output is always asked for as RGB; other colour spaces (CMYK, YCCK) are refused.
// libjpeg's messages go to the engine log. Each setjmp-protected region is a plain function
// holding no object with a destructor; what it changes after setjmp is volatile.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_loader_formats.h"
#include "core/core.h"
#include "render/render.h"

// The build stops here unless jpeglib.h is the version-62 (6b) API whose structs and calls the
// code below relies on.
static_assert(JPEG_LIB_VERSION == 62, "the JPEG code is written against the libjpeg 6b API");

// ------------------------------------------------------------------ error manager and source

struct JpegErrorManager {
    // pub must stay the first member: cinfo->err points at it, and JpegErrorExit casts that
    // pointer back to the whole manager to reach recovery.
    jpeg_error_mgr pub;
    // Filled by the setjmp at the top of each protected function before any libjpeg call that can
    // fail.
    jmp_buf recovery;
};

// libjpeg's warnings come through here and are logged rather than printed to stderr; each still
// counts in num_warnings.
static void JpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    ZN_LogEx(ZN_LOG_WARNING, "JPEG: %s", text);
}

// Never returns: replaces libjpeg's default exit, which would end the process, by recording the
// reason for ZNI_ImageLoadFailure and jumping back to the running function's setjmp.
static void JpegErrorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    ZNI_ImageLoadFailed("JPEG: %s", text);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->recovery, 1);
}

// Must run before jpeg_create_*, which already reports through cinfo->err.
static void InstallErrorManager(JpegErrorManager* err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = JpegErrorExit;
    err->pub.output_message = JpegOutputMessage;
}

// libjpeg's source followed by the two bytes of the fake end marker.
struct JpegMemorySource {
    jpeg_source_mgr pub;
    // Kept inside the source struct so the marker bytes live exactly as long as the source on the
    // caller's stack.
    JOCTET fake_end[2];
};

static void SourceInit(j_decompress_ptr) {}
static void SourceTerm(j_decompress_ptr) {}

// Called only once the data is used up: it warns about the premature end and feeds a two-byte
// end-of-image marker, answering TRUE each time, so a truncated file ends decoding instead of
// failing.
static boolean SourceFill(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<JpegMemorySource*>(cinfo->src);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->fake_end[0] = 0xFF;
    source->fake_end[1] = JPEG_EOI;
    source->pub.next_input_byte = source->fake_end;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
}

// Example: 10 bytes left, skip 15. Count drops to 5 and a fill gives 2 bytes; 5 > 2, so count
// becomes 3 with another fill; 3 > 2 gives count 1 and one more fill; one byte is skipped, leaving
// 1.
static void SourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = cinfo->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        SourceFill(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// Init and term do nothing because all the data sits in bytes_in_buffer from the start; restart
// resync is libjpeg's own.
static void InstallMemorySource(j_decompress_ptr cinfo, JpegMemorySource* source, const uint8_t* data,
                                size_t size) {
    source->pub.init_source = SourceInit;
    source->pub.fill_input_buffer = SourceFill;
    source->pub.skip_input_data = SourceSkip;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = SourceTerm;
    source->pub.next_input_byte = data;
    source->pub.bytes_in_buffer = size;
    cinfo->src = &source->pub;
}

// ------------------------------------------------------------------ reading

void ZNI_DecodeJPEG(znBitmap* bitmap, const uint8_t* data, size_t size, const char* name) {
    // Cleared first so any failure leaves the bitmap sized 0 with no pixels; a JPEG never has
    // alpha.
    bitmap->width = 0;
    bitmap->height = 0;
    bitmap->pixels = nullptr;
    bitmap->flags &= static_cast<uint8_t>(~ZN_BITMAP_HAS_ALPHA);

    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    JpegMemorySource source;
    // Volatile because it changes after setjmp and is freed in the recovery branch; while still
    // null, that free does nothing.
    uint8_t* volatile pixels = nullptr;
    cinfo.err = &err.pub;
    InstallErrorManager(&err);
    // Reached from JpegErrorExit and from the explicit longjmps below, at any stage of decoding.
    if (setjmp(err.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(pixels);
        ZN_Popup(ZN_POPUP_WARNING, "Load JPG - setjmp failed.\n");
        return;
    }
    jpeg_create_decompress(&cinfo);
    InstallMemorySource(&cinfo, &source, data, size);
    jpeg_read_header(&cinfo, TRUE);
    // CMYK and YCCK are refused here, before RGB output is asked for.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        ZNI_ImageLoadFailed("JPEG '%s' has an unsupported colour space.\n", name);
        longjmp(err.recovery, 1);
    }
    cinfo.out_color_space = JCS_RGB;
    // Computes the output size now, so it can be checked before jpeg_start_decompress allocates
    // anything.
    jpeg_calc_output_dimensions(&cinfo);
    const int64_t w = cinfo.output_width;
    const int64_t h = cinfo.output_height;
    if (!ZNI_IsImageSizeAllowed(w, h)) {
        ZNI_ImageLoadFailed("Image '%s' has an unsupported size %dx%d.\n", name, static_cast<int>(w),
                            static_cast<int>(h));
        longjmp(err.recovery, 1);
    }
    // Whole-image buffers (progressive files) stay within what the pixels themselves may take.
    cinfo.mem->max_memory_to_use = static_cast<long>(w * h * 8 + (8 << 20));
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        ZNI_ImageLoadFailed("JPEG '%s' has an unsupported colour space.\n", name);
        longjmp(err.recovery, 1);
    }
    // A failed allocation returns directly rather than through longjmp; there is nothing to free
    // yet.
    pixels = ZNI_AllocatePixelBlock(w, h);
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        ZN_Popup(ZN_POPUP_WARNING, "Load JPG - JPEG out of memory while loading file\n");
        return;
    }
    // A one-row scratch of w x 3 bytes from the image pool, which libjpeg frees itself on finish
    // or destroy.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(w * 3), 1);
    const bool bgr = zn_render.bgr_pixel_order != 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, row, 1);
        const JSAMPLE* in = row[0];
        // jpeg_read_scanlines has already advanced output_scanline, hence the -1 for the row just
        // read.
        uint8_t* out = pixels + static_cast<size_t>(cinfo.output_scanline - 1) * w * 4;
        for (int64_t x = 0; x < w; ++x, in += 3, out += 4) {
            out[0] = bgr ? in[2] : in[0];
            out[1] = in[1];
            out[2] = bgr ? in[0] : in[2];
            out[3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    // Includes the premature-end warning from SourceFill, so a truncated file still loads but logs
    // this line.
    const long warnings = err.pub.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    if (warnings)
        ZN_LogEx(ZN_LOG_WARNING, "WARNING: %d warnings while loading JPEG\n", static_cast<int>(warnings));
    // Size and pixels are set only here, after a full decode.
    bitmap->width = static_cast<int>(w);
    bitmap->height = static_cast<int>(h);
    bitmap->pixels = pixels;
}

// Reads the header only: it reports the stored image size, applies no size limit, and ignores the
// name; width and height stay unwritten on failure.
bool ZNI_ReadJPEGSize(const uint8_t* data, size_t size, const char*, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    JpegMemorySource source;
    cinfo.err = &err.pub;
    InstallErrorManager(&err);
    if (setjmp(err.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_GetImageDimensionsJPG - setjmp failed.\n");
        return false;
    }
    jpeg_create_decompress(&cinfo);
    InstallMemorySource(&cinfo, &source, data, size);
    jpeg_read_header(&cinfo, TRUE);
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    const long warnings = err.pub.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    if (warnings)
        ZN_LogEx(ZN_LOG_WARNING, "WARNING: %d warnings while loading JPEG\n", static_cast<int>(warnings));
    return true;
}

// ------------------------------------------------------------------ writing

// Compresses the packed RGB rows; false after a libjpeg error.
static bool CompressRows(FILE* file, const uint8_t* rgb, int w, int h, int quality) {
    // The caller owns the file; destroying the compressor does not close it.
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = &err.pub;
    InstallErrorManager(&err);
    if (setjmp(err.recovery)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are packed at w x 3 bytes, with no padding.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * w * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool ZNI_SaveJPEG(znBitmap* bitmap, const char* native_path, int quality) {
    // Fails before any file is opened.
    if (!bitmap->pixels) return false;
    const int w = bitmap->pixel_width;
    const int h = bitmap->pixel_height;
    // Bounds the w x h x 3 allocation below, for example at most 768 MiB at the 2^28-pixel limit.
    if (!ZNI_IsImageSizeAllowed(w, h)) return false;
    auto* rgb = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 3));
    if (!rgb) return false;
    // Packs the pixels to RGB for libjpeg, swapping bytes back under BGR order and dropping alpha.
    const bool bgr = zn_render.bgr_pixel_order != 0;
    const uint8_t* in = bitmap->pixels;
    uint8_t* out = rgb;
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i, in += 4, out += 3) {
        out[0] = bgr ? in[2] : in[0];
        out[1] = in[1];
        out[2] = bgr ? in[0] : in[2];
    }
    ZNReplacement replacement;
    // The outcome is whatever ZNFS_EndSave answers, told whether compression and the stream both
    // succeeded.
    FILE* file = ZNFS_BeginSave(&replacement, native_path);
    if (!file) {
        std::free(rgb);
        return false;
    }
    // For example, 0 becomes 1 and 150 becomes 100.
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    // ferror also catches stdio write errors still pending on the stream after compression.
    const bool written = CompressRows(file, rgb, w, h, quality) && !std::ferror(file);
    std::free(rgb);
    return ZNFS_EndSave(&replacement, native_path, "image file", written);
}
