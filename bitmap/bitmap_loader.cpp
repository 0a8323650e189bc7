// The portable image loader: reads whole files through the engine file functions and decodes
// them from memory (PNG through libpng, JPEG through libjpeg, TGA by the engine's own decoder),
// writes the same three formats, and owns the pixel block allocator with the one image size
// limit every decoder and allocator checks before it allocates.
#include "bitmap/bitmap_loader.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap_hooks.h"
#include "bitmap/bitmap_loader_formats.h"
#include "bitmap/bitmap_loader_testctl.h"
#include "bitmap/bitmap_pool.h"
#include "core/core.h"
#include "fs/fs.h"

// ------------------------------------------------------------------ constants and state

constexpr int64_t kMaxImageSide = 65535;

namespace bitmap_hooks {

// ZNI_IsImageSizeAllowed reads it on every check, and ImageLoaderTest_SetPixelLimit changes it. It
// is atomic, so a test may set it while loaders run on other threads.
std::atomic<int64_t> g_pixel_limit{kDefaultPixelLimit};
// Raised on each successful ZNI_AllocatePixelBlock. Freeing a block does not lower it, so it
// counts blocks handed out, not blocks alive.
std::atomic<int> g_allocated_blocks{0};

}  // namespace bitmap_hooks

using namespace bitmap_hooks;

// The calling thread's reason of its last failed load (ZNI_ImageLoadFailure).
static thread_local char t_load_failure[1024];

// ------------------------------------------------------------------ failure reasons

void ZNI_ImageLoadFailed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf keeps at most 1023 characters plus the terminator, so a long reason is cut short,
    // never written past the buffer.
    std::vsnprintf(t_load_failure, sizeof t_load_failure, format, args);
    va_end(args);
    // Logged before trailing newlines are stripped: "Bad header.\n\n" goes to the log as is, while
    // ZNI_ImageLoadFailure returns "Bad header.".
    ZN_LogEx(ZN_LOG_WARNING, "%s", t_load_failure);
    size_t n = std::strlen(t_load_failure);
    while (n > 0 && t_load_failure[n - 1] == '\n') t_load_failure[--n] = '\0';
}

const char* ZNI_ImageLoadFailure() {
    // This is the calling thread's own buffer. LoadImage and GetImageDimensions clear it at their
    // start, and the next failure overwrites it.
    return t_load_failure;
}

// ------------------------------------------------------------------ size limit and pixel blocks

bool ZNI_IsImageSizeAllowed(int64_t width, int64_t height) {
    // Both sides must be 1..65535 before the product is taken, which keeps the int64 product below
    // 2^32. Only then is it compared with the current limit.
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return false;
    return width * height <= g_pixel_limit.load();
}

uint8_t* ZNI_AllocatePixelBlock(int64_t width, int64_t height) {
    if (!ZNI_IsImageSizeAllowed(width, height)) return nullptr;
    // The check above has bounded both sides. A 100x50 image gives 100 * 50 * 4 = 20000 bytes.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // calloc zeroes the block, so new pixels start as all-zero bytes, alpha included.
    auto* block = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (block) g_allocated_blocks.fetch_add(1);
    return block;
}

// ------------------------------------------------------------------ the engine's loader

static ImageLoaderImpPortable& PortableLoader() {
    // A function-local static, built on first use; every caller shares this one object.
    static ImageLoaderImpPortable loader;
    return loader;
}

void ZNI_CreateImageLoader() {
    // Until this runs, ZNI_GetImageLoader falls back to this same object.
    zn_shared.image_loader = &PortableLoader();
}

ImageLoaderImp* ZNI_GetImageLoader() {
    return zn_shared.image_loader ? zn_shared.image_loader : &PortableLoader();
}

void ZNI_AllocateImagePixels(znBitmap* bitmap, int32_t width, int32_t height) {
    // Dispatches through the installed loader, so replacing zn_shared.image_loader changes
    // allocation for every caller.
    ZNI_GetImageLoader()->AllocateImagePixels(bitmap, width, height);
}

void ZNI_FreeImagePixels(znBitmap* bitmap) {
    ZNI_GetImageLoader()->FreeImagePixels(bitmap);
}

// ------------------------------------------------------------------ formats and decoding

znImageFormat ZNI_ImageFormatOfPath(const char* path) {
    const int length = StrLen(path);
    // Requires a dot exactly four characters from the end. "a.png" qualifies; "photo.jpeg" has 'j'
    // there and is unknown, and so is any path shorter than four characters.
    if (length < 4 || path[length - 4] != '.') return ZN_IMAGE_UNKNOWN;
    const char* extension = path + length - 3;
    if (StrEqualsNoCase(extension, "png")) return ZN_IMAGE_PNG;
    if (StrEqualsNoCase(extension, "jpg")) return ZN_IMAGE_JPEG;
    if (StrEqualsNoCase(extension, "tga")) return ZN_IMAGE_TGA;
    return ZN_IMAGE_UNKNOWN;
}

bool ZNI_DecodeImage(znBitmap* bitmap, const uint8_t* data, size_t size, znImageFormat format,
                     const char* name) {
    if (!bitmap) return false;
    if (!name) name = "";
    // Decoded into a scratch record: a pool record's flag byte is shared with GET_BITMAP's bits,
    // so only the decoder's two bits change, atomically.
    znBitmap decoded{};
    // Only the name is carried over; every other field starts zeroed, with pixels null.
    decoded.name = bitmap->name;
    switch (format) {
        case ZN_IMAGE_PNG:
            ZNI_DecodePNG(&decoded, data, size, name);
            break;
        case ZN_IMAGE_JPEG:
            ZNI_DecodeJPEG(&decoded, data, size, name);
            break;
        case ZN_IMAGE_TGA:
            ZNI_DecodeTGA(&decoded, data, size, name);
            break;
        default:
            // The scratch pixels stay null, so the failure path below runs.
            ZN_Popup(ZN_POPUP_WARNING, "Unsupported image format in file '%s'\n", name);
            break;
    }
    // The reloadable bit can only be raised here, never cleared, and it is raised even when
    // decoding fails.
    if (decoded.flags & ZN_BITMAP_RELOADABLE) ZNI_SetBitmapFlag(bitmap, ZN_BITMAP_RELOADABLE, true);
    if (!decoded.pixels) {
        // The pointer is set to null without freeing: callers must pass a bitmap whose pixels are
        // already null.
        bitmap->pixels = nullptr;
        ZN_LogEx(ZN_LOG_WARNING, "Unable to load image '%s'\n", name);
        return false;
    }
    // Has-alpha is set or cleared to match the decoded image, not just raised.
    ZNI_SetBitmapFlag(bitmap, ZN_BITMAP_HAS_ALPHA, (decoded.flags & ZN_BITMAP_HAS_ALPHA) != 0);
    bitmap->pixels = decoded.pixels;
    bitmap->width = bitmap->pixel_width = decoded.width;
    bitmap->height = bitmap->pixel_height = decoded.height;
    return true;
}

// The whole file through the engine file functions; null (nothing allocated) when it does not
// open or does not read whole.
static uint8_t* ReadWholeFile(const char* path, size_t* size) {
    znFileHandle* handle = ZN_OpenFile(path, "rb");
    if (!handle) return nullptr;
    // A negative size is read as an empty file.
    const int32_t length = handle->size > 0 ? handle->size : 0;
    // One extra byte keeps the malloc size above zero. For an empty file, malloc(0) could return
    // null, which the check below would take as a failure.
    auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
    bool ok = data != nullptr;
    // A short read counts as a failure; an empty file skips the read and succeeds with size 0.
    if (ok && length > 0) ok = ZN_ReadFile(data, length, handle) == length;
    ZN_CloseFile(handle);
    if (!ok) {
        std::free(data);
        ZNI_ImageLoadFailed("Unable to read file '%s'.", path);
        return nullptr;
    }
    *size = static_cast<size_t>(length);
    return data;
}

// ------------------------------------------------------------------ ImageLoaderImp

ImageLoaderImp::~ImageLoaderImp() {}

void ImageLoaderImp::AllocateImagePixels(znBitmap* bitmap, int width, int height) {
    if (!bitmap) return;
    // Any side outside 1..65535 gets a popup and is never allocated.
    const bool weird = width < 1 || width >= 65536 || height < 1 || height >= 65536;
    if (weird)
        ZN_Popup(ZN_POPUP_WARNING, "ImageLoaderImp::AllocateImagePixels dimensions (%d%d) seem weird.", width,
                 height);
    // Existing pixels are freed first, so a second call does not leave the old block behind.
    if (bitmap->pixels) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "ImageLoaderImp::AllocateImagePixels bitmap already has pixels allocated!");
        FreeImagePixels(bitmap);
    }
    uint8_t* pixels = weird ? nullptr : ZNI_AllocatePixelBlock(width, height);
    if (!pixels) {
        // Sizes past the limit or no memory: the bitmap stays without pixels.
        if (!weird)
            ZN_LogEx(ZN_LOG_WARNING, "Image '%s' has an unsupported size %dx%d.\n",
                     bitmap->name ? bitmap->name : "", width, height);
        // Only the pixel sizes are zeroed; width and height keep their earlier values.
        bitmap->pixel_width = 0;
        bitmap->pixel_height = 0;
        return;
    }
    bitmap->pixels = pixels;
    bitmap->width = bitmap->pixel_width = width;
    bitmap->height = bitmap->pixel_height = height;
}

// ------------------------------------------------------------------ ImageLoaderImpPortable

bool ImageLoaderImpPortable::LoadImage(znBitmap* bitmap, const char* path) {
    if (!bitmap || !path) return true;
    // Cleared first, so after a failed call ZNI_ImageLoadFailure reports this call's reason, or an
    // empty string if no decoder gave one.
    t_load_failure[0] = '\0';
    size_t size = 0;
    uint8_t* data = ReadWholeFile(path, &size);
    if (!data) return false;
    // Set once the file has been read, before decoding, so a file that fails to decode is still
    // marked reloadable.
    ZNI_SetBitmapFlag(bitmap, ZN_BITMAP_RELOADABLE, true);
    const bool ok = ZNI_DecodeImage(bitmap, data, size, ZNI_ImageFormatOfPath(path), path);
    // Decoders work from the buffer only during the call, so it is freed whether or not decoding
    // succeeded.
    std::free(data);
    return ok;
}

bool ImageLoaderImpPortable::GetImageDimensions(znBitmap* bitmap, const char* path) {
    if (!bitmap || !path) return true;
    t_load_failure[0] = '\0';
    size_t size = 0;
    uint8_t* data = ReadWholeFile(path, &size);
    if (!data) return false;
    ZNI_SetBitmapFlag(bitmap, ZN_BITMAP_RELOADABLE, true);
    // Any pixels are dropped: after this call the bitmap holds sizes only.
    if (bitmap->pixels) FreeImagePixels(bitmap);
    int width = 0;
    int height = 0;
    bool ok = false;
    switch (ZNI_ImageFormatOfPath(path)) {
        case ZN_IMAGE_PNG:
            ok = ZNI_ReadPNGSize(data, size, path, &width, &height);
            // PNG clears has-alpha, TGA sets it only after a successful read, and JPEG leaves it
            // as it was.
            ZNI_SetBitmapFlag(bitmap, ZN_BITMAP_HAS_ALPHA, false);
            break;
        case ZN_IMAGE_JPEG:
            ok = ZNI_ReadJPEGSize(data, size, path, &width, &height);
            break;
        case ZN_IMAGE_TGA:
            ok = ZNI_ReadTGASize(data, size, path, &width, &height);
            if (ok) ZNI_SetBitmapFlag(bitmap, ZN_BITMAP_HAS_ALPHA, true);
            break;
        default:
            ZN_Popup(ZN_POPUP_WARNING, "Unsupported image format in file '%s'\n", path);
            break;
    }
    std::free(data);
    if (!ok) return false;
    // Only width and height change; pixel_width and pixel_height keep their values.
    bitmap->width = width;
    bitmap->height = height;
    return true;
}

void ImageLoaderImpPortable::FreeImagePixels(znBitmap* bitmap) {
    if (!bitmap) {
        ZN_LogEx(ZN_LOG_WARNING, "ImageLoader trying to free null bitmap.\n");
        return;
    }
    // free(nullptr) does nothing, so a bitmap without pixels passes through.
    std::free(bitmap->pixels);
    bitmap->pixels = nullptr;
}

bool ImageLoaderImpPortable::SaveImage(znBitmap* bitmap, const char* path, int quality) {
    if (!bitmap || !path) return false;
    ZN_Log("Saving image to file '%s'..\n", path);
    char* resolved = nullptr;
    // Paths containing "://" are resolved to a native path; any other path is used as given.
    if (StrContains(path, "://")) {
        // A rooted name is held to OpenFile's rules: it never leads out of its root.
        if (!ZNFS_CheckEntryName("SaveImage", path)) return false;
        // The resolved string is heap memory, freed on every return below.
        resolved = ZNFS_ResolvePath(path);
        if (!resolved) {
            ZN_LogEx(ZN_LOG_WARNING, "Unable to open file '%s' for writing.", path);
            return false;
        }
    }
    const char* native = resolved ? resolved : path;
    // The format comes from the resolved path's extension, not the name the caller passed.
    const znImageFormat format = ZNI_ImageFormatOfPath(native);
    bool ok = false;
    // Checked only for a known format; an unknown one falls through to the popup in the switch
    // instead.
    if (format != ZN_IMAGE_UNKNOWN && !bitmap->pixels) {
        // Every writer would refuse it without a word; a render target's pixels live on the GPU
        // until they are read back.
        const char* name = bitmap->name ? bitmap->name : "";
        if (ZNI_LoadBitmapFlags(bitmap) & ZN_BITMAP_RENDER_TARGET)
            ZN_LogEx(ZN_LOG_WARNING,
                     "Render target '%s' has no pixels to save: call RefreshBitmap first to read them back.",
                     name);
        else
            ZN_LogEx(ZN_LOG_WARNING, "Bitmap '%s' has no pixels in memory to save.", name);
        std::free(resolved);
        return false;
    }
    switch (format) {
        case ZN_IMAGE_PNG:
            ok = ZNI_SavePNG(bitmap, native);
            break;
        case ZN_IMAGE_JPEG:
            ok = ZNI_SaveJPEG(bitmap, native, quality);
            break;
        case ZN_IMAGE_TGA:
            ok = ZNI_SaveTGA(bitmap, native);
            break;
        default:
            ZN_Popup(ZN_POPUP_WARNING, "SaveImage - file format for '%s' not supported. Use .png format.\n",
                     native);
            break;
    }
    std::free(resolved);
    return ok;
}
