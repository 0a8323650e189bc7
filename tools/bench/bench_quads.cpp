// Quad throughput of the Direct3D 8 stand-in, driven the way the renderer draws: 64-quad
// DrawIndexedPrimitiveUP batches of 256 vertices, each in its own scene, and one Present per
// frame. N untextured and N textured quads (one shared texture) per frame, for N = 1,000,
// 10,000 and 100,000. Prints quads per second and milliseconds per frame for each case.
// Then the engine-table case of bench_draw.cpp.
// Usage: zanth_bench [quads] [frames] [engine-table quads]   (defaults 30 and 10000)
//        zanth_bench bitmaps [N]                      bitmap loading (bench_bitmaps.cpp)
//        zanth_bench --peer [rounds] [game zanthrun]  our scenes against SDL's renderer, offscreen
//                                                     and in a window on a private Xvfb display
//        zanth_bench --peer-side N ours|sdl           one of those scenes on one side, for the window
//        zanth_bench --scene N ours|sdl [frames]     one scene of --peer on one side (0-7)
//        zanth_bench --bare                           the bare SDL2 + GL first-frame program
//        zanth_bench --bare-audio                     the same with an audio device open
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sys/d3d8/d3d8.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "tools/bench/bench.h"
#include "tools/bench/bench_font.h"
#include "tools/bench/bench_sound.h"
#include "zanth.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kBatchQuads = 64;
constexpr int kBatchVertices = 256;

struct Device {
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* texture = nullptr;
};

bool Open(Device* d) {
    d->window = D3D8Test_CreateWindow(kWidth, kHeight);
    d->d3d = d->window ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
    if (!d->d3d) return false;
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = d->window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D16;
    if (FAILED(d->d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, d->window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &d->device)))
        return false;
    IDirect3DDevice8* dev = d->device;
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    D3DMATRIX projection = {};
    projection.m[0][0] = 2.0f / kWidth;
    projection.m[1][1] = -2.0f / kHeight;
    projection.m[2][2] = 1.0f;
    projection.m[3][0] = -1.0f;
    projection.m[3][1] = 1.0f;
    projection.m[3][3] = 1.0f;
    dev->SetTransform(D3DTS_PROJECTION, &projection);

    if (FAILED(dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &d->texture))) return false;
    IDirect3DSurface8* level = nullptr;
    D3DLOCKED_RECT locked = {};
    if (FAILED(d->texture->GetSurfaceLevel(0, &level))) return false;
    if (SUCCEEDED(level->LockRect(&locked, nullptr, D3DLOCK_DISCARD))) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                uint32_t texel =
                    0xFF000000u | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 4) << 8;
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &texel, 4);
            }
        level->UnlockRect();
    }
    level->Release();
    return true;
}

void Close(Device* d) {
    if (d->texture) d->texture->Release();
    if (d->device) d->device->Release();
    if (d->d3d) d->d3d->Release();
    if (d->window) D3D8Test_DestroyWindow(d->window);
}

// N quads of 16 x 16 pixels spread over the screen, in the batcher's vertex order.
std::vector<znVertex> MakeQuads(int count) {
    std::vector<znVertex> v(static_cast<size_t>(count) * 4);
    for (int q = 0; q < count; ++q) {
        const float x = static_cast<float>((q * 37) % (kWidth - 16));
        const float y = static_cast<float>((q * 53) % (kHeight - 16));
        const uint32_t colour = 0xC0000000u | static_cast<uint32_t>(q * 2654435761u) >> 8;
        znVertex* p = &v[static_cast<size_t>(q) * 4];
        p[0] = {x, y, 0.5f, colour, 0, 0};
        p[1] = {x + 16, y, 0.5f, colour, 1, 0};
        p[2] = {x, y + 16, 0.5f, colour, 0, 1};
        p[3] = {x + 16, y + 16, 0.5f, colour, 1, 1};
    }
    return v;
}

double RunCase(Device* d, int quads, bool textured, int frames) {
    const std::vector<znVertex> vertices = MakeQuads(quads);
    std::vector<uint16_t> indices(kBatchQuads * 6);
    for (int q = 0; q < kBatchQuads; ++q) {
        const uint16_t b = static_cast<uint16_t>(q * 4);
        const uint16_t tri[6] = {b,
                                 static_cast<uint16_t>(b + 1),
                                 static_cast<uint16_t>(b + 2),
                                 static_cast<uint16_t>(b + 1),
                                 static_cast<uint16_t>(b + 3),
                                 static_cast<uint16_t>(b + 2)};
        std::memcpy(&indices[static_cast<size_t>(q) * 6], tri, sizeof(tri));
    }
    // The batcher's buffer: a batch is copied into a 256-vertex block before it is drawn.
    std::vector<znVertex> batch(kBatchVertices);
    IDirect3DDevice8* dev = d->device;
    dev->SetTexture(0, textured ? d->texture : nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020u, 1.0f, 0);
        for (int first = 0; first < quads; first += kBatchQuads) {
            const int n = quads - first < kBatchQuads ? quads - first : kBatchQuads;
            std::memcpy(batch.data(), &vertices[static_cast<size_t>(first) * 4],
                        static_cast<size_t>(n) * 4 * sizeof(znVertex));
            dev->BeginScene();
            dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, kBatchVertices, static_cast<UINT>(n * 2),
                                        indices.data(), D3DFMT_INDEX16, batch.data(), sizeof(znVertex));
            dev->EndScene();
        }
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return RunBareFirstFrame(false);
    if (argc > 1 && std::strcmp(argv[1], "--bare-audio") == 0) return RunBareFirstFrame(true);
    if (argc > 3 && std::strcmp(argv[1], "--peer-side") == 0)
        return RunPeerSide(std::atoi(argv[2]), std::strcmp(argv[3], "sdl") == 0);
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) {
        const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
        return RunPeerBench(rounds > 0 ? rounds : 3, "/proc/self/exe",
                            argc > 3 ? argv[3] : "build/bench/bench_minimal/zanthrun");
    }
    if (argc > 2 && std::strcmp(argv[1], "--scene") == 0)
        return RunPeerScene(std::atoi(argv[2]), argc > 3 && std::strcmp(argv[3], "sdl") == 0,
                            argc > 4 ? std::atoi(argv[4]) : 50);
    if (argc > 1 && std::strcmp(argv[1], "sound") == 0)
        return RunSoundBench(argc > 2 ? std::atof(argv[2]) : 5.0);
    if (argc > 1 && std::strcmp(argv[1], "fontgen") == 0)
        return RunFontGenerationBench(argc > 2 ? std::atoi(argv[2]) : 5);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0)
        return RunTextBench(argc > 2 ? std::atoi(argv[2]) : 20000, argc > 3 ? std::atoi(argv[3]) : 30);
    if (argc > 1 && std::strcmp(argv[1], "bitmaps") == 0) return RunBitmapBench(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "resize") == 0)
        return RunResizeBench(argc > 2 ? std::atoi(argv[2]) : 3);
    // Without a case name, the quad cases.
    if (argc > 1 && std::strcmp(argv[1], "quads") == 0) {
        --argc;
        ++argv;
    }
    const int frames = argc > 1 ? std::atoi(argv[1]) : 30;
    const int draw_quads = argc > 2 ? std::atoi(argv[2]) : 10000;
    if (frames <= 0 || draw_quads <= 0) {
        std::fprintf(stderr,
                     "usage: zanth_bench [quads] [frames] [engine-table quads] | sound [seconds] | bitmaps "
                     "[N] | fontgen [rounds] | text [glyphs] [frames] | resize [rounds]\n");
        return 2;
    }
    Device d;
    if (!Open(&d)) {
        std::fprintf(stderr, "zanth_bench: no Direct3D 8 device\n");
        Close(&d);
        return 1;
    }
    std::printf("%-10s %-11s %8s %14s %12s\n", "quads", "kind", "frames", "quads/s", "ms/frame");
    for (int quads : {1000, 10000, 100000}) {
        for (bool textured : {false, true}) {
            RunCase(&d, quads, textured, 1);  // warm-up: shader and buffer creation
            const double ms = RunCase(&d, quads, textured, frames);
            const double per_frame = ms / frames;
            std::printf("%-10d %-11s %8d %14.0f %12.3f\n", quads, textured ? "textured" : "untextured",
                        frames, quads * 1000.0 / per_frame, per_frame);
        }
    }
    Close(&d);
    return RunDrawBench(draw_quads, frames);
}
