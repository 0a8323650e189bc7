// Drawing throughput through the engine table: N quads a frame (half FillRectangle, half
// DrawQuad) on the Direct3D 8 renderer over the stand-in, with the batcher's flushes and one
// present a frame. Prints quads per second and the mean and worst frame time.
#include <chrono>
#include <cstdio>

#include "bitmap/bitmap.h"
#include "core/core_state.h"
#include "core/core_thread.h"
#include "render/draw.h"
#include "render/render_d3d8.h"
#include "render/render_start.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "tools/bench/bench.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Set only by a successful BenchOpenEngine and cleared by BenchCloseEngine; the frame, read-back
// and close helpers use them without checking, so they must follow a successful open.
RendImpD3D8* g_renderer = nullptr;
HWND g_window = nullptr;

// Only these entries are installed. The table is a static, so every other entry stays null until a
// caller fills it.
void FillTable(znInterface* e) {
    e->PushTransform = ZN_PushTransform;
    e->PopTransform = ZN_PopTransform;
    e->GetTransform = ZN_GetTransform;
    e->SetBlendMode = ZN_SetBlendMode;
    e->SetTextureFilter = ZN_SetTextureFilter;
    e->SetColor = ZN_SetColorBGRA;
    e->SetAlpha = ZN_SetAlpha;
    e->SetTextAlignment = ZN_SetTextAlignment;
    e->SetTextWrapWidth = ZN_SetTextWrapWidth;
    e->SetTextTransform = ZN_SetTextTransform;
    e->FillRectangle = ZN_FillRectangle;
    e->DrawQuad = ZN_DrawQuad;
    e->ClearScreen = ZN_ClearScreen;
    e->SetDepth = ZN_SetDepth;
    e->SetPerspective = ZN_SetPerspective;
    e->DrawBitmap = ZN_DrawBitmap;
    e->CreateBitmap = ZN_CreateBitmap;
    e->RefreshBitmap = ZN_RefreshBitmap;
    e->ReleaseBitmap = ZN_ReleaseBitmap;
}

}  // namespace

znInterface* BenchOpenEngine() {
    // One static table serves every open, so each open refills the same table and returns the same
    // pointer.
    static znInterface engine;
    FillTable(&engine);
    ZNI_RecordMainThread();
    zn_core.engine = &engine;
    zn_core.overlay_zoom = 1.0f;
    zn_core.transform_depth = -1;
    zn_screen.width = kWidth;
    zn_screen.height = kHeight;
    zn_core.screen = &zn_screen;
    zn_video_mode.width = kWidth;
    zn_video_mode.height = kHeight;
    zn_video_mode.windowed = 1;
    HWND window = D3D8Test_CreateWindow(kWidth, kHeight);
    D3D8Test_ShowWindow(window);  // in a real window, as the engine shows its own
    auto* renderer = new RendImpD3D8;
    zn_core.renderer = renderer;
    zn_core.window = window;
    // On failure the steps are undone in reverse: the window is destroyed if it exists, and
    // zn_core.renderer is cleared before the renderer is deleted so core state keeps no pointer to
    // it.
    if (!window || !renderer->Initialize(&engine, &zn_core, &zn_video_mode)) {
        std::fprintf(stderr, "zanth_bench: no Direct3D 8 renderer\n");
        if (window) D3D8Test_DestroyWindow(window);
        zn_core.renderer = nullptr;
        delete renderer;
        return nullptr;
    }
    // These flags and the batch buffers are set up only once Initialize has succeeded.
    zn_core.renderer_ready = 1;
    zn_core.bgr_vertex_colors = 1;
    ZNI_CreateBatchBuffers();
    ZNI_ResetRenderTargetStack();
    g_renderer = renderer;
    g_window = window;
    return &engine;
}

// The renderer's frame opens before drawing starts. BenchEndFrame reverses the order, so the
// batcher's last flush reaches the device before EndFrame presents.
void BenchBeginFrame() {
    g_renderer->BeginFrame(0);
    ZNI_BeginFrameDrawing();
}

void BenchEndFrame() {
    ZNI_EndFrameDrawing();
    g_renderer->EndFrame();
}

// True only when a renderer is open, the read succeeds and the presented image is exactly kWidth
// by kHeight.
bool BenchReadPresented(std::vector<uint8_t>* bgra) {
    int width = 0, height = 0;
    return g_renderer && D3D8Test_ReadPresented(g_renderer->Device(), bgra, &width, &height) &&
           width == kWidth && height == kHeight;
}

// Buffers are freed before the renderer shuts down, and the window is destroyed only after the
// renderer is gone.
void BenchCloseEngine() {
    ZNI_FreeBatchBuffers();
    g_renderer->Shutdown();
    zn_core.renderer = nullptr;
    delete g_renderer;
    g_renderer = nullptr;
    D3D8Test_DestroyWindow(g_window);
    g_window = nullptr;
}

int RunDrawBench(int quads, int frames) {
    znInterface* e = BenchOpenEngine();
    if (!e) return 1;
    znInterface& engine = *e;

    double total = 0;
    double worst = 0;
    for (int f = -1; f < frames; ++f) {  // frame -1 warms up
        // Counters reset at the first timed frame, so batches_drawn covers only the timed frames
        // and excludes the warm-up.
        if (f == 0) D3D8Test_ResetCounters();
        const auto start = std::chrono::steady_clock::now();
        BenchBeginFrame();
        engine.ClearScreen(0.1f, 0.1f, 0.1f);
        for (int q = 0; q < quads; ++q) {
            // The moduli keep a 16-pixel quad inside the screen. For example, q = 30 gives x =
            // 1110 % 784 = 326 and y = 1590 % 584 = 422.
            const float x = static_cast<float>((q * 37) % (kWidth - 16));
            const float y = static_cast<float>((q * 53) % (kHeight - 16));
            if (q % 2 == 0) {
                engine.SetColor(static_cast<float>(q % 7) / 7.0f, 0.5f, 0.8f);
                engine.FillRectangle(x, y, 16, 16);
            } else {
                // The product wraps modulo 2^32, and the shift empties the top byte, which the OR
                // fixes at 0xC0. For q = 1, 2654435761 is 0x9E3779B1, so c = 0xC09E3779.
                const uint32_t c = 0xC0000000u | static_cast<uint32_t>(q * 2654435761u) >> 8;
                // The corners run top-left, top-right, bottom-left, bottom-right, with texture
                // coordinates 0 to 1 and depth 0.5. DrawQuad gets no bitmap.
                const znVertex v[4] = {{x, y, 0.5f, c, 0, 0},
                                       {x + 16, y, 0.5f, c, 1, 0},
                                       {x, y + 16, 0.5f, c, 0, 1},
                                       {x + 16, y + 16, 0.5f, c, 1, 1}};
                engine.DrawQuad(nullptr, v);
            }
        }
        BenchEndFrame();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The warm-up frame is drawn and timed but left out of the total and the worst time.
        if (f < 0) continue;
        total += ms;
        if (ms > worst) worst = ms;
    }
    const double mean = total / frames;
    std::printf("\nengine table: %d quads a frame (half FillRectangle, half DrawQuad), %d frames\n", quads,
                frames);
    // The stand-in merges same-state batches: the batches drawn show whether anything broke a merge.
    const D3D8Counters counters = D3D8Test_Counters();
    std::printf("%14s %12s %12s %14s\n", "quads/s", "mean ms", "worst ms", "batches/frame");
    // For example, 1000 quads at a 2 ms mean give 500000 quads/s. Batches per frame uses integer
    // division.
    std::printf("%14.0f %12.3f %12.3f %14d\n", quads * 1000.0 / mean, mean, worst,
                counters.batches_drawn / frames);

    BenchCloseEngine();
    return 0;
}
