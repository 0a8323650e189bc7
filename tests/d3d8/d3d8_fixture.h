// Shared fixture for the Direct3D 8 stand-in tests: an offscreen window (a real X window in the
// suite's window run, tests/fixtures/window_mode.h), a device and helpers that draw with the
// renderer's vertex layout.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sys/d3d8/d3d8.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "tests/fixtures/window_mode.h"

struct TestVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(TestVertex) == 24);

class D3D8Fixture : public ::testing::Test {
   protected:
    void SetUp() override {
        D3D8Test_Reset();
        window = D3D8Test_CreateWindow(kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        params = {};
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = TRUE;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D16;
        CreateDevice();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0), D3D_OK);
    }

    // A device on `window` with the renderer's vertex format and the screen's projection,
    // depth test off.
    void CreateDevice() {
        params.hDeviceWindow = window;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
        ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
        SetScreenProjection(kWidth, kHeight);
        ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
    }

    void TearDown() override {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        EXPECT_EQ(D3D8Test_LiveObjects(), 0);
        D3D8Test_DestroyWindow(window);
    }

    // Pixel coordinates to clip space (y down), as the renderer's projection does; with a w
    // other than 1 every clip coordinate is that many times larger.
    void SetScreenProjection(int width, int height, float w = 1.0f) {
        D3DMATRIX m = {};
        m.m[0][0] = 2.0f / static_cast<float>(width) * w;
        m.m[1][1] = -2.0f / static_cast<float>(height) * w;
        m.m[2][2] = w;
        m.m[3][0] = -w;
        m.m[3][1] = w;
        m.m[3][3] = w;
        ASSERT_EQ(device->SetTransform(D3DTS_PROJECTION, &m), D3D_OK);
    }

    // A quad in the batcher's order: TL, TR, BL / TR, BR, BL (clockwise on the y-down screen).
    // The engine's projection moves pixel edges onto Direct3D pixel centres by half a pixel.
    static void Quad(float x, float y, float w, float h, uint32_t color, TestVertex out[4]) {
        x -= 0.5f;
        y -= 0.5f;
        out[0] = {x, y, 0.0f, color, 0.0f, 0.0f};
        out[1] = {x + w, y, 0.0f, color, 1.0f, 0.0f};
        out[2] = {x, y + h, 0.0f, color, 0.0f, 1.0f};
        out[3] = {x + w, y + h, 0.0f, color, 1.0f, 1.0f};
    }

    HRESULT DrawQuads(const TestVertex* vertices, int quads, UINT passed_vertices = 0) {
        std::vector<uint16_t> indices;
        for (int q = 0; q < quads; ++q) {
            uint16_t b = static_cast<uint16_t>(q * 4);
            uint16_t tri[6] = {b,
                               static_cast<uint16_t>(b + 1),
                               static_cast<uint16_t>(b + 2),
                               static_cast<uint16_t>(b + 1),
                               static_cast<uint16_t>(b + 3),
                               static_cast<uint16_t>(b + 2)};
            indices.insert(indices.end(), tri, tri + 6);
        }
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        HRESULT hr = device->DrawIndexedPrimitiveUP(
            D3DPT_TRIANGLELIST, 0, passed_vertices ? passed_vertices : static_cast<UINT>(quads * 4),
            static_cast<UINT>(quads * 2), indices.data(), D3DFMT_INDEX16, vertices, sizeof(TestVertex));
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return hr;
    }

    HRESULT FillRect(float x, float y, float w, float h, uint32_t color) {
        TestVertex q[4];
        Quad(x, y, w, h, color, q);
        return DrawQuads(q, 1);
    }

    std::vector<uint8_t> BackBuffer() {
        IDirect3DSurface8* bb = nullptr;
        EXPECT_EQ(device->GetRenderTarget(&bb), D3D_OK);
        std::vector<uint8_t> px;
        EXPECT_TRUE(D3D8Test_ReadSurface(bb, &px));
        bb->Release();
        return px;
    }

    IDirect3DTexture8* MakeTexture(int w, int h, const std::vector<uint32_t>& argb) {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
        IDirect3DSurface8* level = nullptr;
        EXPECT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(level->LockRect(&lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
        for (int y = 0; y < h; ++y)
            memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &argb[static_cast<size_t>(y) * w],
                   static_cast<size_t>(w) * 4);
        EXPECT_EQ(level->UnlockRect(), D3D_OK);
        level->Release();
        return t;
    }

    // ARGB word of the pixel at (x, y) in a BGRA image of the given width.
    static uint32_t Pixel(const std::vector<uint8_t>& px, int width, int x, int y) {
        uint32_t v;
        memcpy(&v, &px[(static_cast<size_t>(y) * width + x) * 4], 4);
        return v;
    }

    static constexpr uint32_t kClear = 0xFF204060u;
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS params = {};
};
