// Rules of the Direct3D 8 stand-in: refusals, reference counts, loss and Reset, draw merging,
// index checks, modes and failure injection.
#include "d3d8_fixture.h"

using D3D8Rules = D3D8Fixture;

// Each call in the table runs while the array is built, in order, before any check. Every one must
// answer D3DERR_INVALIDCALL, and the state checks at the end show that none of them changed
// anything.
TEST_F(D3D8Rules, RefusalsAnswerInvalidCallAndChangeNothing) {
    IDirect3DTexture8* managed = MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt),
              D3D_OK);
    IDirect3DSurface8 *managed_level = nullptr, *rt_level = nullptr, *bb = nullptr, *depth = nullptr;
    ASSERT_EQ(managed->GetSurfaceLevel(0, &managed_level), D3D_OK);
    ASSERT_EQ(rt->GetSurfaceLevel(0, &rt_level), D3D_OK);
    ASSERT_EQ(device->GetRenderTarget(&bb), D3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    // With the cap at 64, the 128-wide texture in the table exceeds it.
    D3D8Test_SetTextureSizeCap(64);
    IDirect3DTexture8* out = nullptr;
    D3DLOCKED_RECT lr;
    // X = 0xFFFFFFF0 plus Width = 0x20 comes to 0x10 once it wraps in 32 bits, so the wrapped
    // viewport tests a sum that overflows.
    D3DVIEWPORT8 beyond = {60, 0, 8, 8, 0.0f, 1.0f}, empty = {0, 0, 0, 8, 0.0f, 1.0f},
                 wrapped = {0xFFFFFFF0u, 0, 0x20, 8, 0.0f, 1.0f};
    TestVertex q[4];
    Quad(0, 0, 4, 4, 0xFFFFFFFFu, q);
    uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    // The current view transform serves only as a valid matrix for the refused SetTransform.
    D3DMATRIX identity = D3D8Test_GetTransform(device, D3DTS_VIEW);

    struct Refusal {
        const char* what;
        HRESULT got;
    } cases[] = {
        {"two levels", device->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &out)},
        {"R5G6B5", device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &out)},
        {"managed target",
         device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &out)},
        {"default plain", device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &out)},
        {"size 0", device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &out)},
        {"above the cap", device->CreateTexture(128, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &out)},
        {"unlock without lock", managed_level->UnlockRect()},
        {"lock a target level", rt_level->LockRect(&lr, nullptr, 0)},
        {"lock the back buffer", bb->LockRect(&lr, nullptr, 0)},
        {"lock the depth surface", depth->LockRect(&lr, nullptr, 0)},
        {"managed level as target", device->SetRenderTarget(managed_level, nullptr)},
        {"viewport beyond", device->SetViewport(&beyond)},
        {"viewport empty", device->SetViewport(&empty)},
        {"viewport wraps", device->SetViewport(&wrapped)},
        {"end outside a scene", device->EndScene()},
        {"draw outside a scene",
         device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, q, 24)},
        {"unknown render state", device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(8), 0)},
        {"bad blend", device->SetRenderState(D3DRS_SRCBLEND, 99)},
        {"bad op", device->SetTextureStageState(0, D3DTSS_COLOROP, 7)},
        {"bad argument", device->SetTextureStageState(0, D3DTSS_COLORARG1, 0x10)},
        {"filter none", device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_NONE)},
        {"other fvf", device->SetVertexShader(0x44)},
        {"world only", device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(17), &identity)},
    };
    for (const Refusal& r : cases) EXPECT_EQ(r.got, D3DERR_INVALIDCALL) << r.what;
    // None of the refused CreateTexture calls wrote a texture to out.
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    // A stride of 20 is refused where 24, the size of an XYZ, diffuse and one-texture-coordinate
    // vertex, is accepted elsewhere.
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, q, 20),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_LINESTRIP, 0, 4, 2, idx, D3DFMT_INDEX16, q, 24),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, q, 24), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    ASSERT_EQ(managed_level->LockRect(&lr, nullptr, 0), D3D_OK);
    // A second lock of a level that is already locked is refused, and the first lock still
    // unlocks.
    EXPECT_EQ(managed_level->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(managed_level->UnlockRect(), D3D_OK);

    // Nothing above changed the state.
    EXPECT_EQ(D3D8Test_GetCurrentTarget(device), bb);
    D3DVIEWPORT8 vp = D3D8Test_GetViewport(device);
    EXPECT_EQ(vp.Width, static_cast<DWORD>(kWidth));
    EXPECT_EQ(D3D8Test_GetRenderState(device, D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(D3D8Test_GetStageState(device, 0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(D3D8Test_GetStageState(device, 0, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));

    for (IDirect3DSurface8* s : {managed_level, rt_level, bb, depth}) s->Release();
    managed->Release();
    rt->Release();
}

TEST_F(D3D8Rules, ReferenceCountsAndBindings) {
    EXPECT_EQ(D3D8Test_RefCount(d3d), 2u);  // ours and the device's
    EXPECT_EQ(D3D8Test_RefCount(device), 1u);
    IDirect3DTexture8* t = MakeTexture(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFFu));
    EXPECT_EQ(D3D8Test_RefCount(t), 1u);
    EXPECT_EQ(D3D8Test_RefCount(device), 2u);  // a counted object holds the device
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(D3D8Test_RefCount(t), 2u);  // the level counts on its texture
    // Releasing the level brings the texture's count back to 1.
    EXPECT_EQ(level->Release(), 1u);

    // A bound texture released to zero stays valid until unbound, without a count.
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    // Binding adds no count, so one Release brings it to zero.
    EXPECT_EQ(D3D8Test_RefCount(t), 1u);
    int live = D3D8Test_LiveObjects();
    EXPECT_EQ(t->Release(), 0u);
    // At zero the bound texture is not freed. It still draws and is freed only when SetTexture
    // unbinds it.
    EXPECT_EQ(D3D8Test_LiveObjects(), live);
    EXPECT_EQ(D3D8Test_GetTexture(device, 0), t);
    ASSERT_EQ(FillRect(0, 0, 2, 2, 0xFFFFFFFFu), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(D3D8Test_LiveObjects(), live - 1);

    // The back buffer starts at zero; a held one shows in the device's last Release.
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&bb), D3D_OK);
    // GetRenderTarget hands out the back buffer with a count of 1, starting from zero.
    EXPECT_EQ(D3D8Test_RefCount(bb), 1u);
    // The held back buffer keeps the device alive, so its Release answers 1, and the back buffer's
    // own Release to zero ends the device.
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(bb->Release(), 0u);
    device = nullptr;
    // The device's hold on the Direct3D object is gone, leaving only the test's own.
    EXPECT_EQ(D3D8Test_RefCount(d3d), 1u);
}

TEST_F(D3D8Rules, LossStatesAndReset) {
    IDirect3DTexture8* managed = MakeTexture(2, 2, {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu});
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt),
              D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, managed), D3D_OK);

    // While lost, Present, TestCooperativeLevel and Reset all answer D3DERR_DEVICELOST.
    D3D8Test_SetLossState(device, D3D8_LOSS_LOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&params), D3DERR_DEVICELOST);
    // Bookkeeping goes on while lost; drawing changes nothing.
    EXPECT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    // A draw while lost still answers D3D_OK.
    ASSERT_EQ(FillRect(0, 0, 8, 8, 0xFFFFFFFFu), D3D_OK);

    // When resettable, TestCooperativeLevel asks for a Reset while Present still reports loss.
    D3D8Test_SetLossState(device, D3D8_LOSS_RESETTABLE);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);  // a render target is still held
    rt->Release();
    // Reset succeeds only after the default-pool render target is released.
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // Creation defaults are back and every binding is gone.
    EXPECT_EQ(D3D8Test_GetRenderState(device, D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(D3D8Test_GetRenderState(device, D3DRS_ZENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(D3D8Test_GetRenderState(device, D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(D3D8Test_GetStageState(device, 0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(D3D8Test_GetStageState(device, 1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(D3D8Test_GetTexture(device, 0), nullptr);
    EXPECT_NE(D3D8Test_GetCurrentDepth(device), nullptr);
    // Managed contents survive.
    std::vector<uint8_t> px;
    ASSERT_TRUE(D3D8Test_ReadTexture(managed, &px));
    // Pixel (1, 1) of the 2 x 2 texture is its last texel, 0xFF0A0B0C, so managed contents came
    // through the Reset intact.
    EXPECT_EQ(Pixel(px, 2, 1, 1), 0xFF0A0B0Cu);
    managed->Release();
}

// Each round creates two render targets, binds one's level as the target, releases both while
// resettable and resets. After 50 rounds the count of live objects must be back where it started.
TEST_F(D3D8Rules, LossCyclesLeaveLiveObjectsFlat) {
    int live = D3D8Test_LiveObjects();
    for (int i = 0; i < 50; ++i) {
        IDirect3DTexture8* rts[2] = {};
        for (IDirect3DTexture8*& t : rts)
            ASSERT_EQ(
                device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &t),
                D3D_OK);
        IDirect3DSurface8* level = nullptr;
        ASSERT_EQ(rts[0]->GetSurfaceLevel(0, &level), D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
        level->Release();
        D3D8Test_SetLossState(device, D3D8_LOSS_RESETTABLE);
        for (IDirect3DTexture8* t : rts) t->Release();
        ASSERT_EQ(device->Reset(&params), D3D_OK);
    }
    EXPECT_EQ(D3D8Test_LiveObjects(), live);
}

TEST_F(D3D8Rules, OutOfRangeIndicesDropOnlyTheirTriangle) {
    TestVertex v[4];
    Quad(0, 0, 8, 8, 0xFFFFFFFFu, v);
    // Second triangle refers to vertex 9 of a 4-vertex range.
    uint16_t idx[6] = {0, 1, 2, 1, 9, 2};
    D3D8Test_ResetCounters();
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, v, 24),
              D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    std::vector<uint8_t> px = BackBuffer();
    EXPECT_EQ(Pixel(px, kWidth, 1, 1), 0xFFFFFFFFu);  // first triangle (upper left)
    EXPECT_EQ(Pixel(px, kWidth, 6, 6), kClear);       // the dropped one
    // Only the three vertices of the kept triangle are uploaded.
    EXPECT_EQ(D3D8Test_Counters().vertices_uploaded, 3);

    // The triangle path passes 32768 vertices but uploads only the ones it uses.
    std::vector<TestVertex> big(32768);
    Quad(0, 0, 2, 2, 0xFFFFFFFFu, big.data());
    D3D8Test_ResetCounters();
    ASSERT_EQ(DrawQuads(big.data(), 1, 32768), D3D_OK);
    px = BackBuffer();
    // Four vertices, those of the one quad, out of the 32768 passed.
    EXPECT_EQ(D3D8Test_Counters().vertices_uploaded, 4);
}

// Each frame draws 16 batches of 64 one-pixel-wide quads. It resets the counters after its clear,
// so the counts cover that frame alone.
TEST_F(D3D8Rules, MergingJoinsEqualStateAndKeepsTheResult) {
    IDirect3DTexture8* a = MakeTexture(2, 2, std::vector<uint32_t>(4, 0xFFFF0000u));
    IDirect3DTexture8* b = MakeTexture(2, 2, std::vector<uint32_t>(4, 0xFF00FF00u));
    std::vector<TestVertex> quads(256);
    auto frame = [&](bool alternate) {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
        D3D8Test_ResetCounters();
        for (int batch = 0; batch < 16; ++batch) {
            for (int q = 0; q < 64; ++q)
                Quad(static_cast<float>((batch * 64 + q) % kWidth),
                     static_cast<float>((batch * 64 + q) / kWidth * 3), 1, 3, 0xFFFFFFFFu,
                     &quads[static_cast<size_t>(q) * 4]);
            // With alternate set, odd batches take texture b and even ones a, so each batch's
            // state differs from the one before it.
            EXPECT_EQ(device->SetTexture(0, alternate && batch % 2 ? b : a), D3D_OK);
            EXPECT_EQ(DrawQuads(quads.data(), 64), D3D_OK);
        }
        return BackBuffer();
    };
    frame(false);
    // With a single texture, all 16 draws merge into one batch.
    EXPECT_EQ(D3D8Test_Counters().batches_drawn, 1);
    std::vector<uint8_t> merged = frame(true);
    // With alternating textures, no two neighbouring batches can merge, giving 16.
    EXPECT_EQ(D3D8Test_Counters().batches_drawn, 16);
    D3D8Test_SetMerging(false);
    std::vector<uint8_t> unmerged = frame(true);
    // Turning merging off must not change a byte of the frame.
    EXPECT_EQ(merged, unmerged);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    a->Release();
    b->Release();
}

// An 8 x 4 render target cleared to 0xFF007FFF is copied into an 8 x 4 image surface. A smaller
// destination and an image-to-target copy are refused.
TEST_F(D3D8Rules, CopyRectsReadsARenderTarget) {
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt),
              D3D_OK);
    IDirect3DSurface8 *level = nullptr, *image = nullptr, *small = nullptr, *bb = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF007FFFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->CreateImageSurface(8, 4, D3DFMT_X8R8G8B8, &image), D3D_OK);
    ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_X8R8G8B8, &small), D3D_OK);
    ASSERT_EQ(device->GetRenderTarget(&bb), D3D_OK);
    EXPECT_EQ(device->CopyRects(level, nullptr, 0, small, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CopyRects(image, nullptr, 0, level, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CopyRects(level, nullptr, 0, image, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(image->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // 8 pixels x 4 bytes gives a pitch of 32.
    EXPECT_EQ(lr.Pitch, 32);
    // Row 3, column 7 is the last pixel. Its bytes in B, G, R order are 0xFF, 0x7F and 0x00, taken
    // from the clear colour 0xFF007FFF.
    const uint8_t* p = static_cast<const uint8_t*>(lr.pBits) + lr.Pitch * 3 + 7 * 4;
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 127);
    EXPECT_EQ(p[2], 0);
    ASSERT_EQ(image->UnlockRect(), D3D_OK);
    for (IDirect3DSurface8* s : {image, small, bb, level}) s->Release();
    rt->Release();
}

// A texture released after its device's window has gone (a late release after a video
// re-initialisation) ends that device, and leaves alone the device drawing now, whose objects
// bear the same GL names in a context of their own. The new window comes first, so it cannot
// take the old one's memory.
TEST_F(D3D8Rules, ATextureOutlivingItsWindowLeavesTheNextDeviceAlone) {
    // The live count with one device is taken before the texture exists, so after both releases it
    // must equal the new device's count alone.
    const int one_device = D3D8Test_LiveObjects();
    IDirect3DTexture8* late = MakeTexture(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFFu));
    // The texture still holds the old device.
    EXPECT_EQ(device->Release(), 1u);  // the texture holds it
    HWND next_window = D3D8Test_CreateWindow(kWidth, kHeight);
    ASSERT_NE(next_window, nullptr);
    D3D8Test_DestroyWindow(window);
    window = next_window;
    CreateDevice();
    // CreateDevice reports its failures through gtest assertions, so the test stops here if any
    // failed.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(FillRect(0, 0, 4, 4, 0xFFFF0000u), D3D_OK);

    EXPECT_EQ(late->Release(), 0u);
    // Releasing the late texture ends the old device, leaving just the new device's objects.
    EXPECT_EQ(D3D8Test_LiveObjects(), one_device);  // the old device went with it
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
    ASSERT_EQ(FillRect(8, 8, 4, 4, 0xFF00FF00u), D3D_OK);
    const std::vector<uint8_t> px = BackBuffer();
    // The new device still draws and clears correctly after the old one's objects are deleted.
    EXPECT_EQ(Pixel(px, kWidth, 9, 9), 0xFF00FF00u);
    EXPECT_EQ(Pixel(px, kWidth, 1, 1), kClear);
}

// GL without memory for the vertex ring: a new ring of what the draw needs takes its place and
// the draw is kept; when that fails too, the draw is lost and answered
// D3DERR_OUTOFVIDEOMEMORY, and the next draw finds memory again.
TEST_F(D3D8Rules, AVertexRingWithoutMemoryIsMadeAnew) {
    D3D8Test_SetMerging(false);  // every draw maps the ring anew
    // One failed map is survived by the new ring, and the draw answers D3D_OK.
    D3D8Test_FailVertexMaps(1);
    EXPECT_EQ(FillRect(0, 0, 4, 4, 0xFFFF0000u), D3D_OK);
    D3D8Test_FailVertexMaps(2);
    // Two failures lose the draw, so (9, 1) keeps the clear colour.
    EXPECT_EQ(FillRect(8, 0, 4, 4, 0xFF00FF00u), D3DERR_OUTOFVIDEOMEMORY);
    // The next draw maps again and succeeds.
    EXPECT_EQ(FillRect(16, 0, 4, 4, 0xFF0000FFu), D3D_OK);
    const std::vector<uint8_t> px = BackBuffer();
    EXPECT_EQ(Pixel(px, kWidth, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(Pixel(px, kWidth, 9, 1), kClear);
    EXPECT_EQ(Pixel(px, kWidth, 17, 1), 0xFF0000FFu);
}

TEST(D3D8Object, CreationModesAndInjectedFailures) {
    D3D8Test_Reset();
    // Only D3D_SDK_VERSION is accepted here. The next call shows an injected failure for one call,
    // and the one after that succeeds.
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
    D3D8Test_FailNext(D3D8_Direct3DCreate8, 1, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Adapter 0 lists these two modes, adapter 1 lists none, and index 2 is past the end.
    const D3DDISPLAYMODE modes[] = {{640, 480, 60, D3DFMT_R5G6B5}, {800, 600, 60, D3DFMT_X8R8G8B8}};
    D3D8Test_SetAdapterModes(modes, 2);
    EXPECT_EQ(d3d->GetAdapterModeCount(0), 2u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1), 0u);
    D3DDISPLAYMODE m;
    ASSERT_EQ(d3d->EnumAdapterModes(0, 1, &m), D3D_OK);
    EXPECT_EQ(m.Width, 800u);
    EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->EnumAdapterModes(0, 2, &m), D3DERR_INVALIDCALL);

    HWND window = D3D8Test_CreateWindow(32, 32);
    // The parameters are zero-initialised apart from the fields set below, so the device has no
    // automatic depth surface. Depth clears are then refused and there is no depth surface to get.
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = window;
    IDirect3DDevice8* dev = nullptr;
    D3D8Test_FailNext(D3D8_CreateDevice, 1, D3DERR_NOTAVAILABLE);
    // The injected failure is answered as given and leaves dev null, and the following call
    // succeeds.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, &dev), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(dev, nullptr);
    // Without an auto depth surface, depth clears are refused.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, &dev), D3D_OK);
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface8* depth = nullptr;
    EXPECT_NE(dev->GetDepthStencilSurface(&depth), D3D_OK);
    D3DCAPS8 caps;
    D3D8Test_SetTextureSizeCap(512);
    ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
    // The caps report the texture size cap set just before.
    EXPECT_EQ(caps.MaxTextureWidth, 512u);
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
    // Releasing the device and then the Direct3D object to zero leaves no live objects.
    EXPECT_EQ(D3D8Test_LiveObjects(), 0);
    D3D8Test_DestroyWindow(window);
}
