// The Direct3D 8 renderer's device life: loss and reset with render targets, injected
// failures of each device path, the display-mode tables, the default states, conversions,
// event 63 and restarts on a new window.
#include <cmath>
#include <limits>

#include "render_fixture.h"

using RenderDevice = RendererFixture;

// ------------------------------------------------------------------ loss and reset

TEST_F(RenderDevice, LostDeviceWaitsThenResetsAndRegeneratesTargets) {
    // Setting the program lets the renderer send render-target-lost events to ProgramEvent, which
    // records them.
    zn_core.program = &g_program;
    Start();
    znBitmap* target = NewPoolBitmap("rt", 64, 64, true);
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(target));
    // Turned on before the loss, so the check at the end shows the reset put this state back to
    // its default.
    renderer->SetDepthTest(true);
    // Cleared so only what the loss and reset produce is checked.
    g_spy.log.clear();
    g_program_record.events.clear();

    // In the lost state the device cannot be reset yet: two frames send no Reset call, log nothing
    // and leave Ready true.
    D3D8Test_SetLossState(Device(), D3D8_LOSS_LOST);
    D3D8Test_SetCallLog(true);
    renderer->EndFrame();
    renderer->EndFrame();
    for (const std::string& call : D3D8Test_CallLog())
        EXPECT_EQ(call.find("Reset"), std::string::npos) << call;
    EXPECT_TRUE(g_spy.log.empty());
    EXPECT_TRUE(renderer->Ready());
    D3D8Test_SetCallLog(false);

    // Once resettable, one EndFrame logs the loss, resets, and recreates each render target by
    // name, in the order of the expected lines.
    D3D8Test_SetLossState(Device(), D3D8_LOSS_RESETTABLE);
    renderer->EndFrame();
    const std::vector<std::string> expected = {"D3D Device lost. Not rendering until properly reset.",
                                               "D3D Device reset..", "Regenerating render targets...",
                                               "Regenerating 'rt'..", "D3D Device reset ok."};
    EXPECT_EQ(g_spy.log, expected);
    EXPECT_TRUE(renderer->Ready());
    // One event, for the one render target, whose contents did not survive the reset.
    ASSERT_EQ(g_program_record.events.size(), 1u);
    EXPECT_EQ(g_program_record.events[0].type, static_cast<uint32_t>(ZN_EVENT_RENDER_TARGET_LOST));
    EXPECT_EQ(g_program_record.events[0].render_target.bitmap, target);
    EXPECT_EQ(target->hw.loaded, 1);
    EXPECT_EQ(D3D8Test_GetRenderState(Device(), D3DRS_ZENABLE), 0u) << "depth test is off again";
}

TEST_F(RenderDevice, FailedResetSleepsAndSucceedsNextFrame) {
    Start();
    D3D8Test_SetLossState(Device(), D3D8_LOSS_RESETTABLE);
    // Reset fails once with DEVICELOST: that frame sleeps 50 ms and reports not Ready; the next
    // frame's Reset succeeds without sleeping, and the loss line is still logged only once.
    D3D8Test_FailNext(D3D8_Reset, 1, D3DERR_DEVICELOST);
    renderer->EndFrame();
    EXPECT_EQ(g_spy.sleeps, std::vector<int>{50});
    EXPECT_FALSE(renderer->Ready());
    renderer->EndFrame();
    EXPECT_TRUE(renderer->Ready());
    EXPECT_EQ(g_spy.sleeps.size(), 1u);
    EXPECT_EQ(SpyLogCount("D3D Device lost."), 1);
}

TEST_F(RenderDevice, ResetWhileDrawingIntoABitmapReturnsToTheScreen) {
    Start();
    znBitmap* target = NewPoolBitmap("rt", 64, 64, true);
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(target));
    ASSERT_TRUE(renderer->SetRenderTarget(target));
    D3D8Test_SetLossState(Device(), D3D8_LOSS_RESETTABLE);
    renderer->EndFrame();
    ASSERT_TRUE(renderer->Ready());
    // After a reset the renderer draws to the screen again, even though a bitmap was bound before.
    EXPECT_EQ(renderer->CurrentTarget(), nullptr);

    renderer->BeginFrame(0);
    ClearTo(kClearColor);
    // The quad covers x 700 to 709, so a white pixel at 705 and the clear colour at 711 check it
    // landed at screen coordinates.
    DrawQuad(700, 500, 10, 10, 0xFFFFFFFFu);
    std::vector<uint8_t> px = BackBuffer();
    EXPECT_EQ(Pixel(px, kWidth, 705, 505), 0xFFFFFFFFu) << "the screen projection is used";
    EXPECT_EQ(Pixel(px, kWidth, 711, 505), kClearColor);
}

TEST_F(RenderDevice, LossCyclesKeepLiveObjectsFlat) {
    Start();
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(NewPoolBitmap("a", 64, 32, true)));
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(NewPoolBitmap("b", 100, 100, true)));
    // Counted with both targets live; after each of 50 resets the count must be the same, so every
    // reset releases whatever it recreates.
    const int live = D3D8Test_LiveObjects();
    for (int i = 0; i < 50; ++i) {
        D3D8Test_SetLossState(Device(), D3D8_LOSS_RESETTABLE);
        renderer->EndFrame();
        ASSERT_TRUE(renderer->Ready());
        ASSERT_EQ(D3D8Test_LiveObjects(), live) << "cycle " << i;
    }
}

// ------------------------------------------------------------------ failure injection

TEST_F(RenderDevice, UploadFailuresLogAndKeepTheBitmapsGpuState) {
    Start();
    struct Case {
        D3D8Method method;
        const char* line;
    } cases[] = {
        {D3D8_CreateTexture, "Unable to Create D3D8 Texture."},
        {D3D8_GetSurfaceLevel, "Unable to GetSurfaceLevel for D3D8 Texture."},
        {D3D8_LockRect, "Unable to lock surface."},
    };
    for (const Case& c : cases) {
        // A bitmap already uploaded at another size: a failed upload leaves its texture.
        znBitmap* b = UploadedBitmap("b", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
        const znBitmapHardwareData before = b->hw;
        // Widening to 8 while the texture is 4 wide makes the upload need a new texture; the
        // buffer is reallocated to match, 8 × 4 pixels of 4 bytes.
        b->width = b->pixel_width = 8;
        std::free(b->pixels);
        b->pixels = static_cast<uint8_t*>(std::calloc(8 * 4, 4));
        const int live = D3D8Test_LiveObjects();
        g_spy.log.clear();
        // Fails only the next call of that method, so each case breaks the upload at a different
        // step.
        D3D8Test_FailNext(c.method, 1, D3DERR_INVALIDCALL);
        EXPECT_FALSE(renderer->UploadBitmap(b)) << c.line;
        EXPECT_TRUE(SpyLogHas(c.line)) << c.line;
        EXPECT_EQ(b->hw.texture, before.texture);
        EXPECT_EQ(b->hw.texture_width, before.texture_width);
        EXPECT_EQ(b->hw.loaded, 1);
        EXPECT_EQ(D3D8Test_LiveObjects(), live) << "nothing leaked";
        // Freed each round so the next case starts from a fresh upload and TearDown finds no live
        // objects.
        renderer->FreeBitmapTexture(&b->hw);
    }
    // The texture-size cap refuses an upload.
    D3D8Test_SetTextureSizeCap(8);
    znBitmap* big = NewPoolBitmap("big", 16, 16);
    EXPECT_FALSE(renderer->UploadBitmap(big));
    EXPECT_EQ(big->hw.loaded, 0);
}

// Draws the device found no vertex memory for are lost with one log line for each run of them.
TEST_F(RenderDevice, DrawsLostForWantOfVertexMemoryLogOnceARun) {
    Start();
    D3D8Test_SetMerging(false);  // every draw maps the ring anew
    g_spy.log.clear();
    D3D8Test_FailVertexMaps(6);  // three draws, each failing twice
    for (int i = 0; i < 3; ++i) DrawQuad(0, 0, 4, 4, 0xFFFFFFFFu);
    // Three failing draws in a row log a single line.
    EXPECT_EQ(SpyLogCount("out of vertex memory"), 1);
    // A draw that gets its memory ends the run, so the failing draw after it logs a second line.
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFFu);
    D3D8Test_FailVertexMaps(2);
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFFu);
    EXPECT_EQ(SpyLogCount("out of vertex memory"), 2);
}

TEST_F(RenderDevice, TexturesAreReusedOnlyWhenKindAndSizeMatch) {
    Start();
    znBitmap* b = UploadedBitmap("b", 4, 4, std::vector<uint32_t>(16, 0xFF0000FFu));
    // Kept to compare against after a second upload at the same 4 × 4 size.
    void* first = b->hw.texture;
    ASSERT_TRUE(renderer->UploadBitmap(b));
    EXPECT_EQ(b->hw.texture, first) << "same kind and size: reused";

    // Larger pixels need a larger texture; the packer would overrun the old one.
    std::free(b->pixels);
    b->width = b->height = b->pixel_width = b->pixel_height = 16;
    b->pixels = static_cast<uint8_t*>(std::calloc(16 * 16, 4));
    ASSERT_TRUE(renderer->UploadBitmap(b));
    // texture_width follows the new 16-pixel width.
    EXPECT_EQ(b->hw.texture_width, 16);

    // A managed texture cannot be a target, and a target cannot be locked for an upload.
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(b));
    EXPECT_TRUE(renderer->SetRenderTarget(b));
    ASSERT_TRUE(renderer->SetRenderTarget(nullptr));
    // Uploading again replaces the target with a lockable texture of the same size and clears the
    // render-target flag; the texture reads back as 16 × 16 pixels of 4 bytes.
    ASSERT_TRUE(renderer->UploadBitmap(b));
    EXPECT_EQ(b->flags & ZN_BITMAP_RENDER_TARGET, 0);
    std::vector<uint8_t> px = TargetPixels(b);
    EXPECT_EQ(px.size(), 16u * 16u * 4u);
}

TEST_F(RenderDevice, ReadbackFailuresRaiseTheirPopups) {
    Start();
    znBitmap* target = NewPoolBitmap("rt", 32, 32, true);
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(target));
    // Counted once the target exists; after all four failures the count must be back to it.
    const int live = D3D8Test_LiveObjects();
    struct Case {
        D3D8Method method;
        const char* popup;
    } cases[] = {
        {D3D8_GetSurfaceLevel, "1|Failed to GetSurfaceLevel."},
        {D3D8_CreateImageSurface, "1|Failed to CreateImageSurface."},
        {D3D8_CopyRects, "1|Failed to CopyRects."},
    };
    for (const Case& c : cases) {
        g_spy.popups.clear();
        D3D8Test_FailNext(c.method, 1, D3DERR_INVALIDCALL);
        EXPECT_FALSE(renderer->CopyRenderTargetToBitmapPixels(target));
        // Each failure raises exactly one popup, with the text as recorded.
        EXPECT_EQ(g_spy.popups, std::vector<std::string>{c.popup});
    }
    // A failed lock of the copy answers true and leaves the bitmap unchanged.
    D3D8Test_FailNext(D3D8_LockRect, 1, D3DERR_INVALIDCALL);
    // target was made as a render target, so it has no pixel buffer; a failed lock leaves it null.
    EXPECT_TRUE(renderer->CopyRenderTargetToBitmapPixels(target));
    EXPECT_EQ(target->pixels, nullptr);
    EXPECT_EQ(D3D8Test_LiveObjects(), live) << "every surface of the readback released";
}

TEST_F(RenderDevice, ReadbackLargerThanTheBitmapIsCutToIt) {
    Start();
    znBitmap* target = NewPoolBitmap("rt", 32, 32, true);
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(target));
    target->width = 20;  // the drawing size shrank below the texture rectangle
    target->height = 10;
    // The 32 × 32 texture is larger than the 20 × 10 drawing size: the copy raises a popup naming
    // both sizes and still succeeds, with the pixel size cut to 20 × 10.
    ASSERT_TRUE(renderer->CopyRenderTargetToBitmapPixels(target));
    EXPECT_EQ(g_spy.popups,
              std::vector<std::string>{
                  "1|CopyRenderTargetToBitmapPixels surface dimension 32x32 is bigger than bitmap 20x10."});
    EXPECT_EQ(target->pixel_width, 20);
    EXPECT_EQ(target->pixel_height, 10);
}

TEST_F(RenderDevice, FailedTargetSwitchFallsBackToTheScreenAndFailedSceneDrawsNothing) {
    Start();
    znBitmap* target = NewPoolBitmap("rt", 32, 32, true);
    ASSERT_TRUE(renderer->CreateRenderTargetTexture(target));
    D3D8Test_FailNext(D3D8_SetRenderTarget, 1, D3DERR_INVALIDCALL);
    // On a failed switch the renderer answers false, forgets the target and rebinds the back
    // buffer, which GetRenderTarget hands back with a reference that must be released.
    EXPECT_FALSE(renderer->SetRenderTarget(target));
    EXPECT_EQ(renderer->CurrentTarget(), nullptr);
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(Device()->GetRenderTarget(&bb), D3D_OK);
    EXPECT_EQ(D3D8Test_GetCurrentTarget(Device()), bb);
    bb->Release();

    D3D8Test_FailNext(D3D8_BeginScene, 1, D3DERR_INVALIDCALL);
    // With BeginScene failing the draw is dropped: no scene is open and the pixel inside the quad
    // keeps the clear colour.
    DrawQuad(10, 10, 10, 10, 0xFFFFFFFFu);
    EXPECT_FALSE(D3D8Test_InScene(Device()));
    EXPECT_EQ(Pixel(BackBuffer(), kWidth, 15, 15), kClearColor);
}

TEST_F(RenderDevice, CreateDeviceFailureLogsAndAnswersFalse) {
    // Built by hand instead of through Start, so a failing Initialize can be seen and retried on
    // the same renderer; TearDown still deletes it.
    window = D3D8Test_CreateWindow(64, 48);
    zn_core.window = window;
    renderer = new RendImpD3D8();
    zn_video_mode.width = 64;
    zn_video_mode.height = 48;
    zn_video_mode.windowed = 1;
    // No device exists yet, so no texture size is known.
    EXPECT_EQ(renderer->GetMaxTextureSize(), 0);
    // The adapter answers the largest render target before any device exists.
    EXPECT_GT(renderer->GetLargestRenderTargetSize(), 0);
    D3D8Test_SetTextureSizeCap(1024);
    // The cap limits the adapter's answer; it is set back to 0 before Initialize.
    EXPECT_EQ(renderer->GetLargestRenderTargetSize(), 1024);
    D3D8Test_SetTextureSizeCap(0);
    D3D8Test_FailNext(D3D8_CreateDevice, 1, D3DERR_NOTAVAILABLE);
    // A CreateDevice failure logs one line, answers false and leaves no device; the next
    // Initialize on the same object succeeds.
    EXPECT_FALSE(renderer->Initialize(&g_spy_table, &zn_core, &zn_video_mode));
    EXPECT_TRUE(SpyLogHas("Direct3D8: Unable to CreateDevice."));
    EXPECT_EQ(renderer->Device(), nullptr);
    ASSERT_TRUE(renderer->Initialize(&g_spy_table, &zn_core, &zn_video_mode));
    EXPECT_GT(renderer->GetMaxTextureSize(), 0);
}

// ------------------------------------------------------------------ tables

TEST_F(RenderDevice, DisplayModeTables) {
    const D3DDISPLAYMODE modes[] = {{640, 480, 60, D3DFMT_R5G6B5},
                                    {800, 600, 60, D3DFMT_X8R8G8B8},
                                    {800, 600, 75, D3DFMT_X8R8G8B8},
                                    {1280, 720, 60, D3DFMT_A8R8G8B8},
                                    {280, 720, 60, D3DFMT_R8G8B8}};
    // Installed for the adapter and cleared at the end so later tests see the default list.
    D3D8Test_SetAdapterModes(modes, 5);
    renderer = new RendImpD3D8();
    // The extension answers null until GetResolutionList has run.
    EXPECT_EQ(renderer->CallExtension("Display", "GetResolutions"), nullptr) << "no Direct3D object yet";
    // The 640×480 mode is left out and 800×600 appears once though listed at two refresh rates;
    // the extension answer below keeps only the first two of these three sizes.
    EXPECT_STREQ(renderer->GetResolutionList(), "800x600,1280x720,280x720");
    EXPECT_STREQ(renderer->CallExtension("Display", "GetResolutions"), "800x600,1280x720");
    EXPECT_EQ(renderer->CallExtension("Display", "Other"), nullptr);
    // A null namespace or an unknown name answers null.
    EXPECT_EQ(renderer->CallExtension(nullptr, "GetResolutions"), nullptr);
    EXPECT_FALSE(renderer->IsResolutionSupported(640, 480));
    EXPECT_TRUE(renderer->IsResolutionSupported(1280, 720));
    D3D8Test_SetAdapterModes(nullptr, 0);
}

TEST_F(RenderDevice, ExtensionAnswerStopsAtItsBuffer) {
    std::vector<D3DDISPLAYMODE> modes;
    // 200 modes from 1000×1000 to 1199×1199, each written in 9 characters.
    for (UINT i = 0; i < 200; ++i) modes.push_back({1000 + i, 1000 + i, 60, D3DFMT_X8R8G8B8});
    D3D8Test_SetAdapterModes(modes.data(), static_cast<int>(modes.size()));
    renderer = new RendImpD3D8();
    renderer->GetResolutionList();
    const char* answer = renderer->CallExtension("Display", "GetResolutions");
    ASSERT_NE(answer, nullptr);
    // Each entry is 9 characters plus a comma; the text and its terminator fit 1024 bytes.
    EXPECT_EQ(std::strlen(answer), 102u * 10u - 1u);
    D3D8Test_SetAdapterModes(nullptr, 0);
}

TEST_F(RenderDevice, DefaultRenderStatesInTheirOrder) {
    Start();
    D3D8Test_SetCallLog(true);
    D3D8Test_ClearCallLog();
    // Compared as a whole, so a change in order or in any value fails.
    renderer->SetDefaultRenderStates();
    const std::vector<std::string> expected = {
        "SetRenderState(171, 1)",         "SetRenderState(19, 5)",          "SetRenderState(20, 6)",
        "SetTextureStageState(0, 16, 2)", "SetTextureStageState(0, 17, 2)", "SetRenderState(137, 0)",
        "SetRenderState(7, 0)",           "SetRenderState(14, 0)",          "SetRenderState(23, 4)",
        "SetRenderState(22, 1)",          "SetRenderState(9, 2)",           "SetRenderState(27, 1)",
        "SetRenderState(24, 1)",          "SetRenderState(15, 0)",          "SetRenderState(25, 7)",
        "SetTextureStageState(0, 11, 0)", "SetTextureStageState(1, 11, 0)", "SetTextureStageState(2, 11, 0)",
        "SetTextureStageState(0, 16, 2)", "SetTextureStageState(0, 17, 2)", "SetTextureStageState(0, 18, 1)",
        "SetTextureStageState(0, 1, 4)",  "SetTextureStageState(0, 2, 2)",  "SetTextureStageState(0, 3, 0)",
        "SetTextureStageState(0, 4, 4)",  "SetTextureStageState(0, 5, 2)",  "SetTextureStageState(0, 6, 0)",
        "SetTextureStageState(1, 1, 1)",  "SetTextureStageState(1, 4, 1)",  "SetVertexShader(0x142)"};
    EXPECT_EQ(D3D8Test_CallLog(), expected);

    // Blend 2 -> 0 -> 2 -> 2 and filter 1 twice send exactly these.
    D3D8Test_ClearCallLog();
    // The second mode 2 in a row and both filter 1 calls send nothing: a state is sent only when
    // it changes.
    renderer->SetBlendMode(2);
    renderer->SetBlendMode(0);
    renderer->SetBlendMode(2);
    renderer->SetBlendMode(2);
    renderer->SetTextureFilter(1);
    renderer->SetTextureFilter(1);
    const std::vector<std::string> switches = {"SetRenderState(27, 0)",  // 0 -> 2
                                               "SetRenderState(171, 1)", "SetRenderState(19, 5)",
                                               "SetRenderState(20, 6)",  "SetRenderState(27, 1)",  // 2 -> 0
                                               "SetRenderState(27, 0)"};                           // 0 -> 2
    EXPECT_EQ(D3D8Test_CallLog(), switches);
    // The core keeps the last mode and filter asked for.
    EXPECT_EQ(zn_core.last_blend_mode, 2);
    EXPECT_EQ(zn_core.last_texture_filter, 1);
    D3D8Test_SetCallLog(false);
}

TEST(RenderConversions, ClearColourAndPackedVectors) {
    // The product is truncated: 0.5 × 255 = 127.5 becomes 0x7F, with alpha 0xFF.
    EXPECT_EQ(RendImpD3D8::ClearColor(1.0f, 0.5f, 0.0f), 0xFFFF7F00u);
    // 2 × 255 = 510 keeps its low byte 0xFE, and −255 keeps 0x01.
    EXPECT_EQ(RendImpD3D8::ClearColor(2.0f, -1.0f, 1.0f), 0xFFFE01FFu) << "low 8 bits of the product";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(RendImpD3D8::ClearColor(nan, 1e20f, 0.0f), 0xFF000000u) << "0x80000000 has a zero low byte";
    // Each component becomes 128 + 127 × value: 0 gives 0x80, 1 gives 0xFF and −1 gives 0x01, with
    // alpha 0xFF.
    EXPECT_EQ(RendImpD3D8::PackVectorAsColor(0, 0, 1), 0xFF8080FFu);
    // x = 2 gives 382 = 0x17E; its carry adds to the alpha byte, turning 0xFF into 0x00.
    EXPECT_EQ(RendImpD3D8::PackVectorAsColor(2, 0, 0), 0x007E8080u) << "a spill wraps";
    EXPECT_EQ(RendImpD3D8::PackVectorAsColor(-1, -1, -1), 0xFF010101u);
}

TEST_F(RenderDevice, ProgramDecidesTheModeOnResolutionChange) {
    zn_core.program = &g_program;
    // The program answers the RESOLUTION_CHANGE message with 1, and its parameters ask for
    // 1024×768 full screen while Start asks for 640×480 windowed.
    g_program_record.answer_63 = 1;
    g_program.parameters.width = 1024;
    g_program.parameters.height = 768;
    g_program.parameters.windowed = 0;
    Start(640, 480);
    ASSERT_FALSE(g_program_record.events.empty());
    // The first event the program sees is that message, carrying the spy engine table.
    const znEvent& e = g_program_record.events[0];
    EXPECT_EQ(e.type, static_cast<uint32_t>(ZN_EVENT_MESSAGE));
    EXPECT_STREQ(e.message.name, "RESOLUTION_CHANGE");
    EXPECT_EQ(e.message.engine, &g_spy_table);
    // The video mode and screen take the program's size and full-screen setting, and the presented
    // frame is 1024×768.
    EXPECT_EQ(zn_video_mode.width, 1024);
    EXPECT_EQ(zn_video_mode.windowed, 0);
    EXPECT_EQ(zn_screen.width, 1024);
    EXPECT_EQ(zn_screen.height, 768);
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    renderer->EndFrame();
    ASSERT_TRUE(D3D8Test_ReadPresented(Device(), &px, &w, &h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
}

TEST_F(RenderDevice, RestartsOnANewWindow) {
    Start(64, 48);
    // Shutdown releases every device object while the renderer object stays for reuse.
    renderer->Shutdown();
    EXPECT_EQ(D3D8Test_LiveObjects(), 0);
    D3D8Test_DestroyWindow(window);
    window = D3D8Test_CreateWindow(80, 60);
    zn_core.window = window;
    zn_video_mode.width = 80;
    zn_video_mode.height = 60;
    // Initialize runs again on the same renderer, now with an 80×60 window.
    ASSERT_TRUE(renderer->Initialize(&g_spy_table, &zn_core, &zn_video_mode));
    renderer->Clear(0, 1, 0);
    // Pixel 79,59 is the last of an 80×60 back buffer, so green there shows the buffer took the
    // new size.
    EXPECT_EQ(Pixel(BackBuffer(), 80, 79, 59), 0xFF00FF00u);
}

TEST(RenderBase, BuffersAndDrawIndexedBuffersUseTheBuffersOwnCount) {
    // Overrides DrawIndexedTriangles to record its counts; the renderer is never initialized, so
    // nothing here needs a device.
    struct Recorder : RendImpD3D8 {
        int32_t vertex_count = -1, index_count = -1;
        void DrawIndexedTriangles(const znVertex*, int32_t vc, const uint16_t*, int32_t ic) override {
            vertex_count = vc;
            index_count = ic;
        }
    } r;
    znVertexBuffer* vb = r.CreateVertexBuffer(256);
    znIndexBuffer* ib = r.CreateIndexBuffer(384);
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(r.LockVertexBuffer(vb), vb->data);
    EXPECT_EQ(vb->locked, 1);
    r.UnlockVertexBuffer(vb);
    EXPECT_EQ(vb->locked, 0);
    // The counts passed are not used as given: the vertex count comes from the buffer, 256, and
    // the index count is 30, three times the 10 passed.
    r.DrawIndexedBuffers(vb, 7, ib, 10);
    EXPECT_EQ(r.vertex_count, 256);
    EXPECT_EQ(r.index_count, 30);
    // A negative size gives no buffer.
    EXPECT_EQ(r.CreateVertexBuffer(-1), nullptr);
    r.FreeVertexBuffer(vb);
    r.FreeIndexBuffer(ib);
}
