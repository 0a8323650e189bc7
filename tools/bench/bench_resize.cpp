// Image resizing: ZNI_CreateImageResized beside the same formula written as a plain loop
// (tests/fixtures/resize_reference.h), on RGBA noise with the has-alpha bit (both bleeds run),
// in milliseconds of the thread's CPU time (other work on the machine does not count), the best
// of `rounds` interleaved rounds. Each line says whether the two results are equal to the bit.
// Usage: zanth_bench resize [rounds]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bitmap/bitmap.h"
#include "tests/fixtures/resize_reference.h"
#include "tools/bench/bench.h"

namespace {

std::vector<uint8_t> Noise(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    uint32_t x = 2463534242u;
    for (uint8_t& p : pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p = static_cast<uint8_t>(x >> 8);
    }
    return pixels;
}

}  // namespace

int RunResizeBench(int rounds) {
    struct Case {
        int sw, sh, w, h;
        const char* kind;
    } cases[] = {
        {1024, 1024, 4096, 4096, "bilinear"},
        {4096, 4096, 1024, 1024, "area"},
        {8192, 8192, 16, 16, "area"},
    };
    std::printf("%-24s %-9s %12s %14s %7s %6s\n", "resize", "kind", "ours ms", "plain loop ms", "ratio",
                "same");
    bool all_same = true;
    for (const Case& c : cases) {
        double ours = 0;
        double plain = 0;
        bool same = true;
        for (int round = 0; round < rounds; ++round) {
            // Fresh sources each round: the resize bleeds its source in place.
            std::vector<uint8_t> pixels = Noise(c.sw, c.sh);
            znBitmap source{};
            source.pixels = pixels.data();
            source.width = source.pixel_width = c.sw;
            source.height = source.pixel_height = c.sh;
            source.flags = ZN_BITMAP_HAS_ALPHA;
            znBitmap target{};
            double start = BenchThreadCpuMs();
            if (!ZNI_CreateImageResized(&source, &target, c.w, c.h)) {
                std::fprintf(stderr, "zanth_bench: resize %dx%d to %dx%d failed\n", c.sw, c.sh, c.w, c.h);
                return 1;
            }
            const double ms = BenchThreadCpuMs() - start;
            ours = round == 0 || ms < ours ? ms : ours;

            zntest::RefImage reference{Noise(c.sw, c.sh), c.sw, c.sh, true};
            start = BenchThreadCpuMs();
            const zntest::RefImage want = zntest::RefResize(reference, c.w, c.h);
            const double plain_ms = BenchThreadCpuMs() - start;
            plain = round == 0 || plain_ms < plain ? plain_ms : plain;

            same = same &&
                   std::vector<uint8_t>(target.pixels, target.pixels + want.pixels.size()) == want.pixels;
            std::free(target.pixels);
        }
        all_same = all_same && same;
        char label[64];
        std::snprintf(label, sizeof label, "%dx%d to %dx%d", c.sw, c.sh, c.w, c.h);
        std::printf("%-24s %-9s %12.1f %14.1f %7.2f %6s\n", label, c.kind, ours, plain, ours / plain,
                    same ? "yes" : "NO");
    }
    return all_same ? 0 : 1;
}
