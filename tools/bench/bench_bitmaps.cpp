// Bitmap loading throughput: N noisy 256 x 256 RGBA PNGs (default 500), written untimed into a
// temporary game folder by the engine's PNG writer, then
//   decode   the image loader alone;
//   get      GetBitmap on the main thread of the offscreen engine (decode and upload);
//   workers  the same from 4 worker threads, uploads through the resource queue, frames run
//            until every bitmap is drawable (frames counted);
//   again    everything released, then got again on the main thread;
// each printing bitmaps a second and MB of decoded pixels a second. Then resident memory above
// the baseline with every bitmap got in cache modes 4 and 6, divided by N x 256 x 256 x 4.
// Usage: zanth_bench bitmaps [N]
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_loader_formats.h"
#include "core/core_state.h"
#include "core/core_thread.h"
#include "fs/fs_file.h"
#include "fs/fs_path.h"
#include "fs/fs_search.h"
#include "render/draw.h"
#include "render/render_d3d8.h"
#include "render/render_start.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "sys/win32/win32_file_testctl.h"
#include "tools/bench/bench.h"

namespace {

// Width and height of every generated image; the MB figures assume 4 bytes a pixel at this side.
constexpr int kSide = 256;
constexpr int kWorkers = 4;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Reads the second field of /proc/self/statm, the resident size in pages, and converts it to MB;
// if the file is unreadable or malformed it answers 0.
double ResidentMB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string Name(int i) {
    return "bench/img" + std::to_string(i) + ".png";
}

// Noise (xorshift) so the PNGs do not compress to nothing.
bool WriteImages(const std::string& folder, int n) {
    std::filesystem::create_directories(folder + "/bench");
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    // Any nonzero seed will do, since xorshift stays at zero once it reaches zero; one generator
    // runs on across all images, so each image gets different noise.
    uint32_t x = 2463534242u;
    for (int i = 0; i < n; ++i) {
        for (uint8_t& p : pixels) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Only the low byte of each state goes into a pixel channel.
            p = static_cast<uint8_t>(x);
        }
        znBitmap b{};
        b.pixels = pixels.data();
        b.width = b.pixel_width = kSide;
        b.height = b.pixel_height = kSide;
        // Stops at the first write that fails; the caller removes the folder either way.
        if (!ZNI_SavePNG(&b, (folder + "/" + Name(i)).c_str())) return false;
    }
    return true;
}

// The engine table, renderer and window for one run; CloseEngine releases what OpenEngine set up.
struct Engine {
    znInterface table{};
    RendImpD3D8* renderer = nullptr;
    HWND window = nullptr;
};

// The order matters: the thread-record lock before recording the main thread, and the module path
// before ZNFS_InitBaseFolders, so the game folder is the temporary one holding bench/. Only the
// file and bitmap entries of the table are filled.
bool OpenEngine(Engine* e, const std::string& folder) {
    ZNI_CreateThreadRecordLock();
    ZNI_RecordMainThread();
    ZNI_CreateCoreLocks();
    znInterface& t = e->table;
    t.OpenFile = ZN_OpenFile;
    t.CloseFile = ZN_CloseFile;
    t.ReadFile = ZN_ReadFile;
    t.TellFile = ZN_TellFile;
    t.FSeek = ZN_FSeek;
    t.GetBitmap = ZN_GetBitmap;
    t.GetBitmapEx = ZN_GetBitmapEx;
    t.LoadBitmap = ZN_LoadBitmap;
    t.ReleaseBitmap = ZN_ReleaseBitmap;
    t.SetBitmapCacheMode = ZN_SetBitmapCacheMode;
    t.SetBitmapFrame = ZN_SetBitmapFrame;
    zn_core.engine = &t;
    Win32Test_SetModuleFileName((folder + "/zanthrun").c_str());
    ZNFS_RegisterFileOpeners();
    ZNFS_InitBaseFolders();
    SetupRootFolders();
    ZN_AddSearchPath("res://", true);
    ZNI_CreateImageLoader();

    zn_core.overlay_zoom = 1.0f;
    zn_screen.width = 800;
    zn_screen.height = 600;
    zn_core.screen = &zn_screen;
    zn_video_mode.width = 800;
    zn_video_mode.height = 600;
    zn_video_mode.windowed = 1;
    e->window = D3D8Test_CreateWindow(800, 600);
    e->renderer = new RendImpD3D8;
    zn_shared.renderer = e->renderer;
    zn_core.window = e->window;
    // Returns false if either the window or the renderer fails; the renderer is already allocated
    // then, and CloseEngine deletes it.
    if (!e->window || !e->renderer->Initialize(&t, &zn_core, &zn_video_mode)) return false;
    // Marked ready only after Initialize succeeds.
    zn_render.renderer_ready = 1;
    zn_core.bgr_vertex_colors = 1;
    ZNI_CreateBatchBuffers();
    ZNI_ResetRenderTargetStack();
    return true;
}

void CloseEngine(Engine* e) {
    ZNI_FreeBatchBuffers();
    // The shared renderer pointer is cleared before the delete so that nothing can reach the
    // renderer once it is gone.
    if (e->renderer) e->renderer->Shutdown();
    zn_shared.renderer = nullptr;
    delete e->renderer;
    if (e->window) D3D8Test_DestroyWindow(e->window);
}

// The resource queue is processed between frame begin and end, which is where uploads queued by
// worker threads are carried out.
void Frame(Engine* e) {
    e->renderer->BeginFrame(0);
    ZNI_BeginFrameDrawing();
    ZNI_ProcessResourceQueue();
    ZNI_EndFrameDrawing();
    e->renderer->EndFrame();
}

// MB is n x 256 x 256 x 4 bytes, a quarter MB per image, so n = 500 gives 125 MB; both rates
// divide by the same elapsed seconds.
void Report(const char* name, int n, double seconds, const char* extra = "") {
    const double mb = static_cast<double>(n) * kSide * kSide * 4 / (1024.0 * 1024.0);
    std::printf("%-10s %10.1f %12.1f %10.3f  %s\n", name, n / seconds, mb / seconds, seconds, extra);
}

// Index i holds the answer for Name(i); a null answer is kept in its slot.
std::vector<znBitmap*> GetAll(int n, int mode) {
    std::vector<znBitmap*> got;
    for (int i = 0; i < n; ++i) got.push_back(ZN_GetBitmapEx(Name(i).c_str(), mode));
    return got;
}

void ReleaseAll(std::vector<znBitmap*>& got) {
    for (znBitmap* b : got) ZN_ReleaseBitmap(b);
    got.clear();
    // Hands freed heap pages back to the system, so the next resident-memory baseline does not
    // include pages released here.
    malloc_trim(0);
}

}  // namespace

int RunBitmapBench(int argc, char** argv) {
    // argv holds only the arguments after the subcommand; a non-number parses as 0 and gets the
    // usage message.
    const int n = argc > 0 ? std::atoi(argv[0]) : 500;
    if (n <= 0) {
        std::fprintf(stderr, "usage: zanth_bench bitmaps [N]\n");
        return 2;
    }
    // mkdtemp rewrites the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/zn_bench_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    int result = 0;
    Engine engine;
    // If writing fails, OpenEngine is skipped; CloseEngine still runs below, on an engine with a
    // null renderer and window.
    if (!WriteImages(folder, n) || !OpenEngine(&engine, folder)) {
        std::fprintf(stderr, "zanth_bench: no images or no Direct3D 8 renderer\n");
        result = 1;
    } else {
        std::printf("\nbitmaps: %d PNGs of %dx%d RGBA\n", n, kSide, kSide);
        std::printf("%-10s %10s %12s %10s\n", "case", "bitmaps/s", "MB pixels/s", "seconds");

        // Decoding alone: pixels are freed at once and nothing is uploaded.
        auto start = Clock::now();
        for (int i = 0; i < n; ++i) {
            znBitmap b{};
            zn_shared.image_loader->LoadImage(&b, Name(i).c_str());
            ZNI_FreeImagePixels(&b);
        }
        Report("decode", n, Seconds(start));

        start = Clock::now();
        std::vector<znBitmap*> got = GetAll(n, ZN_CACHE_LOADED);
        Report("get", n, Seconds(start));
        ReleaseAll(got);

        std::atomic<int> done{0};
        // Sized up front so each worker writes only its own slots and the vector never
        // reallocates; worker w takes w, w + 4, w + 8, and so on.
        std::vector<znBitmap*> from_workers(static_cast<size_t>(n));
        start = Clock::now();
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&, w] {
                for (int i = w; i < n; i += kWorkers)
                    from_workers[i] = ZN_GetBitmapEx(Name(i).c_str(), ZN_CACHE_LOADED);
                ++done;
            });
        int frames = 0;
        // Frames keep running until every worker has finished and every bitmap reports hw.loaded;
        // frames counts the last frame too.
        for (bool ready = false; !ready; ++frames) {
            Frame(&engine);
            ready = done == kWorkers;
            for (int i = 0; ready && i < n; ++i) ready = from_workers[i] && from_workers[i]->hw.loaded;
        }
        // Timed before the joins: every worker has already finished once the loop ends.
        const double worker_seconds = Seconds(start);
        for (std::thread& t : workers) t.join();
        char text[64];
        std::snprintf(text, sizeof text, "%d frames", frames);
        Report("workers", n, worker_seconds, text);
        // Copied into got so the release below frees the bitmaps the workers got.
        got = from_workers;

        // The again time includes releasing everything before getting it all back.
        start = Clock::now();
        ReleaseAll(got);
        got = GetAll(n, ZN_CACHE_LOADED);
        Report("again", n, Seconds(start));
        ReleaseAll(got);

        // llvmpipe keeps textures in system memory: about 1 for mode 4, 2 for mode 6.
        const double bytes_mb = static_cast<double>(n) * kSide * kSide * 4 / (1024.0 * 1024.0);
        std::printf("%-10s %12s\n", "memory", "RSS/pixels");
        // Each mode takes its own baseline after the previous release and trim, and its ratio is
        // the resident growth divided by the decoded pixel bytes, e.g. 250 MB more for 125 MB of
        // pixels prints 2.00.
        for (int mode : {ZN_CACHE_LOADED, ZN_CACHE_PIXELS_AND_LOADED}) {
            const double baseline = ResidentMB();
            got = GetAll(n, mode);
            std::printf("mode %-5d %12.2f\n", mode, (ResidentMB() - baseline) / bytes_mb);
            ReleaseAll(got);
        }
    }
    // Runs on both paths; the temporary folder is removed after the engine is closed.
    CloseEngine(&engine);
    std::filesystem::remove_all(folder);
    return result;
}
