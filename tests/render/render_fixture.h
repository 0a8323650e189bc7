// Shared fixtures of the renderer tests: a spy engine table that records log lines, popups,
// sleeps and the engine calls of renderer start; an in-process program whose Event records
// events 17 and 63; bitmaps made straight in the pool; and an offscreen Direct3D 8 device
// with RendImpD3D8 driven directly with znVertex arrays.
//
// Process state: CTest runs every case in its own process; SetUp still resets the engine
// state, the stand-in and the pool so a case never depends on another.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/core_state.h"
#include "render/render_d3d8.h"
#include "render/render_internal.h"
#include "render/render_start.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "tests/fixtures/window_mode.h"

// ------------------------------------------------------------------ spy engine table

struct SpyRecord {
    std::vector<std::string> log;     // every log line's text
    std::vector<std::string> popups;  // "kind|text"
    std::vector<int> sleeps;
    std::vector<std::string> calls;  // engine calls of renderer start, in order
};
extern SpyRecord g_spy;
extern znInterface g_spy_table;
void ResetSpy();
bool SpyLogHas(const std::string& text);
int SpyLogCount(const std::string& fragment);

// ------------------------------------------------------------------ program

struct ProgramRecord {
    std::vector<znEvent> events;
    int answer_63 = 0;  // what Event answers to RESOLUTION_CHANGE
};
extern ProgramRecord g_program_record;
extern znProgram g_program;
void ResetProgram();

// ------------------------------------------------------------------ pool

znBitmap* NewPoolBitmap(const char* name, int width, int height, bool render_target = false);
void ClearPool();

// ------------------------------------------------------------------ device fixture

class RendererFixture : public ::testing::Test {
   protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;
    static constexpr uint32_t kClearColor = 0xFF204060u;

    void SetUp() override;
    void TearDown() override;

    // Starts the renderer on a fresh window of the given size (windowed).
    void Start(int width = kWidth, int height = kHeight);

    // A quad in the batcher's order (TL, TR, BL / TR, BR, BL) with the bitmap's rectangle.
    void DrawQuad(float x, float y, float w, float h, uint32_t colour, const znBitmap* bitmap = nullptr);
    void ClearTo(uint32_t argb);
    std::vector<uint8_t> BackBuffer();
    std::vector<uint8_t> TargetPixels(const znBitmap* bitmap);
    static uint32_t Pixel(const std::vector<uint8_t>& bgra, int width, int x, int y);
    // An opaque bitmap of 4 bytes a pixel (B, G, R, A words given as 0xAARRGGBB).
    znBitmap* UploadedBitmap(const char* name, int width, int height, const std::vector<uint32_t>& argb);

    IDirect3DDevice8* Device() { return renderer->Device(); }

    RendImpD3D8* renderer = nullptr;
    HWND window = nullptr;
};
