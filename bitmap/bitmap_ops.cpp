// Pixel operations on bitmap pixel blocks: clamped reads, colour bleeding into fully transparent
// pixels, a fixed-point bilinear sample (1/2048 steps, weights summing to 2^22), an area average
// for shrinking, and resizing into another record. They work on 4-byte pixels whatever their
// channel order; byte 3 is alpha. Sizes are pixel sizes.
#include <algorithm>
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
// double arithmetic. A sample's integer sum is then taken as (1 - x) V(c0) + x V(c1), where V(c) =
// (1 - y) p(c, r0) + y p(c, r1) is weighed once per source column and row pair: the same sums, so
// the same bytes, with half the reads and multiplies.

namespace {

constexpr uint64_t kLowLane = 0xFFFFFFFFu;

// One axis of a bilinear sample: the two clamped indices it reads, the weight of the second in
// 1/2048 steps, and the mask of each read (alpha cleared where it had to be clamped in an image
// with alpha), also as a mask of the alpha lane (below).
struct AxisSample {
    int32_t i0;
    int32_t i1;
    uint32_t weight;
    uint32_t mask0;
    uint32_t mask1;
    uint64_t lanes0;
    uint64_t lanes1;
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
    const bool clear0 = alpha && i0 != i;
    const bool clear1 = alpha && i1 != i + 1;
    return {i0,
            i1,
            static_cast<uint32_t>(weight),
            clear0 ? 0x00FFFFFFu : 0xFFFFFFFFu,
            clear1 ? 0x00FFFFFFu : 0xFFFFFFFFu,
            clear0 ? kLowLane : ~uint64_t{0},
            clear1 ? kLowLane : ~uint64_t{0}};
}

// A pixel's channels 0 and 2 in the low and high 32-bit lanes of one word, channels 1 and 3
// (alpha high) in another: a lane's weighted sum stays below 2^30, so one multiply weighs two
// channels.
struct Lanes {
    uint64_t even;
    uint64_t odd;
};

inline Lanes LanesOf(uint32_t p) {
    return {(p & 0xFFu) | static_cast<uint64_t>(p & 0xFF0000u) << 16,
            (p >> 8 & 0xFFu) | static_cast<uint64_t>(p >> 24) << 32};
}

// V(c) for the source columns first..last (into out[0..]) on the row pair of y.
void WeighColumns(const znBitmap* source, const AxisSample& y, int32_t first, int32_t last, Lanes* out) {
    const int32_t width = source->pixel_width;
    const uint8_t* row0 = source->pixels + static_cast<size_t>(y.i0) * width * 4;
    const uint8_t* row1 = source->pixels + static_cast<size_t>(y.i1) * width * 4;
    const uint64_t w1 = y.weight, w0 = 2048 - w1;
    for (int32_t c = first; c <= last; ++c) {
        const Lanes a = LanesOf(LoadPixel(row0 + static_cast<size_t>(c) * 4) & y.mask0);
        const Lanes b = LanesOf(LoadPixel(row1 + static_cast<size_t>(c) * 4) & y.mask1);
        *out++ = {w0 * a.even + w1 * b.even, w0 * a.odd + w1 * b.odd};
    }
}

// The sample at x from the weighed columns (column c at v[c - first]).
inline uint32_t Horizontal(const Lanes* v, int32_t first, const AxisSample& x) {
    const uint64_t w1 = x.weight, w0 = 2048 - w1;
    const Lanes& a = v[x.i0 - first];
    const Lanes& b = v[x.i1 - first];
    const uint64_t even = w0 * a.even + w1 * b.even;
    const uint64_t odd = w0 * (a.odd & x.lanes0) + w1 * (b.odd & x.lanes1);
    return static_cast<uint32_t>((even >> 22 & 0xFF) | (odd >> 22 & 0xFF) << 8 | (even >> 54 & 0xFF) << 16 |
                                 (odd >> 54 & 0xFF) << 24);
}

// The samples ZNI_SampleArea takes along one axis of a source `size` pixels long, for each
// target index t at t / target with the span du: samples first[t] to first[t + 1] - 1, reading
// source indices low[t] to high[t]; `valid` false where the sample refuses the range.
struct AreaAxis {
    std::vector<AxisSample> samples;
    std::vector<int32_t> first;
    std::vector<int32_t> low;
    std::vector<int32_t> high;
    std::vector<uint8_t> valid;
};

AreaAxis AreaAxisFor(int32_t size, int32_t target, double du, bool alpha) {
    AreaAxis axis;
    const double w = size;
    for (int32_t t = 0; t < target; ++t) {
        axis.first.push_back(static_cast<int32_t>(axis.samples.size()));
        const double u = static_cast<double>(t) / target;
        const double start = w * u, end = w * u + du;
        const bool valid = std::isfinite(start) && std::isfinite(end) && end - start <= 65536;
        axis.valid.push_back(valid);
        int32_t low = size - 1, high = 0;
        for (double p = start; valid && p <= end; p += 1.0) {
            axis.samples.push_back(AxisAt(size, p / w, alpha));
            low = std::min(low, axis.samples.back().i0);
            high = std::max(high, axis.samples.back().i1);
        }
        axis.low.push_back(low);
        axis.high.push_back(high);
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
    std::vector<AxisSample> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) columns[x] = AxisAt(sw, static_cast<double>(x) / width, alpha);
    std::vector<Lanes> weighed(static_cast<size_t>(sw));
    for (int32_t y = 0; y < height; ++y) {
        WeighColumns(source, AxisAt(source->pixel_height, static_cast<double>(y) / height, alpha), 0, sw - 1,
                     weighed.data());
        uint8_t* target = out + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x)
            StorePixel(target + static_cast<size_t>(x) * 4, Horizontal(weighed.data(), 0, columns[x]));
    }
}

void ResizeArea(const znBitmap* source, uint8_t* out, int32_t width, int32_t height, double sx, double sy,
                bool alpha) {
    static const UnitTable unit;
    const AreaAxis columns = AreaAxisFor(source->pixel_width, width, sx, alpha);
    const AreaAxis rows = AreaAxisFor(source->pixel_height, height, sy, alpha);
    std::vector<Lanes> weighed(static_cast<size_t>(source->pixel_width));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            const int32_t x_first = columns.first[x], x_end = columns.first[x + 1];
            const int32_t y_first = rows.first[y], y_end = rows.first[y + 1];
            const int64_t total = int64_t{x_end - x_first} * (y_end - y_first);
            if (columns.valid[x] && rows.valid[y] && total > 0) {
                // Summed in the sample's own order, so the doubles round the same way; adding
                // 0.0 changes no sum, so a transparent sample adds nothing.
                double colour[3] = {0, 0, 0};
                double alpha_sum = 0;
                int64_t opaque = 0;
                const int32_t low = columns.low[x];
                for (int32_t j = y_first; j < y_end; ++j) {
                    WeighColumns(source, rows.samples[j], low, columns.high[x], weighed.data());
                    for (int32_t i = x_first; i < x_end; ++i) {
                        const uint32_t p = Horizontal(weighed.data(), low, columns.samples[i]);
                        const uint32_t a = Byte(p, 3);
                        if (a > 0) {
                            ++opaque;
                            for (int k = 0; k < 3; ++k) colour[k] += unit.value[Byte(p, k)];
                            alpha_sum += unit.value[a];
                        }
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
