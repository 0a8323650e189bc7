// The engine's layers after the program's Render: the letterbox (program coordinates) and
// the overlays (screen pixels): frame rate, developer keys F1 to F6, the device page and the
// console. Everything is drawn through the engine table, so it joins the program's batch.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font.h"
#include "input/input.h"
#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "render/render_hooks.h"
#include "render/render_start.h"

namespace {

constexpr int kKeyF1 = 112;
constexpr int kKeyF2 = 113;
constexpr int kKeyF3 = 114;
constexpr int kKeyF4 = 115;
constexpr int kKeyF5 = 116;
constexpr int kKeyF6 = 117;

}  // namespace

namespace render_hooks {

// A ring of frame times, its index kept across frames.
float frame_history[kFrameHistorySize];
int32_t frame_history_index = 0;

}  // namespace render_hooks

using namespace render_hooks;

namespace {

const znScreenInfo& Screen() {
    // The shared screen info when one is set, else the module's own.
    return zn_shared.screen ? *zn_shared.screen : zn_screen;
}

// Held: a non-zero state, read without consuming the program's hit bit.
bool Held(int code) {
    return zn_input.key_states[code] != 0;
}

// Pressed once per press: the consuming read, so the next frame does not act again.
bool Pressed(znInterface* e, int code) {
    return (ZNI_AskEngine(e, &znInterface::GetKey, 0u, code) & 1) != 0;
}

float ProgramWidth() {
    // 0 before a program exists.
    return zn_shared.program ? static_cast<float>(zn_shared.program->parameters.width) : 0.0f;
}
float ProgramHeight() {
    return zn_shared.program ? static_cast<float>(zn_shared.program->parameters.height) : 0.0f;
}

void DrawFrameGraph(znInterface* e, znFont* font, float dt) {
    // The ring length follows the video mode's width: 20 pixels narrower, capped at the array
    // size.
    int n = zn_video_mode.width - 20;
    if (n > kFrameHistorySize) n = kFrameHistorySize;
    if (n <= 0) return;
    // The index stays below 2048 whatever n was when it was written.
    frame_history[frame_history_index] = dt;
    // Seconds to pixels, 1 ms per pixel: a 16 ms frame rises 16 pixels above the bottom at 110,
    // the red line at 77 marks 33 ms, and the top of the box at 10 is the 100 ms in the heading.
    const float scale = 1000.0f;
    e->SetAlpha(0.8f);
    e->SetColor(0, 0, 0);
    e->FillRectangle(10, 10, static_cast<float>(n), 100);
    e->SetColor(0, 1, 0);
    e->DrawText(font, 10, 10, "High: %dms", 100);
    e->SetAlpha(0.5f);
    e->SetColor(1, 0, 0);
    e->DrawLine(10, 77, static_cast<float>(n + 10), 77);
    e->SetAlpha(1);
    e->SetColor(0, 1, 0);
    float px = 10;
    float py = 110;
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i + 10);
        // Reading from the index and wrapping modulo n walks the whole ring once.
        const float y = 110.0f - frame_history[(frame_history_index + i) % n] * scale;
        e->DrawLine(px, py, x, y);
        px = x;
        py = y;
    }
    // Advanced after drawing, so the next frame writes one slot further on.
    frame_history_index = (frame_history_index + 1) % n;
}

// One column of the device page: heading in white, lines in grey.
struct Column {
    // Heading and Line draw through the engine table's slots.
    znInterface* e;
    znFont* font;
    float x;
    float y;
    float line_height;
    void Heading(const char* text) {
        e->SetColor(1, 1, 1);
        e->DrawText(font, x, 5, "%s", text);
        e->SetColor(0.7f, 0.7f, 0.7f);
        // A heading resets y to one line below the top margin of 5.
        y = line_height + 5;
    }
    void Line(const char* format, ...) ZN_PRINTF_FORMAT(2, 3) {
        // Longer lines are cut to 255 characters and drawn through "%s".
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        e->DrawText(font, x, y, "%s", text);
        y += line_height;
    }
};

void DrawInfoPage(znInterface* e) {
    znFont* font = ZNI_AskEngine(e, &znInterface::GetFont, static_cast<znFont*>(nullptr), "core/console.mft");
    if (!font || font->height == 0) font = ZNI_GetFontInUse(0);
    // With no font every line advances by 0 and all are drawn at one y.
    const float lh = font ? static_cast<float>(font->line_height) : 0.0f;
    const znScreenInfo& screen = Screen();
    e->SetColor(0, 0, 0);
    e->SetAlpha(0.8f);
    e->FillRectangle(0, 0, static_cast<float>(screen.width), 210);
    e->SetTextTransform(1, 1, 0);

    Column c{e, font, 5, 0, lh};
    c.Heading("Device Info:");
    c.Line("Screen: %dx%d", screen.width, screen.height);
    c.Line("Desktop: %dx%d", screen.desktop_width, screen.desktop_height);
    c.Line("%s", screen.fixed_resolution ? "Fixed resolution" : "Free resolution");
    const int32_t o = screen.native_orientation;
    c.Line("Orientation: %s", o == 1 || o == 2 ? "PORTRAIT" : o == 4 || o == 8 ? "LANDSCAPE" : "UNKNOWN");
    // The separator takes the grey that Heading left set.
    e->FillRectangle(190, 5, 1, 200);

    c = Column{e, font, 205, 0, lh};
    c.Heading("Boot Settings:");
    c.Line("Screen: %dx%d (%s)", zn_render.boot_width, zn_render.boot_height,
           zn_render.boot_windowed ? "window" : "fullscreen");
    if (!zn_render.autoscale) {
        c.Line("Not autoscaling");
    } else {
        c.Line("Autoscaling");
        c.Line("Scale X %.3f", static_cast<double>(zn_render.scale_x));
        c.Line("Scale Y %.3f", static_cast<double>(zn_render.scale_y));
        c.Line("Offset X %.3f", static_cast<double>(zn_render.offset_x));
        c.Line("Offset Y %.3f", static_cast<double>(zn_render.offset_y));
    }
    if (zn_render.overlay_zoom != 1.0f) {
        c.Line("%s", "");
        c.Line("Overlay Zoom");
        c.Line("Zoom %.3f", static_cast<double>(zn_render.overlay_zoom));
        c.Line("Offset X %.3f", static_cast<double>(zn_render.zoom_offset_x));
        c.Line("Offset Y %.3f", static_cast<double>(zn_render.zoom_offset_y));
    }
    e->FillRectangle(390, 5, 1, 200);

    c = Column{e, font, 405, 0, lh};
    c.Heading("Program:");
    const znProgram* p = zn_shared.program;
    c.Line("Current size %dx%d", p ? p->parameters.width : 0, p ? p->parameters.height : 0);
    c.Line("Ref size %dx%d", p ? p->parameters.reference_width : 0, p ? p->parameters.reference_height : 0);
    c.Line("Validated size %dx%d", zn_video_mode.width, zn_video_mode.height);
    // The precision caps the title at 128 characters and the version at 16.
    c.Line("Title: %.*s", 128, p ? p->title : "");
    c.Line("Version: %.*s", 16, p ? p->version : "");
    e->FillRectangle(590, 5, 1, 200);

    c = Column{e, font, 605, 0, lh};
    c.Heading("System:");
    c.Line("Native platform: %s", "WINDOWS");
    // The mouse's y is read from the slot after ZN_MOUSE_X.
    c.Line("Mouse %d, %d", static_cast<int>(zn_input.key_states[ZN_MOUSE_X]),
           static_cast<int>(zn_input.key_states[ZN_MOUSE_X + 1]));
}

}  // namespace

void ZNI_DrawLetterbox() {
    znInterface* e = zn_shared.engine;
    if (!e) return;
    const float W = ProgramWidth();
    const float H = ProgramHeight();
    bool bars_x = zn_render.offset_x > 0;
    bool bars_y = zn_render.offset_y > 0;
    // A change of orientation draws both pairs of bars, whatever the offsets.
    if (zn_render.previous_orientation != zn_render.orientation) bars_x = bars_y = true;
    const float z = zn_render.overlay_zoom;
    if (z < 1.0f) {
        // The zoom offsets are screen pixels: one program unit spans zoom x autoscale pixels.
        const float ux = z * (zn_render.scale_x > 0 ? zn_render.scale_x : 1.0f);
        const float uy = z * (zn_render.scale_y > 0 ? zn_render.scale_y : 1.0f);
        // With zoom 0.5 and autoscale 2, ux is 1, so a 100-pixel offset is 100 program units and
        // the left strip runs from -102 to 0.
        const float zx = static_cast<float>(zn_render.zoom_offset_x) / ux;
        const float zy = static_cast<float>(zn_render.zoom_offset_y) / uy;
        const float w = W / ux;
        const float h = H / uy;
        e->SetAlpha(1);
        e->SetColor(0, 0, 0);
        e->SetBlendMode(0);
        // Four strips around the zoomed-out program area, each 2 units longer so they overlap at
        // its edges.
        e->FillRectangle(-zx, -zy - 2, w, zy + 2);
        e->FillRectangle(-zx, H, w, zy + 2);
        e->FillRectangle(-zx - 2, -zy, zx + 2, h);
        e->FillRectangle(W, -zy, zx + 2, h);
    }
    if (!bars_x && !bars_y) return;
    e->SetAlpha(1);
    e->SetColor(0, 0, 0);
    e->SetBlendMode(0);
    if (bars_y) {
        // Strips three program widths wide, one below H and one above 0, each H tall.
        e->FillRectangle(-W, H, 3 * W, H);
        e->FillRectangle(-W, -H, 3 * W, H);
    }
    if (bars_x) {
        // Side strips one program width wide, with 1 unit of overlap at the top and bottom.
        e->FillRectangle(W, -1, W, H + 2);
        e->FillRectangle(-W, -1, W, H + 2);
    }
    // The colour goes back to white; alpha 1 and blend mode 0 stay set.
    e->SetColor(1, 1, 1);
}

void ZNI_DrawOverlays(float dt) {
    zn_render.fps_frames += 1;
    // Seconds are summed in whole milliseconds as ZNI_FloatToInt returns them, and every 1.5
    // seconds the rate is frames over that time: 90 frames in 1.503 seconds give about 59.9.
    zn_render.fps_seconds += static_cast<float>(ZNI_FloatToInt(dt * 1000.0f)) * 0.001f;
    if (zn_render.fps_seconds > 1.5f) {
        zn_render.fps = static_cast<float>(zn_render.fps_frames) / zn_render.fps_seconds;
        zn_render.fps_frames = 0;
        zn_render.fps_seconds = 0;
    }
    znInterface* e = zn_shared.engine;
    if (!e) return;
    // Texts always go to the text entries, which draw nothing for a missing (null) font.
    znFont* first = ZNI_GetFontInUse(0);
    const double fps = static_cast<double>(zn_render.fps);
    if (zn_shared.show_fps) {
        e->SetColor(0, 0, 0);
        e->SetAlpha(0.8f);
        // The box fits the text width and the font height with a 1-pixel border.
        const float width = e->GetTextWidth(first, "%.0f", fps);
        e->FillRectangle(1, 1, width + 2, static_cast<float>(first ? first->height : 0) + 2);
        e->SetColor(1, 1, 1);
        e->SetAlpha(1);
        e->SetBlendMode(0);
        e->SetTextAlignment(0);
        e->SetTextTransform(1, 1, 0);
        e->DrawText(first, 2, 2, "%.0f", fps);
    }
    if (zn_shared.developer_mode) {
        // Updated every developer frame even when F2 is up, so the graph already has data when the
        // page opens.
        ZNI_UpdateMemoryHistory();
        e->SetTextAlignment(0);
        e->SetColor(1, 1, 1);
        e->SetAlpha(1);
        e->SetBlendMode(0);
        // F1 to F3 and F6 draw while held; F4 and F5 act once per press through the consuming
        // read.
        if (Held(kKeyF1)) e->DrawText(first, 100, 50, "%.0f", fps);
        if (Held(kKeyF2)) ZNI_DrawMemoryPage();
        if (Held(kKeyF3)) DrawFrameGraph(e, first, dt);
        if (Pressed(e, kKeyF4)) ZNI_CallEngine(e, &znInterface::Extension, "ListResourceUsage", nullptr);
        if (Pressed(e, kKeyF5)) ZNI_RecacheReferencedBitmaps();
        if (Held(kKeyF6) || ZNI_HasFeature("SHOW_INFO")) DrawInfoPage(e);
    }
    // The console animates and draws every frame at the video mode's size, outside developer mode
    // too.
    zn_console.Animate(dt);
    zn_console.Draw(zn_video_mode.width, zn_video_mode.height);
}
