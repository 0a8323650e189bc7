// Fixture of the pixel tests: the Direct3D 8 renderer on the offscreen stand-in with the batcher
// started over the drawing engine's table, and the drawn image read back as BGRA words. CTest
// runs each case in its own process; Start still resets the drawing engine and TearDown frees
// every pool bitmap's texture, so no case depends on another.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "draw_fixture.h"
#include "render/render_d3d8.h"
#include "render/render_internal.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "tests/fixtures/window_mode.h"

class OffscreenDraw : public ::testing::Test {
   protected:
    // A fresh window and device of the given size, cleared to black, a frame begun.
    void Start(int width, int height) {
        D3D8Test_Reset();
        ResetDrawEngine(width, height);
        window = D3D8Test_CreateWindow(width, height);
        ASSERT_NE(window, nullptr);
        zn_core.window = window;
        renderer = new RendImpD3D8();
        zn_core.renderer = renderer;
        ASSERT_TRUE(renderer->Initialize(&g_engine, &zn_core, &zn_video_mode));
        zn_core.renderer_ready = 1;
        ASSERT_TRUE(ZNI_CreateBatchBuffers());
        zn_core.bgr_vertex_colors = renderer->UsesBGRVertexColors() != 0;
        ZNI_ResetRenderTargetStack();
        ZN_SetDepth(zn_core.draw_depth);
        ZN_SetPerspective(zn_core.perspective_near, zn_core.perspective_distance, zn_core.perspective_far);
        ZNI_BeginFrameDrawing();
        ZN_ClearScreen(0, 0, 0);
    }
    void TearDown() override {
        ZNI_FreeBatchBuffers();
        if (renderer) {
            for (int i = 0; i < zn_bitmap_pool_used; ++i) renderer->FreeBitmapTexture(&zn_bitmap_pool[i].hw);
            renderer->Shutdown();
            delete renderer;
        }
        zn_core.renderer = nullptr;
        for (int i = 0; i < zn_bitmap_pool_used; ++i) {
            std::free(zn_bitmap_pool[i].name);
            std::free(zn_bitmap_pool[i].pixels);
            zn_bitmap_pool[i] = znBitmap{};
        }
        zn_bitmap_pool_used = 0;
        zn_core.render_target_stack.Reset();
        if (window) D3D8Test_DestroyWindow(window);
        window = nullptr;
        renderer = nullptr;
    }

    // Flushes the batch and reads the back buffer: one BGRA word (0xAARRGGBB) per pixel.
    std::vector<uint8_t> Screen() {
        Flush();
        IDirect3DSurface8* bb = nullptr;
        EXPECT_EQ(renderer->Device()->GetRenderTarget(&bb), D3D_OK);
        std::vector<uint8_t> px;
        if (bb) {
            EXPECT_TRUE(D3D8Test_ReadSurface(bb, &px));
            bb->Release();
        }
        return px;
    }
    static uint32_t At(const std::vector<uint8_t>& px, int width, int x, int y) {
        uint32_t v = 0;
        std::memcpy(&v, &px[(static_cast<size_t>(y) * width + x) * 4], 4);
        return v;
    }
    static int Channel(uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFF); }

    // Pool bitmaps: one loaded from ARGB words and uploaded, and a render target.
    znBitmap* PoolBitmap(int w, int h, bool target) {
        znBitmap* b = &zn_bitmap_pool[zn_bitmap_pool_used++];
        *b = znBitmap{};
        b->name = strdup(target ? "target" : "bitmap");
        b->ref_count = 1;
        b->width = b->pixel_width = w;
        b->height = b->pixel_height = h;
        b->state = ZN_BITMAP_DONE;
        b->pack_mode = ZN_NO_PADDING;
        b->flags = target ? ZN_BITMAP_RENDER_TARGET : ZN_BITMAP_HAS_ALPHA;
        if (!target) b->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w) * h, 4));
        return b;
    }
    znBitmap* Uploaded(int w, int h, const std::vector<uint32_t>& argb) {
        znBitmap* b = PoolBitmap(w, h, false);
        std::memcpy(b->pixels, argb.data(), argb.size() * 4);
        EXPECT_TRUE(renderer->UploadBitmap(b));
        return b;
    }
    znBitmap* Target(int w, int h) {
        znBitmap* b = PoolBitmap(w, h, true);
        EXPECT_TRUE(renderer->CreateRenderTargetTexture(b));
        return b;
    }

    RendImpD3D8* renderer = nullptr;
    HWND window = nullptr;
};
