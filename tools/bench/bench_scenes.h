// The scenes of the comparison with SDL's renderer, shared by the benchmark, its SDL side and the
// bench game (bench_game_prog.cpp, which builds against the public headers only): what each
// draws, where, with which texture, how many frames it is timed over, and how our side draws it
// through the engine table.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "zanth.h"

namespace bench {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSprite = 32;
// Frames drawn before the timed ones, and the timed frames of a scene.
constexpr int kWarmUpFrames = 3;

enum class SceneKind {
    kFill,        // one colour, alpha 0.5, still
    kSprite,      // a sprite with a round alpha mask, still, colour and alpha set once
    kGameSprite,  // a game's sprite: alpha 0x80 everywhere, moving a pixel a frame across the
                  // window's edges, colour and alpha set before each one
};

struct Scene {
    const char* name;
    SceneKind kind;
    int size;
    int count;
    double target;  // how many times SDL's renderer's rate the bench game should reach in a window
    // Where the rasteriser is the limit: the share of llvmpipe's threads the game's frame should
    // keep busy (0: no such target). No renderer gets far ahead of that limit.
    double raster_target;
};

inline constexpr Scene kScenes[] = {
    {"fills 4 px", SceneKind::kFill, 4, 10000, 1.5, 0},
    {"fills 4 px", SceneKind::kFill, 4, 100000, 1.5, 0},
    {"fills 32 px", SceneKind::kFill, 32, 10000, 2.0, 0},
    {"fills 32 px", SceneKind::kFill, 32, 100000, 2.0, 0},
    {"sprites 32 px", SceneKind::kSprite, kSprite, 10000, 2.0, 0},
    {"sprites 32 px", SceneKind::kSprite, kSprite, 100000, 1.4, 0.9},
    {"game sprites", SceneKind::kGameSprite, kSprite, 10000, 2.0, 0},
    {"game sprites", SceneKind::kGameSprite, kSprite, 100000, 1.4, 0.9},
};
constexpr int kSceneCount = sizeof kScenes / sizeof kScenes[0];

// Twenty at every size: over five frames of 100,000 quads the game's raster share moved by
// more than a hundredth from run to run.
constexpr int kTimedFrames = 20;

// A sprite drawn at its own size on whole pixels lands texel for pixel, where nearest and linear
// filtering give the same pixels and each renderer may take the cheaper; one drawn at another
// size scales, and both sides filter it linearly.
inline bool SceneScales(const Scene& s) {
    return s.kind != SceneKind::kFill && s.size != kSprite;
}

// Whole-pixel positions. Still scenes lie inside the window; a game's sprites move a pixel a frame
// and slide out past one edge as they come in at the other, as sprites in a game do.
inline float ScenePosition(const Scene& s, int seed, int frame, int extent) {
    if (s.kind != SceneKind::kGameSprite) return static_cast<float>(seed % (extent - s.size));
    return static_cast<float>((seed + frame) % (extent + s.size) - s.size);
}
inline float SceneX(const Scene& s, int q, int frame) {
    return ScenePosition(s, q * 37, frame, kWidth);
}
inline float SceneY(const Scene& s, int q, int frame) {
    return ScenePosition(s, q * 53, frame, kHeight);
}

// The sprite of a scene as ARGB words (B, G, R, A in memory, the pixel order of both renderers):
// a colour ramp, with a round alpha mask and a soft edge, or alpha 0x80 everywhere.
inline std::vector<uint32_t> SpritePixels(SceneKind kind) {
    std::vector<uint32_t> px(kSprite * kSprite);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            const int dx = 2 * x - kSprite + 1, dy = 2 * y - kSprite + 1;
            const int d = dx * dx + dy * dy;
            const int r2 = kSprite * kSprite;
            uint32_t a = d >= r2 ? 0u : d >= r2 * 3 / 4 ? 128u : 255u;
            if (kind == SceneKind::kGameSprite) a = 0x80u;
            px[static_cast<size_t>(y) * kSprite + x] =
                a << 24 | static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8) << 8 | 0xC0u;
        }
    return px;
}

// A scene's sprite as a game makes one: created, filled, refreshed. Null when it is not drawable.
inline znBitmap* MakeSceneSprite(znInterface* e, SceneKind kind, const char* name) {
    znBitmap* b = e->CreateBitmap(name, kSprite, kSprite, 0);
    if (!b || !b->pixels) return nullptr;
    const std::vector<uint32_t> px = SpritePixels(kind);
    std::memcpy(b->pixels, px.data(), px.size() * 4);
    if (kind == SceneKind::kSprite) b->flags |= ZN_BITMAP_HAS_ALPHA;
    e->RefreshBitmap(b);
    if (b->hw.loaded) return b;
    e->ReleaseBitmap(b);
    return nullptr;
}

// One frame's drawing of a scene through the engine table; `sprite` is the scene's sprite.
inline void DrawScene(znInterface* e, const Scene& s, znBitmap* sprite, int frame) {
    e->ClearScreen(0.1f, 0.1f, 0.1f);
    e->SetBlendMode(0);
    switch (s.kind) {
        case SceneKind::kFill: {
            e->SetColor(0.2f, 0.6f, 0.9f);
            e->SetAlpha(0.5f);
            const float size = static_cast<float>(s.size);
            for (int q = 0; q < s.count; ++q)
                e->FillRectangle(SceneX(s, q, frame), SceneY(s, q, frame), size, size);
            break;
        }
        case SceneKind::kSprite:
            e->SetColor(1.0f, 1.0f, 1.0f);
            e->SetAlpha(1.0f);
            for (int q = 0; q < s.count; ++q) e->DrawBitmap(sprite, SceneX(s, q, frame), SceneY(s, q, frame));
            break;
        case SceneKind::kGameSprite:
            for (int q = 0; q < s.count; ++q) {
                e->SetColor(1.0f, 1.0f, 1.0f);
                e->SetAlpha(1.0f);
                e->DrawBitmap(sprite, SceneX(s, q, frame), SceneY(s, q, frame));
            }
            break;
    }
}

}  // namespace bench
