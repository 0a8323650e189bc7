// Pixel operations on bitmap pixel blocks: clamped reads, colour bleeding into fully transparent
// pixels, a fixed-point bilinear sample (1/2048 steps, weights summing to 2^22), an area average
// for shrinking, and resizing into another record. They work on 4-byte pixels whatever their
// channel order; byte 3 is alpha. Sizes are pixel sizes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_loader.h"
#include "core/core.h"

// ------------------------------------------------------------------ pixels as 32-bit values

static uint32_t LoadPixel(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

static void StorePixel(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

static uint32_t Byte(uint32_t pixel, int k) {
    return pixel >> (8 * k) & 0xFF;
}

static bool HasPixels(const znBitmap* b) {
    return b && b->pixels && b->pixel_width > 0 && b->pixel_height > 0;
}

// 64-bit coordinates, so positions next to the int range never overflow.
static uint32_t ReadClamped(const znBitmap* b, int64_t x, int64_t y) {
    if (!HasPixels(b)) return 0;
    const int64_t w = b->pixel_width;
    const int64_t h = b->pixel_height;
    const int64_t cx = x < 0 ? 0 : x >= w ? w - 1 : x;
    const int64_t cy = y < 0 ? 0 : y >= h ? h - 1 : y;
    uint32_t pixel = LoadPixel(b->pixels + (static_cast<size_t>(cy) * w + cx) * 4);
    // Outside an image with alpha is transparent.
    if ((cx != x || cy != y) && (ZNI_LoadBitmapFlags(b) & ZN_BITMAP_HAS_ALPHA)) pixel &= 0x00FFFFFFu;
    return pixel;
}

// ------------------------------------------------------------------ reads and samples

uint32_t ZNI_ReadPixelClamped(const znBitmap* bitmap, int x, int y) {
    return ReadClamped(bitmap, x, y);
}

int ZNI_BleedTransparentPixels(znBitmap* bitmap) {
    if (!HasPixels(bitmap) || !(ZNI_LoadBitmapFlags(bitmap) & ZN_BITMAP_HAS_ALPHA)) return 0;
    const int w = bitmap->pixel_width;
    const int h = bitmap->pixel_height;
    int changed = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bitmap->pixels + (static_cast<size_t>(y) * w + x) * 4;
            const uint32_t old = LoadPixel(p);
            if (Byte(old, 3) != 0) continue;
            uint32_t value = old;
            const int64_t neighbours[4][2] = {{x, y - 1}, {x + 1, y}, {x, y + 1}, {x - 1, y}};
            for (const auto& n : neighbours) {
                const uint32_t pixel = ReadClamped(bitmap, n[0], n[1]);
                if (Byte(pixel, 3) > 0) value = pixel;
            }
            value &= 0x00FFFFFFu;
            if (value != old) {
                StorePixel(p, value);
                ++changed;
            }
        }
    }
    return changed;
}

uint32_t ZNI_SampleBilinear(const znBitmap* bitmap, double u, double v) {
    if (!HasPixels(bitmap)) return 0;
    const double fx = bitmap->pixel_width * u;
    const double fy = bitmap->pixel_height * v;
    const int64_t x0 = ZNI_FloatToInt(fx);
    const int64_t y0 = ZNI_FloatToInt(fy);
    // Fractions in 1/2048 steps; only undefined positions (NaN, infinity) fall outside +-2048.
    int64_t wx = ZNI_FloatToInt((fx - static_cast<double>(x0)) * 2048);
    int64_t wy = ZNI_FloatToInt((fy - static_cast<double>(y0)) * 2048);
    if (wx < -2048 || wx > 2048) wx = 0;
    if (wy < -2048 || wy > 2048) wy = 0;
    const uint32_t p[4] = {ReadClamped(bitmap, x0, y0), ReadClamped(bitmap, x0 + 1, y0),
                           ReadClamped(bitmap, x0, y0 + 1), ReadClamped(bitmap, x0 + 1, y0 + 1)};
    const int64_t weight[4] = {(2048 - wx) * (2048 - wy), wx * (2048 - wy), (2048 - wx) * wy, wx * wy};
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        int64_t sum = 0;
        for (int i = 0; i < 4; ++i) sum += weight[i] * static_cast<int64_t>(Byte(p[i], k));
        sum >>= 22;
        sum = sum < 0 ? 0 : sum > 255 ? 255 : sum;
        out |= static_cast<uint32_t>(sum) << (8 * k);
    }
    return out;
}

// A 0..1 value as a byte: clamped, times 255, truncated.
static uint32_t UnitToByte(double value) {
    const float clamped = static_cast<float>(value < 0 ? 0 : value > 1 ? 1 : value);
    return ZNI_ColorByte(clamped);
}

uint32_t ZNI_SampleArea(const znBitmap* bitmap, double u, double v, double du, double dv) {
    if (!HasPixels(bitmap)) return 0;
    const double w = bitmap->pixel_width;
    const double h = bitmap->pixel_height;
    const double x_start = w * u, x_end = w * u + du;
    const double y_start = h * v, y_end = h * v + dv;
    // Steps of 1.0 over undefined or unbounded ranges would never end.
    if (!std::isfinite(x_start) || !std::isfinite(x_end) || !std::isfinite(y_start) ||
        !std::isfinite(y_end) || x_end - x_start > 65536 || y_end - y_start > 65536)
        return 0;
    double colour[3] = {0, 0, 0};
    double alpha = 0;
    int64_t total = 0;
    int64_t opaque = 0;
    for (double y = y_start; y <= y_end; y += 1.0) {
        for (double x = x_start; x <= x_end; x += 1.0) {
            const uint32_t pixel = ZNI_SampleBilinear(bitmap, x / w, y / h);
            ++total;
            if (Byte(pixel, 3) > 0) {
                ++opaque;
                for (int k = 0; k < 3; ++k) colour[k] += Byte(pixel, k) / 255.0;
            }
            alpha += Byte(pixel, 3) / 255.0;
        }
    }
    if (total == 0) return 0;
    uint32_t out = UnitToByte(alpha / static_cast<double>(total)) << 24;
    if (opaque > 0)
        for (int k = 0; k < 3; ++k) out |= UnitToByte(colour[k] / static_cast<double>(opaque)) << (8 * k);
    return out;
}

// ------------------------------------------------------------------ resizing

bool ZNI_CreateImageResized(znBitmap* source, znBitmap* target, int width, int height) {
    if (!target) {
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_CreateImageResized bm_target is null.");
        return false;
    }
    if (!source) {
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_CreateImageResized bm_source is null.");
        return false;
    }
    if (!HasPixels(source)) {
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_CreateImageResized bm_source '%s' has no pixels.",
                 source->name ? source->name : "(null)");
        return false;
    }
    if (width < 1 || width > 65534 || height < 1 || height > 65534) return false;
    // The new block first: a refused size or no memory leaves the target untouched.
    uint8_t* pixels = ZNI_AllocatePixelBlock(width, height);
    if (!pixels) return false;

    ZNI_BleedTransparentPixels(source);
    const int sw = source->pixel_width;
    const int sh = source->pixel_height;
    if (sw == width && sh == height) {
        std::memcpy(pixels, source->pixels, static_cast<size_t>(width) * height * 4);
    } else {
        const double sx = static_cast<double>(sw) / width;
        const double sy = static_cast<double>(sh) / height;
        const bool area = sx > 1.5 || sy > 1.5;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double u = static_cast<double>(x) / width;
                const double v = static_cast<double>(y) / height;
                const uint32_t pixel =
                    area ? ZNI_SampleArea(source, u, v, sx, sy) : ZNI_SampleBilinear(source, u, v);
                StorePixel(pixels + (static_cast<size_t>(y) * width + x) * 4, pixel);
            }
        }
    }
    const bool has_alpha = (ZNI_LoadBitmapFlags(source) & ZN_BITMAP_HAS_ALPHA) != 0;
    // Read the source before its block can go: the target may be the source itself.
    if (target->pixels) ZNI_FreeImagePixels(target);
    target->pixels = pixels;
    target->width = target->pixel_width = width;
    target->height = target->pixel_height = height;
    ZNI_SetBitmapFlag(target, ZN_BITMAP_HAS_ALPHA, has_alpha);
    if (has_alpha) ZNI_BleedTransparentPixels(target);
    return true;
}
