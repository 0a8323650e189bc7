// Writes the demo's images into its data folder at build time, with the engine's own writers:
// a sprite with alpha, a JPEG background, a run-length TGA, a small badge that the manifest
// draws larger, twelve numbered animation frames (frame n + 6 equals frame n, so the sequence
// loses its repeats) and eight tiles that a worker thread loads.
// Usage: demo_images <data folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bitmap_loader.h"

namespace {

struct Image {
    int w, h;
    std::vector<uint8_t> px;  // B, G, R, A (the engine's default pixel order)
    Image(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4) {}
    void Set(int x, int y, int r, int g, int b, int a) {
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        p[3] = static_cast<uint8_t>(a);
    }
};

bool Save(Image& image, const std::string& path, int quality = 90) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    znBitmap b{};
    b.pixels = image.px.data();
    b.width = b.pixel_width = image.w;
    b.height = b.pixel_height = image.h;
    ImageLoaderImpPortable loader;
    if (loader.SaveImage(&b, path.c_str(), quality)) return true;
    std::fprintf(stderr, "demo_images: cannot write %s\n", path.c_str());
    return false;
}

// A 32-bit top-down TGA of type 10: each row is one run of its stripe's colour.
bool SaveStripesTga(const std::string& path) {
    const int w = 64, h = 32;
    std::vector<uint8_t> bytes = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, w, 0, h, 0, 32, 0x28};
    for (int y = 0; y < h; ++y) {
        const bool dark = (y / 4) % 2 == 0;
        for (int x = 0; x < w; x += 64) {
            bytes.push_back(0x80 | 63);  // 64 pixels
            const uint8_t c = dark ? 60 : 220;
            bytes.insert(bytes.end(), {c, static_cast<uint8_t>(c / 2), static_cast<uint8_t>(255 - c), 255});
        }
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f) std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_images <data folder>\n");
        return 2;
    }
    const std::string data = argv[1];
    bool ok = true;

    Image ball(64, 64);  // a shaded disc with a soft transparent edge
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double d = std::hypot(x - 31.5, y - 31.5);
            const double a = std::fmin(1.0, std::fmax(0.0, 30.0 - d));
            ball.Set(x, y, 255 - x * 2, 120 + y, 60 + x * 3, static_cast<int>(a * 255));
        }
    ok &= Save(ball, data + "/sprites/ball.png");

    Image back(320, 180);  // a dusk gradient
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) back.Set(x, y, 30 + y / 2, 40 + x / 8, 90 + y / 3, 255);
    ok &= Save(back, data + "/back.jpg", 85);

    ok &= SaveStripesTga(data + "/tiles/stripes.tga");

    Image badge(16, 16);  // drawn 96 x 48 by its manifest node
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) badge.Set(x, y, (x + y) % 2 ? 250 : 200, 200, 40, 255);
    ok &= Save(badge, data + "/ui/badge.png");

    for (int n = 0; n < 12; ++n) {  // a bar turning 30 degrees a frame: frame n + 6 = frame n
        Image frame(48, 48);
        const double angle = (n % 6) * 3.14159265358979 / 6.0;
        const double c = std::cos(angle), s = std::sin(angle);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const double u = (x - 23.5) * c + (y - 23.5) * s;
                const double v = -(x - 23.5) * s + (y - 23.5) * c;
                const bool bar = std::fabs(u) < 22 && std::fabs(v) < 5;
                frame.Set(x, y, 255, 210, 40, bar ? 255 : 0);
            }
        char name[64];
        std::snprintf(name, sizeof name, "/anim/spin-%.4d.png", n);
        ok &= Save(frame, data + name);
    }

    for (int i = 0; i < 8; ++i) {  // tiles for the worker thread
        Image tile(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                tile.Set(x, y, 40 + i * 28, 200 - i * 20, (x ^ y) & 8 ? 255 : 120, 255);
        ok &= Save(tile, data + "/worker/w" + std::to_string(i) + ".png");
    }
    return ok ? 0 : 1;
}
