// Present and the frames in flight: once Present returns, the frame presented two before it is
// drawn, as Direct3D's Present lets no more than that queue up. Checked with fences of the
// test's own, set after each Present, offscreen, in a real window and copied to a window of
// another size, and after a loss and Reset.
#include "d3d8_fixture.h"
#include "sys/d3d8/d3d8_gl.h"

using D3D8Present = D3D8Fixture;

TEST_F(D3D8Present, TheFrameTwoBackIsDrawnOncePresentReturns) {
    // Frames that cost the rasteriser much and the setup little: shaded, blended quads over the
    // whole of 1024 x 768 pixels. Were Present not to wait, each would still be queued when the
    // next came.
    constexpr int kFrameWidth = 1024, kFrameHeight = 768, kLayers = 16, kFrames = 6;
    D3D8GL gl;
    const char* missing = "";
    ASSERT_TRUE(gl.Load(&missing)) << missing;
    std::vector<TestVertex> layers(kLayers * 4);
    for (int i = 0; i < kLayers; ++i) {
        Quad(0, 0, kFrameWidth, kFrameHeight, 0x80000000u | static_cast<uint32_t>(i) * 0x0A0B0Cu,
             &layers[i * 4]);
        layers[i * 4 + 3].color = 0x80FFFFFFu;  // corners differ: the colour is shaded
    }
    auto start_frames = [&] {
        ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
        SetScreenProjection(kFrameWidth, kFrameHeight);
        ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
    };
    // Presents kFrames frames; answers how many times the frame two back was not yet drawn.
    auto undrawn_two_back = [&] {
        std::vector<GLsync> presented;
        int undrawn = 0;
        for (int f = 0; f < kFrames; ++f) {
            EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
            EXPECT_EQ(DrawQuads(layers.data(), kLayers), D3D_OK);
            EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            presented.push_back(gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
            if (f >= 2)
                undrawn +=
                    gl.ClientWaitSync(presented[f - 2], GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED;
        }
        gl.Finish();
        for (GLsync fence : presented) gl.DeleteSync(fence);
        return undrawn;
    };

    // The window as large as the back buffer: in a real window frames are drawn in it.
    D3D8Test_ResizeWindow(window, kFrameWidth, kFrameHeight);
    params.BackBufferWidth = 0;
    params.BackBufferHeight = 0;
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    start_frames();
    D3D8Test_ResetCounters();
    EXPECT_EQ(undrawn_two_back(), 0) << "in place";
    EXPECT_EQ(D3D8Test_Counters().presents_copied, 0);

    // A window of another size: frames are drawn in the back buffer's texture and copied.
    D3D8Test_ResizeWindow(window, kFrameWidth - 24, kFrameHeight - 68);
    EXPECT_EQ(undrawn_two_back(), 0) << "copied";
    EXPECT_EQ(D3D8Test_Counters().presents_copied, ZNTest_InWindow() ? kFrames : 0);

    // Frames in flight when the device is lost are not waited for after its Reset.
    ASSERT_EQ(DrawQuads(layers.data(), kLayers), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    D3D8Test_SetLossState(device, D3D8_LOSS_LOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3D8Test_SetLossState(device, D3D8_LOSS_RESETTABLE);
    params.BackBufferWidth = kFrameWidth;
    params.BackBufferHeight = kFrameHeight;
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    start_frames();
    EXPECT_EQ(undrawn_two_back(), 0) << "after a loss and Reset";
}
