// Autoscale, overlay zoom, orientation and the screen transform: the program's coordinate
// space mapped onto the device screen, and pointer positions mapped back.
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "render/render_start.h"

namespace {

// Pointer positions are divided by the zoom and the zoom offsets are whole pixels: within these
// bounds both stay far inside 32 bits for any screen up to 65535 pixels wide.
constexpr float kMinOverlayZoom = 0.001f;
constexpr float kMaxOverlayZoom = 1000.0f;

// The shared screen when one is set, otherwise the module's own zn_screen record.
const znScreenInfo& Screen() {
    return zn_shared.screen ? *zn_shared.screen : zn_screen;
}

// Portrait or square reference resolutions give 1 and landscape gives 4. This is compared with the
// screen's native_orientation, in the codes OrientationAngle turns into angles.
int32_t ProgramOrientation() {
    return zn_video_mode.reference_width <= zn_video_mode.reference_height ? 1 : 4;
}

// Screen size in program orientation: exchanged only when the picture is rotated.
void ScreenSize(float* sw, float* sh) {
    // Example: a fixed 1080x1920 portrait screen showing a landscape program reports 1920x1080
    // here.
    float w = static_cast<float>(Screen().width);
    float h = static_cast<float>(Screen().height);
    if (ZNI_PictureRotated()) std::swap(w, h);
    *sw = w;
    *sh = h;
}

// The identity mapping: scale 1 and offset 0, with autoscale marked off.
void SetUnscaled() {
    zn_render.autoscale = 0;
    zn_render.scale_x = zn_render.scale_y = 1.0f;
    zn_render.offset_x = zn_render.offset_y = 0.0f;
    zn_render.inverse_scale_x = zn_render.inverse_scale_y = 1.0f;
}

// Orientation codes to degrees: 2 gives 180, 4 gives -90, 8 gives 90, and any other code gives 0.
float OrientationAngle(int32_t code) {
    switch (code) {
        case 2:
            return 180.0f;
        case 4:
            return -90.0f;
        case 8:
            return 90.0f;
        default:
            return 0.0f;
    }
}

}  // namespace

bool ZNI_PictureRotated() {
    return Screen().fixed_resolution && Screen().native_orientation != ProgramOrientation();
}

// It reads the program's parameters, and on success replaces width and height with the reference
// size, so the program then draws in reference coordinates. With no request, no program, a
// non-positive reference or matching sizes, it stays unscaled.
void ZNI_SetupAutoscale() {
    // The AUTOSCALE request outlives a set-up that needed no scaling: a later one may need it.
    if (zn_render.autoscale) zn_render.autoscale_requested = 1;
    SetUnscaled();
    znProgram* program = zn_shared.program;
    if (!zn_render.autoscale_requested || !program) return;
    znParameters& p = program->parameters;
    const int32_t rw = p.reference_width;
    const int32_t rh = p.reference_height;
    if (rw <= 0 || rh <= 0) {
        ZNI_DrawLog(ZN_LOG_WARNING,
                    "Autoscaling needs a reference resolution (got %dx%d): autoscaling switched off.", rw,
                    rh);
        return;
    }
    ZNI_DrawLog(ZN_LOG_SYSTEM, "Setting up autoscaling from %dx%d -> %dx%d.", rw, rh, p.width, p.height);
    if (rw == p.width && rh == p.height) {
        ZNI_DrawLog(ZN_LOG_SYSTEM, "Target resolution matches source, no need for scaling.");
        return;
    }
    p.width = rw;
    p.height = rh;
    zn_render.autoscale = 1;
    ZNI_UpdateAutoscale();
    ZNI_UpdateOverlayZoomOffsets();
    ZNI_DrawLog(ZN_LOG_SYSTEM, "Offset x=%.2f y=%.2f", static_cast<double>(zn_render.offset_x),
                static_cast<double>(zn_render.offset_y));
    ZNI_DrawLog(ZN_LOG_SYSTEM, "Scale x=%.2f y=%.2f", static_cast<double>(zn_render.scale_x),
                static_cast<double>(zn_render.scale_y));
}

void ZNI_UpdateAutoscale() {
    if (!zn_render.autoscale) return;
    float sw = 0;
    float sh = 0;
    ScreenSize(&sw, &sh);
    const float rw = static_cast<float>(zn_video_mode.reference_width);
    const float rh = static_cast<float>(zn_video_mode.reference_height);
    // The negated comparisons also reject NaN; in that case the scale and offsets keep their
    // previous values.
    if (!(sw > 0) || !(sh > 0) || !(rw > 0) || !(rh > 0)) return;
    float sx = sw / rw;
    float sy = sh / rh;
    // Example: a 1920x1080 screen with a 1024x768 reference gives sx 1.875 and sy 1.40625.
    // Retaining the aspect ratio makes both 1.40625, so offset_x is (1920 - 1440) / 2 = 240 and
    // offset_y is 0.
    if (ZNI_HasFeature("AUTOSCALE_RETAIN_ASPECT_RATIO")) sx = sy = Min(sx, sy);
    zn_render.scale_x = sx;
    zn_render.scale_y = sy;
    // The offsets centre the scaled picture and are kept as whole pixels.
    zn_render.offset_x = static_cast<float>(ZNI_FloatToInt((sw - rw * sx) * 0.5f));
    zn_render.offset_y = static_cast<float>(ZNI_FloatToInt((sh - rh * sy) * 0.5f));
    zn_render.inverse_scale_x = 1.0f / sx;
    zn_render.inverse_scale_y = 1.0f / sy;
}

void ZNI_UpdateOverlayZoomOffsets() {
    float sw = 0;
    float sh = 0;
    ScreenSize(&sw, &sh);
    // Example: zoom 0.5 on an 800-pixel-wide screen gives an x offset of (800 - 400) / 2 = 200.
    zn_render.zoom_offset_x = ZNI_FloatToInt((sw - zn_render.overlay_zoom * sw) * 0.5f);
    zn_render.zoom_offset_y = ZNI_FloatToInt((sh - zn_render.overlay_zoom * sh) * 0.5f);
}

bool ZNI_SetOverlayZoom(float zoom) {
    if (!(zoom >= kMinOverlayZoom && zoom <= kMaxOverlayZoom)) {  // NaN fails both
        ZNI_DrawLog(ZN_LOG_WARNING, "Overlay zoom %g refused: it must be a number from %g to %g.",
                    static_cast<double>(zoom), static_cast<double>(kMinOverlayZoom),
                    static_cast<double>(kMaxOverlayZoom));
        return false;
    }
    zn_render.overlay_zoom = zoom;
    ZNI_UpdateOverlayZoomOffsets();
    return true;
}

void ZNI_UpdateOrientationAngle() {
    // During a change the angle blends from the previous orientation to the current one, by
    // EaseCurve of the elapsed fraction. A zero or negative duration jumps straight to the new
    // angle.
    float angle = OrientationAngle(zn_render.previous_orientation);
    if (zn_render.orientation != zn_render.previous_orientation) {
        const float d = zn_render.orientation_duration;
        const float e = d > 0.0f ? EaseCurve(zn_render.orientation_time / d) : 1.0f;
        angle = (1.0f - e) * angle + e * OrientationAngle(zn_render.orientation);
    }
    zn_render.orientation_angle = angle;
}

// The product moves the program's centre (W/2, H/2) to the origin, scales, rotates, and then moves
// to the screen centre. The program's centre therefore always lands at the middle of the screen.
// Without a program, W and H are 0.
void ZNI_ScreenTransform(float out[16]) {
    const znProgram* program = zn_shared.program;
    const float W = program ? static_cast<float>(program->parameters.width) : 0.0f;
    const float H = program ? static_cast<float>(program->parameters.height) : 0.0f;
    const float sw = static_cast<float>(Screen().width);
    const float sh = static_cast<float>(Screen().height);
    float sx = zn_render.overlay_zoom * zn_render.scale_x;
    float sy = zn_render.overlay_zoom * zn_render.scale_y;
    const bool rotated = ZNI_PictureRotated();
    // The scale factors were found in program orientation, where ScreenSize swapped the axes, so
    // they are swapped back for the rotated picture.
    if (zn_render.autoscale && rotated) std::swap(sx, sy);
    float m[16] = {1, 0, 0, sw / 2, 0, 1, 0, sh / 2, 0, 0, 1, 0, 0, 0, 0, 1};
    float t[16];
    // Skipped when the factors are both 1: no autoscale and no zoom.
    if (zn_render.autoscale || zn_render.overlay_zoom != 1.0f) {
        const float s[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        MatrixMultiply(t, m, s);
        std::memcpy(m, t, sizeof(m));
    }
    if (rotated) {
        float r[16];
        // Degrees to radians.
        MatrixRotationZ(r, zn_render.orientation_angle * 3.14159265358979f / 180.0f);
        MatrixMultiply(t, m, r);
        std::memcpy(m, t, sizeof(m));
    }
    const float back[16] = {1, 0, 0, -W / 2, 0, 1, 0, -H / 2, 0, 0, 1, 0, 0, 0, 0, 1};
    MatrixMultiply(out, m, back);
}

void ZNI_SetScreenTransform() {
    float m[16];
    ZNI_ScreenTransform(m);
    // Through the engine table when one is set, with ZN_PushTransform as the fallback.
    ZNI_CallEngineOr(zn_shared.engine, &znInterface::PushTransform, ZN_PushTransform, m);
}
