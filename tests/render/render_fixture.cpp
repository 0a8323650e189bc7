/*
 * Shared state and helpers for the renderer tests. ResetSpy builds an engine table whose log,
 * popup, sleep and drawing callbacks write into g_spy, and ResetProgram builds g_program, whose
 * Event records every event it receives into g_program_record. RendererFixture::SetUp resets the
 * test device, core state, spy, program and bitmap pool before each test. Start then opens a
 * window and initializes a RendImpD3D8 on it, and TearDown frees bitmap GPU data, shuts the
 * renderer down and checks that no device objects are left. Bitmaps come from the core's pool
 * through NewPoolBitmap and go back through ClearPool.
 */
#include "render_fixture.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/core_test.h"
#include "core/core_thread.h"
#include "tests/fixtures/log_recorder.h"

SpyRecord g_spy;
znInterface g_spy_table;
ProgramRecord g_program_record;
znProgram g_program;

namespace {

void SpySleep(int ms) {
    g_spy.sleeps.push_back(ms);
}
void SpySetBlendMode(int mode) {
    g_spy.calls.push_back("SetBlendMode " + std::to_string(mode));
}
void SpySetDepth(float z) {
    g_spy.calls.push_back("SetDepth " + std::to_string(z));
}
void SpySetPerspective(float n, float d, float f) {
    g_spy.calls.push_back("SetPerspective " + std::to_string(n) + " " + std::to_string(d) + " " +
                          std::to_string(f));
}
// Also prints the bitmap's own cache_mode byte, so a test can tell the requested mode from the
// stored one.
void SpySetBitmapCacheMode(znBitmap* b, int mode) {
    g_spy.calls.push_back(std::string("SetBitmapCacheMode ") + b->name + " " + std::to_string(mode) +
                          " (byte " + std::to_string(b->cache_mode) + ")");
}
void SpySetBitmapFrame(znBitmap* b, int frame) {
    g_spy.calls.push_back(std::string("SetBitmapFrame ") + b->name + " " + std::to_string(frame));
}
void SpyRecreateFontAtlas(znFont* font) {
    g_spy.calls.push_back(std::string("RecreateFontAtlas ") + font->name);
}

// Every event is recorded; only a RESOLUTION_CHANGE message gets the answer in answer_63, and a
// message with no name answers 0.
int ProgramEvent(znEvent event) {
    g_program_record.events.push_back(event);
    if (event.type == ZN_EVENT_MESSAGE && event.message.name &&
        std::strcmp(event.message.name, "RESOLUTION_CHANGE") == 0)
        return g_program_record.answer_63;
    return 0;
}

}  // namespace

void ResetSpy() {
    // Both are zeroed first, so every callback not set below stays null.
    g_spy = SpyRecord{};
    g_spy_table = znInterface{};
    zntest::RecordLogAndPopups(&g_spy_table, {&g_spy.log, nullptr, &g_spy.popups, ZN_POPUP_OK});
    g_spy_table.Sleep = SpySleep;
    g_spy_table.SetBlendMode = SpySetBlendMode;
    g_spy_table.SetDepth = SpySetDepth;
    g_spy_table.SetPerspective = SpySetPerspective;
    g_spy_table.SetBitmapCacheMode = SpySetBitmapCacheMode;
    g_spy_table.SetBitmapFrame = SpySetBitmapFrame;
    g_spy_table.RecreateFontAtlas = SpyRecreateFontAtlas;
}

// Matches whole lines only, while SpyLogCount counts lines that contain the fragment.
bool SpyLogHas(const std::string& text) {
    for (const std::string& line : g_spy.log)
        if (line == text) return true;
    return false;
}

int SpyLogCount(const std::string& fragment) {
    int count = 0;
    for (const std::string& line : g_spy.log)
        if (line.find(fragment) != std::string::npos) ++count;
    return count;
}

void ResetProgram() {
    g_program_record = ProgramRecord{};
    g_program = znProgram{};
    g_program.interface_version = ZN_INTERFACE_VERSION;
    // snprintf keeps the title within its array.
    std::snprintf(g_program.title, sizeof(g_program.title), "render test");
    g_program.Event = ProgramEvent;
}

znBitmap* NewPoolBitmap(const char* name, int width, int height, bool render_target) {
    // Takes the next unused slot of the core's pool; ClearPool frees its name and pixels and hands
    // every slot back.
    znBitmap* b = &zn_bitmap_pool[zn_bitmap_pool_used++];
    *b = znBitmap{};
    b->name = strdup(name);
    b->ref_count = 1;
    b->width = b->pixel_width = width;
    b->height = b->pixel_height = height;
    b->state = ZN_BITMAP_DONE;
    // Render targets get no pixel buffer; other bitmaps get width × height zeroed 4-byte pixels,
    // the multiply done in size_t.
    if (render_target) {
        b->flags = ZN_BITMAP_RENDER_TARGET;
        b->pack_mode = ZN_NO_PADDING;
    } else {
        b->flags = ZN_BITMAP_HAS_ALPHA;
        b->cache_mode = ZN_CACHE_PIXELS_AND_LOADED;
        b->pack_mode = ZN_NO_PADDING;
        b->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 4));
    }
    return b;
}

void ClearPool() {
    // Frees whatever each used slot holds, including pixel buffers tests swapped in with calloc.
    for (int i = 0; i < zn_bitmap_pool_used; ++i) {
        std::free(zn_bitmap_pool[i].name);
        std::free(zn_bitmap_pool[i].pixels);
        zn_bitmap_pool[i] = znBitmap{};
    }
    zn_bitmap_pool_used = 0;
}

// ------------------------------------------------------------------ device fixture

void RendererFixture::SetUp() {
    // The test device is reset first, then core state, popups, spy table, program and pool; only
    // then is the core pointed at the fresh spy table and screen.
    D3D8Test_Reset();
    ZNI_ResetCoreState();
    CoreTest_ResetPopups();
    ResetSpy();
    ResetProgram();
    ClearPool();
    zn_core.engine = &g_spy_table;
    ZNI_RecordMainThread();  // bitmap GPU work acts at once only on the main thread
    zn_core.screen = &zn_screen;
    zn_screen = znScreenInfo{};
    zn_video_mode = znParameters{};
}

void RendererFixture::Start(int width, int height) {
    window = D3D8Test_CreateWindow(width, height);
    ASSERT_NE(window, nullptr);
    zn_core.window = window;
    renderer = new RendImpD3D8();
    zn_core.renderer = renderer;
    zn_video_mode.width = width;
    zn_video_mode.height = height;
    zn_video_mode.windowed = 1;
    ASSERT_TRUE(renderer->Initialize(&g_spy_table, &zn_core, &zn_video_mode));
    // Marked ready only after Initialize succeeds; the first clear gives tests a known colour to
    // compare against.
    zn_core.renderer_ready = 1;
    ClearTo(kClearColor);
}

void RendererFixture::TearDown() {
    if (renderer) {
        // Bitmap GPU data is freed before Shutdown, while the device still exists, so the
        // live-object count after Shutdown can reach zero.
        ZNI_FreeBitmapGpuData();
        renderer->Shutdown();
        // Any log line containing "Should be zero" fails the test.
        for (const std::string& line : g_spy.log)
            EXPECT_EQ(line.find("Should be zero"), std::string::npos) << line;
        EXPECT_EQ(D3D8Test_LiveObjects(), 0);
        delete renderer;
        zn_core.renderer = nullptr;
    }
    if (window) D3D8Test_DestroyWindow(window);
    ClearPool();
}

void RendererFixture::DrawQuad(float x, float y, float w, float h, uint32_t colour, const znBitmap* bitmap) {
    // Without a bitmap the quad has no texture and spans the full 0 to 1 texture range.
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (bitmap) {
        u0 = bitmap->hw.u_min;
        v0 = bitmap->hw.v_min;
        u1 = bitmap->hw.u_max;
        v1 = bitmap->hw.v_max;
    }
    renderer->SetTexture(0, bitmap ? bitmap->hw.texture : nullptr);
    znVertex v[4] = {{x, y, 0.5f, colour, u0, v0},
                     {x + w, y, 0.5f, colour, u1, v0},
                     {x, y + h, 0.5f, colour, u0, v1},
                     {x + w, y + h, 0.5f, colour, u1, v1}};
    // Two triangles, 0-1-2 and 1-3-2, over the four corners.
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    renderer->DrawIndexedTriangles(v, 4, indices, 6);
}

void RendererFixture::ClearTo(uint32_t argb) {
    // Splits 0xAARRGGBB into red, green and blue over 255 and ignores alpha: 0xFF00FF00 becomes 0,
    // 1, 0.
    renderer->Clear(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                    static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(argb & 0xFF) / 255.0f);
}

std::vector<uint8_t> RendererFixture::BackBuffer() {
    IDirect3DSurface8* bb = nullptr;
    // GetRenderTarget adds a reference, released below; if it fails the answer is empty.
    EXPECT_EQ(Device()->GetRenderTarget(&bb), D3D_OK);
    std::vector<uint8_t> px;
    if (bb) {
        EXPECT_TRUE(D3D8Test_ReadSurface(bb, &px));
        bb->Release();
    }
    return px;
}

std::vector<uint8_t> RendererFixture::TargetPixels(const znBitmap* bitmap) {
    std::vector<uint8_t> px;
    EXPECT_TRUE(D3D8Test_ReadTexture(static_cast<IDirect3DTexture8*>(bitmap->hw.texture), &px));
    return px;
}

uint32_t RendererFixture::Pixel(const std::vector<uint8_t>& bgra, int width, int x, int y) {
    uint32_t v = 0;
    // Rows are width pixels of 4 bytes: at width 80, pixel 79,59 starts at byte (59 × 80 + 79) × 4
    // = 19196.
    std::memcpy(&v, &bgra[(static_cast<size_t>(y) * width + x) * 4], 4);
    return v;
}

znBitmap* RendererFixture::UploadedBitmap(const char* name, int width, int height,
                                          const std::vector<uint32_t>& argb) {
    znBitmap* b = NewPoolBitmap(name, width, height);
    // Copies argb.size() pixels, so argb must hold width × height entries, 16 for 4 × 4; a failed
    // upload is reported but b is still returned.
    std::memcpy(b->pixels, argb.data(), argb.size() * 4);
    EXPECT_TRUE(renderer->UploadBitmap(b));
    return b;
}
