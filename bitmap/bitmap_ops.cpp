// Pixel operations on bitmap pixel blocks: clamped reads, colour bleeding into fully transparent
// pixels, a fixed-point bilinear sample (1/2048 steps, weights summing to 2^22), an area average
// for shrinking, and resizing into another record. They work on 4-byte pixels whatever their
// channel order; byte 3 is alpha. Sizes are pixel sizes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
// The resize gives the pixels that ZNI_SampleBilinear and ZNI_SampleArea give at every target
// pixel, to the bit, without their per-call work: along x a sample's position depends only on
// the target column and along y only on the row, so each axis is worked out once with the same
// double arithmetic and the pixel loops are integer reads and weights.

namespace {

// One axis of a bilinear sample: the two clamped indices it reads, the weight of the second in
// 1/2048 steps, and the mask of each read (alpha cleared where it had to be clamped in an image
// with alpha).
struct AxisSample {
    int32_t i0;
    int32_t i1;
    uint32_t weight;
    uint32_t mask0;
    uint32_t mask1;
};

// The axis of ZNI_SampleBilinear at position u (0..1) of an axis `size` pixels long.
AxisSample AxisAt(int32_t size, double u, bool alpha) {
    const double f = size * u;
    const int64_t i = ZNI_FloatToInt(f);
    int64_t weight = ZNI_FloatToInt((f - static_cast<double>(i)) * 2048);
    // Resizing samples at 0 and above only: the weight is 0..2047 (the guard is the sample's).
    if (weight < 0 || weight > 2048) weight = 0;
    auto clamp = [size](int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : v >= size ? size - 1 : v); };
    const int32_t i0 = clamp(i);
    const int32_t i1 = clamp(i + 1);
    return {i0, i1, static_cast<uint32_t>(weight), alpha && i0 != i ? 0x00FFFFFFu : 0xFFFFFFFFu,
            alpha && i1 != i + 1 ? 0x00FFFFFFu : 0xFFFFFFFFu};
}

uint32_t Bilinear(const uint8_t* pixels, int32_t width, const AxisSample& x, const AxisSample& y) {
    const uint8_t* row0 = pixels + static_cast<size_t>(y.i0) * width * 4;
    const uint8_t* row1 = pixels + static_cast<size_t>(y.i1) * width * 4;
    const uint32_t p00 = LoadPixel(row0 + static_cast<size_t>(x.i0) * 4) & x.mask0 & y.mask0;
    const uint32_t p10 = LoadPixel(row0 + static_cast<size_t>(x.i1) * 4) & x.mask1 & y.mask0;
    const uint32_t p01 = LoadPixel(row1 + static_cast<size_t>(x.i0) * 4) & x.mask0 & y.mask1;
    const uint32_t p11 = LoadPixel(row1 + static_cast<size_t>(x.i1) * 4) & x.mask1 & y.mask1;
    // Weights sum to 2^22, so every byte's sum stays below 2^30 and its result at most 255.
    const uint32_t w00 = (2048 - x.weight) * (2048 - y.weight);
    const uint32_t w10 = x.weight * (2048 - y.weight);
    const uint32_t w01 = (2048 - x.weight) * y.weight;
    const uint32_t w11 = x.weight * y.weight;
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const uint32_t sum =
            w00 * Byte(p00, k) + w10 * Byte(p10, k) + w01 * Byte(p01, k) + w11 * Byte(p11, k);
        out |= (sum >> 22) << (8 * k);
    }
    return out;
}

// The samples ZNI_SampleArea takes along one axis of a source `size` pixels long, for a target
// position u and a span du; `valid` false where the sample refuses the range.
struct AreaAxis {
    std::vector<AxisSample> samples;
    std::vector<int32_t> first;  // per target index, its first sample; one more entry at the end
    std::vector<uint8_t> valid;
};

AreaAxis AreaAxisFor(int32_t size, int32_t target, double du, bool alpha) {
    AreaAxis axis;
    const double w = size;
    axis.first.reserve(static_cast<size_t>(target) + 1);
    axis.valid.reserve(static_cast<size_t>(target));
    for (int32_t t = 0; t < target; ++t) {
        axis.first.push_back(static_cast<int32_t>(axis.samples.size()));
        const double u = static_cast<double>(t) / target;
        const double start = w * u, end = w * u + du;
        const bool valid = std::isfinite(start) && std::isfinite(end) && end - start <= 65536;
        axis.valid.push_back(valid);
        for (double p = start; valid && p <= end; p += 1.0)
            axis.samples.push_back(AxisAt(size, p / w, alpha));
    }
    axis.first.push_back(static_cast<int32_t>(axis.samples.size()));
    return axis;
}

// i / 255.0 for every byte: the same doubles ZNI_SampleArea adds.
struct UnitTable {
    double value[256];
    UnitTable() {
        for (int i = 0; i < 256; ++i) value[i] = i / 255.0;
    }
};

void ResizeBilinear(const znBitmap* source, uint8_t* out, int32_t width, int32_t height, bool alpha) {
    const int32_t sw = source->pixel_width;
    const int32_t sh = source->pixel_height;
    std::vector<AxisSample> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) columns[x] = AxisAt(sw, static_cast<double>(x) / width, alpha);
    for (int32_t y = 0; y < height; ++y) {
        const AxisSample row = AxisAt(sh, static_cast<double>(y) / height, alpha);
        uint8_t* target = out + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x)
            StorePixel(target + static_cast<size_t>(x) * 4, Bilinear(source->pixels, sw, columns[x], row));
    }
}

void ResizeArea(const znBitmap* source, uint8_t* out, int32_t width, int32_t height, double sx, double sy,
                bool alpha) {
    static const UnitTable unit;
    const int32_t sw = source->pixel_width;
    const AreaAxis columns = AreaAxisFor(sw, width, sx, alpha);
    const AreaAxis rows = AreaAxisFor(source->pixel_height, height, sy, alpha);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            const int32_t x_first = columns.first[x], x_end = columns.first[x + 1];
            const int32_t y_first = rows.first[y], y_end = rows.first[y + 1];
            const int64_t total = int64_t{x_end - x_first} * (y_end - y_first);
            if (columns.valid[x] && rows.valid[y] && total > 0) {
                // Summed in the sample's own order, so the doubles round the same way.
                double colour[3] = {0, 0, 0};
                double alpha_sum = 0;
                int64_t opaque = 0;
                for (int32_t j = y_first; j < y_end; ++j) {
                    const AxisSample& ay = rows.samples[j];
                    for (int32_t i = x_first; i < x_end; ++i) {
                        const uint32_t p = Bilinear(source->pixels, sw, columns.samples[i], ay);
                        const uint32_t a = Byte(p, 3);
                        if (a > 0) {
                            ++opaque;
                            for (int k = 0; k < 3; ++k) colour[k] += unit.value[Byte(p, k)];
                        }
                        alpha_sum += unit.value[a];
                    }
                }
                pixel = UnitToByte(alpha_sum / static_cast<double>(total)) << 24;
                if (opaque > 0)
                    for (int k = 0; k < 3; ++k)
                        pixel |= UnitToByte(colour[k] / static_cast<double>(opaque)) << (8 * k);
            }
            StorePixel(out + (static_cast<size_t>(y) * width + x) * 4, pixel);
        }
    }
}

}  // namespace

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
    const bool has_alpha = (ZNI_LoadBitmapFlags(source) & ZN_BITMAP_HAS_ALPHA) != 0;
    const int sw = source->pixel_width;
    const int sh = source->pixel_height;
    if (sw == width && sh == height) {
        std::memcpy(pixels, source->pixels, static_cast<size_t>(width) * height * 4);
    } else {
        const double sx = static_cast<double>(sw) / width;
        const double sy = static_cast<double>(sh) / height;
        if (sx > 1.5 || sy > 1.5)
            ResizeArea(source, pixels, width, height, sx, sy, has_alpha);
        else
            ResizeBilinear(source, pixels, width, height, has_alpha);
    }
    // Read the source before its block can go: the target may be the source itself.
    if (target->pixels) ZNI_FreeImagePixels(target);
    target->pixels = pixels;
    target->width = target->pixel_width = width;
    target->height = target->pixel_height = height;
    ZNI_SetBitmapFlag(target, ZN_BITMAP_HAS_ALPHA, has_alpha);
    if (has_alpha) ZNI_BleedTransparentPixels(target);
    return true;
}
