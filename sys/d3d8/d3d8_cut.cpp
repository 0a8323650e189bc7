// Quads cut to the viewport, for Mesa's software rasteriser. A vertex outside the viewport sends
// its whole piece through llvmpipe's clipper, which hands on loose triangles: the piece loses
// the rectangle path, and every tile those touch is filled the slow way for the frame. A game's
// sprites and fills reach past the window's edges all the time (the letterbox's bars lie almost
// wholly outside), so here a quad of one colour that is a rectangle on the screen is cut to the
// viewport before it is stored, or left out when none of it lies inside.
//
// Only quads whose pixels cannot change are cut: those that read no texture, and bitmaps drawn
// texel for pixel, whose samples lie on texel centres, half a texel from any other texel. A new
// edge lies 1/16 of a pixel inside the viewport, well clear of the pixel centres half a pixel in,
// so the quad covers exactly the pixels it covered inside the viewport; a sixteenth is exact in
// floats, and so is a texel-for-pixel texture coordinate moved by it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sys/d3d8/d3d8_internal.h"

namespace d3d8 {

namespace {

constexpr double kInside = 1.0 / 16;  // pixels between a cut edge and the viewport's

struct Corner {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Corner) == kStride);

// One axis of a rectangle, from side a to side b in pixels, cut to [low, high]: where the two
// sides go, as fractions of the way from a to b. False when no pixel centre inside stays covered.
bool CutAxis(double a, double b, double low, double high, double* to_a, double* to_b) {
    const bool a_first = a < b;
    double first = a_first ? a : b, last = a_first ? b : a;
    if (first < low) first = low + kInside;
    if (last > high) last = high - kInside;
    if (first >= last) return false;
    *to_a = ((a_first ? first : last) - a) / (b - a);
    *to_b = ((a_first ? last : first) - a) / (b - a);
    return true;
}

float Along(float from, float to, double fraction) {
    if (fraction == 0.0) return from;
    if (fraction == 1.0) return to;
    return static_cast<float>(from + (static_cast<double>(to) - from) * fraction);
}

}  // namespace

Device::Cut Device::StartCutting(bool screen_map_ok, bool texel_map_ok) const {
    if (!rect_driver || !G().cutting || !screen_map_ok) return Cut::kNone;
    bool textured = false;
    for (int st = 0; st < kCombinerStages && stage_state[st][D3DTSS_COLOROP] != D3DTOP_DISABLE; ++st)
        textured = textured || stage_texture[st] != nullptr;
    if (!textured) return Cut::kUntextured;
    return texel_map_ok ? Cut::kTexelForPixel : Cut::kNone;
}

size_t Device::CutQuads(const uint8_t* vertices, size_t quads, uint8_t* out) {
    // The viewport's pixels, centres on whole numbers as Direct3D numbers them.
    const double left = viewport.X - 0.5, right = left + viewport.Width;
    const double top = viewport.Y - 0.5, bottom = top + viewport.Height;
    const size_t quad_bytes = 4 * kStride;
    size_t written = 0, kept_from = 0;  // quads [kept_from, q) are copied as they are
    const auto keep_up_to = [&](size_t q) {
        std::memcpy(out + written * quad_bytes, vertices + kept_from * quad_bytes,
                    (q - kept_from) * quad_bytes);
        written += q - kept_from;
    };
    for (size_t q = 0; q < quads; ++q) {
        const uint8_t* quad = vertices + q * quad_bytes;
        Corner c[4];
        std::memcpy(c, quad, sizeof c);
        // Corners 0, 1 along x and 0, 2 along y, at one depth.
        if (c[0].y != c[1].y || c[0].x != c[2].x || c[3].x != c[1].x || c[3].y != c[2].y ||
            c[0].z != c[1].z || c[0].z != c[2].z || c[0].z != c[3].z)
            continue;
        const ScreenAxes* axes = AxesAt(c[0].z);
        if (!axes) continue;
        const double x_a = axes->origin_x + axes->scale_x * c[0].x,
                     x_b = axes->origin_x + axes->scale_x * c[1].x;
        const double y_a = axes->origin_y + axes->scale_y * c[0].y,
                     y_b = axes->origin_y + axes->scale_y * c[2].y;
        if (std::min(x_a, x_b) >= left && std::max(x_a, x_b) <= right && std::min(y_a, y_b) >= top &&
            std::max(y_a, y_b) <= bottom)
            continue;
        if (!std::isfinite(x_a) || !std::isfinite(x_b) || !std::isfinite(y_a) || !std::isfinite(y_b) ||
            x_a == x_b || y_a == y_b)
            continue;
        if (c[1].colour != c[0].colour || c[2].colour != c[0].colour || c[3].colour != c[0].colour) continue;
        if (pending_cut == Cut::kTexelForPixel && !TexelForPixel(quad)) continue;

        keep_up_to(q);
        kept_from = q + 1;
        double x_to_a, x_to_b, y_to_a, y_to_b;
        if (!CutAxis(x_a, x_b, left, right, &x_to_a, &x_to_b) ||
            !CutAxis(y_a, y_b, top, bottom, &y_to_a, &y_to_b)) {
            ++G().counters.quads_dropped;
            continue;
        }
        Corner cut[4];
        std::memcpy(cut, c, sizeof cut);
        const float x_a_cut = Along(c[0].x, c[1].x, x_to_a), x_b_cut = Along(c[0].x, c[1].x, x_to_b);
        const float y_a_cut = Along(c[0].y, c[2].y, y_to_a), y_b_cut = Along(c[0].y, c[2].y, y_to_b);
        cut[0].x = cut[2].x = x_a_cut;
        cut[1].x = cut[3].x = x_b_cut;
        cut[0].y = cut[1].y = y_a_cut;
        cut[2].y = cut[3].y = y_b_cut;
        if (pending_cut == Cut::kTexelForPixel) {
            // The texture's axes run along the sides (TexelForPixel).
            cut[0].u = cut[2].u = Along(c[0].u, c[1].u, x_to_a);
            cut[1].u = cut[3].u = Along(c[0].u, c[1].u, x_to_b);
            cut[0].v = cut[1].v = Along(c[0].v, c[2].v, y_to_a);
            cut[2].v = cut[3].v = Along(c[0].v, c[2].v, y_to_b);
        }
        std::memcpy(out + written * quad_bytes, cut, sizeof cut);
        ++written;
        ++G().counters.quads_cut;
    }
    keep_up_to(quads);
    return written;
}

}  // namespace d3d8
