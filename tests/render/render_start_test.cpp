// Resolution choice with a fake renderer (no GL), the program's re-initialisation request,
// and renderer start with the real renderer and injected CreateDevice failures.
#include <set>
#include <utility>

#include "render_fixture.h"

namespace {

// The real renderer object, never initialised, answering IsResolutionSupported from a list.
class FakeRenderer final : public RendImpD3D8 {
   public:
    // The sizes this fake reports as supported; empty unless a case fills it.
    std::set<std::pair<int, int>> modes;
    bool IsResolutionSupported(int32_t w, int32_t h) override { return modes.count({w, h}) != 0; }
};

// Binds the fake renderer and a 1920x1080 desktop for every resolution case. Start is never
// called, so no device exists.
class ResolutionFixture : public RendererFixture {
   protected:
    void SetUp() override {
        RendererFixture::SetUp();
        zn_core.program = &g_program;
        zn_core.renderer = &fake;
        zn_screen.desktop_width = 1920;
        zn_screen.desktop_height = 1080;
    }
    void TearDown() override {
        // The renderer pointer is cleared before the base teardown because it points at the member
        // fake.
        zn_core.renderer = nullptr;
        RendererFixture::TearDown();
    }
    // Only the pointer is stored, so the list must outlive its use; string literals do.
    void SetList(const char* list) { zn_core.resolutions = const_cast<char*>(list); }
    FakeRenderer fake;
};

}  // namespace

using RenderResolution = ResolutionFixture;

// On this 1920x1080 desktop, a windowed width of 1870 passes and 1871 fails, while the exact
// desktop size passes both windowed and fullscreen. Otherwise fullscreen needs a size the fake
// lists, so 1280x720 passes and 1024x768 fails. Zero or negative sides fail.
TEST_F(RenderResolution, AllowedSizesWindowedAndFullscreen) {
    struct Case {
        int w, h;
        bool windowed;
        bool allowed;
    } cases[] = {
        {1900, 1000, true, false}, {1870, 1010, true, true},  {1871, 1010, true, false},
        {1920, 1080, true, true},  {0, 600, true, false},     {1920, 1080, false, true},
        {1280, 720, false, true},  {1024, 768, false, false}, {800, 0, false, false},
        {-100, 600, true, false},  {800, -1, true, false},
    };
    fake.modes = {{1280, 720}};
    for (const Case& c : cases)
        EXPECT_EQ(IsResolutionAllowed(c.w, c.h, c.windowed), c.allowed)
            << c.w << "x" << c.h << " " << c.windowed;
    EXPECT_TRUE(SpyLogHas("Requested resolution 1280x720 (windowed=0) is supported."));

    // A forced resolution is allowed even though the fake does not list it.
    zn_core.resolution_forced = 1;
    zn_core.force_width = 1024;
    zn_core.force_height = 768;
    EXPECT_TRUE(IsResolutionAllowed(1024, 768, false));
    // With a forced variant even a windowed size past the desktop passes, but a zero side is still
    // refused.
    zn_core.force_variant = const_cast<char*>("ANDROID/SMALL");
    EXPECT_TRUE(IsResolutionAllowed(3000, 3000, true));
    EXPECT_FALSE(IsResolutionAllowed(0, 480, true));
}

// "*" entries use the screen size when it is set (1600x900), else the program's reference size
// (1024x768); with neither, nothing is chosen. Twenty nines saturate to 2147483647, which exceeds
// 16384 and is skipped, leaving no entry, so the answer is false.
TEST_F(RenderResolution, SelectionTable) {
    struct Case {
        const char* name;
        const char* list;
        bool windowed;
        int screen_w, screen_h;
        int reference_w, reference_h;
        const char* variant;
        bool forced;
        bool answer;
        int w, h;
        const char* line;
    } cases[] = {
        {"aspect keeps the first", "1280x720,1920x1080", true, 0, 0, 0, 0, nullptr, false, true, 1280, 720,
         "Closest supported aspect ratio is 1280x720 (aspect 1.78 vs desktop 1.78)"},
        {"reference fallback", "*", true, 0, 0, 1024, 768, nullptr, false, true, 1024, 768,
         "Device screen size not set. Using typical fallback resolution 1024x768."},
        {"forced variant", "*", true, 0, 0, 1024, 768, "ANDROID/SMALL", false, true, 854, 480,
         "Selected resolution 854x480."},
        {"star is the screen", "800x600,*", true, 1600, 900, 0, 0, nullptr, false, true, 1600, 900, nullptr},
        {"fullscreen desktop", "1234x567", false, 0, 0, 0, 0, nullptr, false, true, 1920, 1080,
         "Selecting desktop resolution for fullscreen."},
        {"forced resolution", "1280x720", true, 0, 0, 0, 0, nullptr, true, true, 640, 400,
         "Selected 640x400. (forced)"},
        {"nothing sized keeps the size", "*", true, 0, 0, 0, 0, nullptr, false, false, 111, 222,
         "No resolution found in ZNI_SelectOptimalResolution!"},
        {"blank after a comma", "2000x2000, 1280x720", true, 0, 0, 0, 0, nullptr, false, true, 1280, 720,
         "Closest supported aspect ratio is 1280x720 (aspect 1.78 vs desktop 1.78)"},
        {"huge digits saturate and are skipped", "99999999999999999999x5", true, 0, 0, 0, 0, nullptr, false,
         false, 111, 222, "Resolution 2147483647x5 is larger than the device can draw (16384); skipped."},
    };
    // Pre-initialisation: the program is bound but not yet the current one.
    zn_core.bound_program = &g_program;
    zn_core.program = nullptr;
    for (const Case& c : cases) {
        ResetSpy();
        SetList(c.list);
        zn_screen.width = c.screen_w;
        zn_screen.height = c.screen_h;
        g_program.parameters.reference_width = c.reference_w;
        g_program.parameters.reference_height = c.reference_h;
        zn_core.force_variant = const_cast<char*>(c.variant);
        zn_core.resolution_forced = c.forced;
        zn_core.force_width = 640;
        zn_core.force_height = 400;
        // Pending starts at 111x222 so an untouched size shows. The pending windowed flag must
        // follow the request even when the answer is false.
        zn_core.pending.width = 111;
        zn_core.pending.height = 222;
        EXPECT_EQ(ZNI_SelectOptimalResolution(c.windowed, false), c.answer) << c.name;
        EXPECT_EQ(zn_core.pending.width, c.w) << c.name;
        EXPECT_EQ(zn_core.pending.height, c.h) << c.name;
        EXPECT_EQ(zn_core.pending.windowed, c.windowed ? 1 : 0) << c.name;
        if (c.line) {
            EXPECT_TRUE(SpyLogHas(c.line)) << c.name << ": " << c.line;
        }
    }
    SetList(nullptr);
    EXPECT_FALSE(ZNI_SelectOptimalResolution(true, false)) << "no list configured";
}

// The steps share state and run in order. The active mode stays 1280x720 windowed throughout, and
// each step undoes the global it set so the next one sees defaults.
TEST_F(RenderResolution, ReinitializeRequests) {
    SetList("1280x720");
    zn_video_mode.width = 1280;
    zn_video_mode.height = 720;
    zn_video_mode.windowed = 1;
    znParameters request = {};

    // force_resolution rewrites the size and makes it windowed.
    zn_core.resolution_forced = 1;
    zn_core.force_width = 800;
    zn_core.force_height = 600;
    request.width = 1920;
    request.height = 1080;
    request.windowed = 0;
    // A forced resolution overrides both the request's size and its windowed flag, and arms
    // reinit_pending.
    EXPECT_TRUE(ZN_ReinitializeWithParameters(request));
    EXPECT_EQ(zn_core.pending.width, 800);
    EXPECT_EQ(zn_core.pending.windowed, 1);
    EXPECT_TRUE(
        SpyLogHas("ReinitializeWithParameters - Forcing resolution to 800x600 based on developer.xml."));
    EXPECT_EQ(zn_core.reinit_pending, 1);
    zn_core.resolution_forced = 0;

    // Allow-all takes any windowed size at once.
    zn_core.allow_all_resolutions = 1;
    zn_core.reinit_pending = 0;
    request.width = 5000;
    request.height = 4000;
    request.windowed = 1;
    EXPECT_TRUE(ZN_ReinitializeWithParameters(request));
    EXPECT_TRUE(SpyLogHas("Allowing all resolutions."));
    EXPECT_EQ(zn_core.pending.width, 5000);
    zn_core.allow_all_resolutions = 0;

    // FREE_RESOLUTION tests the size as asked.
    zn_core.features = const_cast<char*>("FREE_RESOLUTION");
    request.width = 1000;
    request.height = 700;
    EXPECT_TRUE(ZN_ReinitializeWithParameters(request));
    EXPECT_EQ(zn_core.pending.width, 1000);
    EXPECT_EQ(zn_core.pending.height, 700);

    // A fullscreen size the device lacks is retried windowed from the list.
    request.windowed = 0;
    EXPECT_TRUE(ZN_ReinitializeWithParameters(request));
    EXPECT_TRUE(SpyLogHas("Resolution 1000x700 not available."));
    EXPECT_EQ(zn_core.pending.width, 1280);
    EXPECT_EQ(zn_core.pending.windowed, 1);
    zn_core.features = nullptr;

    // A refused request leaves the pending mode equal to the active one and disarms.
    SetList("*");
    g_program.parameters.reference_width = 0;
    zn_core.reinit_pending = 1;
    request.width = 1000;
    request.height = 700;
    request.windowed = 1;
    EXPECT_FALSE(ZN_ReinitializeWithParameters(request));
    EXPECT_EQ(zn_core.pending.width, 1280);
    EXPECT_EQ(zn_core.pending.height, 720);
    EXPECT_EQ(zn_core.pending.windowed, 1);
    EXPECT_EQ(zn_core.reinit_pending, 0);

    // Without a current program the request is refused.
    zn_core.program = nullptr;
    EXPECT_FALSE(ZN_ReinitializeWithParameters(request));
}

// ------------------------------------------------------------------ renderer start

class RenderStart : public RendererFixture {
   protected:
    // Unlike the base fixture's Start, only a 320x240 window and an unstarted renderer are made.
    // Each case creates the device through ZNI_RendererInit.
    void SetUp() override {
        RendererFixture::SetUp();
        window = D3D8Test_CreateWindow(320, 240);
        zn_core.window = window;
        renderer = new RendImpD3D8();
        zn_core.renderer = renderer;
        zn_core.program = &g_program;
    }
    // The mode the next renderer start tries first.
    void Pending(int w, int h, bool windowed) {
        zn_core.pending.width = w;
        zn_core.pending.height = h;
        zn_core.pending.windowed = windowed ? 1 : 0;
    }
    // The last working mode, which a failed start rolls back to.
    void Active(int w, int h, bool windowed) {
        zn_video_mode.width = w;
        zn_video_mode.height = h;
        zn_video_mode.windowed = windowed ? 1 : 0;
    }
};

// One injected CreateDevice failure makes the 1920x1080 fullscreen try fail. The start then rolls
// back to the active 1280x720 windowed mode and succeeds, counting one failure.
TEST_F(RenderStart, RollsBackToTheLastWorkingMode) {
    Active(1280, 720, true);
    Pending(1920, 1080, false);
    D3D8Test_FailNext(D3D8_CreateDevice, 1, D3DERR_NOTAVAILABLE);
    ASSERT_TRUE(ZNI_RendererInit());
    const std::vector<std::string> expected = {
        "Renderer Initializing: 1920x1080 fullscreen..", "Direct3D8: Unable to CreateDevice.",
        "Rolling back parms..", "Direct3D8 initialization ok.", "Renderer Initialization done."};
    // Only the named lines are kept, in log order. Other lines may come between them, but these
    // must appear once each and in this order.
    std::vector<std::string> start_lines;
    for (const std::string& line : g_spy.log)
        for (const std::string& e : expected)
            if (line == e) start_lines.push_back(line);
    EXPECT_EQ(start_lines, expected);
    EXPECT_EQ(zn_video_mode.width, 1280);
    EXPECT_EQ(zn_video_mode.height, 720);
    EXPECT_EQ(zn_video_mode.windowed, 1);
    EXPECT_EQ(zn_core.renderer_start_failures, 1);
    EXPECT_EQ(zn_core.renderer_ready, 1);
}

TEST_F(RenderStart, FailuresCountAcrossCallsUntilThePopup) {
    const std::string popup =
        "2|Unable to initialize the renderer.\n\nPlease try updating your display adapter drivers and "
        "rebooting.";
    // Nothing to roll back to: the first failure gives up.
    Active(640, 480, true);
    Pending(640, 480, true);
    D3D8Test_FailNext(D3D8_CreateDevice, 1, D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(ZNI_RendererInit());
    // The spy stores popups as "kind|text", so this is kind 2.
    EXPECT_EQ(g_spy.popups, std::vector<std::string>{popup});

    // A first-try success resets the counter.
    ASSERT_TRUE(ZNI_RendererInit());
    EXPECT_EQ(zn_core.renderer_start_failures, 0);

    // Each start below fails its first try and succeeds on the roll-back; the third gives up.
    g_spy.popups.clear();
    // Each call's first try fails and the roll-back to 640x480 succeeds, yet the counter keeps
    // growing: 1, then 2. At 3 the start returns false, and the popup appears once.
    for (int call = 1; call <= 3; ++call) {
        Active(640, 480, true);
        Pending(800, 600, true);
        D3D8Test_FailNext(D3D8_CreateDevice, 1, D3DERR_NOTAVAILABLE);
        EXPECT_EQ(ZNI_RendererInit(), call < 3) << call;
    }
    EXPECT_EQ(g_spy.popups, std::vector<std::string>{popup});
    EXPECT_EQ(zn_core.renderer_start_failures, 3);
}

TEST_F(RenderStart, SmallFullscreenAndForcedVariantsStartWindowed) {
    struct Case {
        int w, h;
        bool windowed;
        const char* variant;
        int expected_windowed;
    } cases[] = {
        {600, 400, false, nullptr, 1}, {800, 600, false, nullptr, 0}, {800, 600, false, "ANDROID", 1}};
    // A 600x400 fullscreen request is started windowed while 800x600 fullscreen stays fullscreen.
    // With the forced variant ANDROID, 800x600 also starts windowed.
    for (const Case& c : cases) {
        zn_core.force_variant = const_cast<char*>(c.variant);
        Pending(c.w, c.h, c.windowed);
        ASSERT_TRUE(ZNI_RendererInit());
        EXPECT_EQ(zn_video_mode.windowed, c.expected_windowed) << c.w << " " << (c.variant ? c.variant : "");
    }
    // From the second case on the renderer is already ready, so each start shuts it down first.
    EXPECT_TRUE(SpyLogHas("Renderer in ready state, shutting it down before new init."));
}

// After the depth and perspective calls, pool bitmaps are restored in pool order. The render
// target gets a new 128-wide texture and a lost-target event. The loaded plain bitmap gets its
// cache mode and frame set again. The bitmap named "!internal" stays unloaded with no engine call.
TEST_F(RenderStart, SuccessRestoresEveryBitmapsGpuData) {
    znBitmap* target = NewPoolBitmap("rt", 100, 50, true);
    znBitmap* plain = NewPoolBitmap("plain", 8, 8);
    plain->cache_mode = ZN_CACHE_LOADED;
    znBitmap* hidden = NewPoolBitmap("!internal", 8, 8);
    Pending(320, 240, true);
    ASSERT_TRUE(ZNI_RendererInit());
    EXPECT_EQ(zn_core.renderer_ready, 1);
    EXPECT_EQ(g_program.parameters.renderer_ready, 1);
    EXPECT_EQ(zn_core.bgr_pixel_order, 1);
    EXPECT_EQ(zn_core.bgr_vertex_colors, 1);
    const std::vector<std::string> wanted = {"SetDepth 0.500000", "SetPerspective 0.100000 0.500000 1.000000",
                                             "SetBitmapFrame rt 0", "SetBitmapCacheMode plain 4 (byte -1)",
                                             "SetBitmapFrame plain 0"};
    EXPECT_EQ(g_spy.calls, wanted);
    EXPECT_EQ(target->hw.loaded, 1);
    EXPECT_EQ(target->hw.texture_width, 128);
    // The first program event is a message, and the last reports the render target as lost and
    // points at that bitmap.
    ASSERT_GE(g_program_record.events.size(), 2u);
    EXPECT_EQ(g_program_record.events[0].type, static_cast<uint32_t>(ZN_EVENT_MESSAGE));
    EXPECT_EQ(g_program_record.events.back().type, static_cast<uint32_t>(ZN_EVENT_RENDER_TARGET_LOST));
    EXPECT_EQ(g_program_record.events.back().render_target.bitmap, target);
    EXPECT_EQ(hidden->hw.loaded, 0);

    // Shutdown frees every texture and leaves no live object behind.
    ZNI_RendererShutdown();
    EXPECT_EQ(target->hw.loaded, 0);
    EXPECT_EQ(zn_core.renderer_ready, 0);
    EXPECT_EQ(D3D8Test_LiveObjects(), 0);
}

// ZNI_TakeBootVideoMode copies the pending mode into the boot fields. ZNI_SendRenderTargetsLost
// sends one event per render-target bitmap in pool order and skips the plain one, so three bitmaps
// give two events.
TEST_F(RenderStart, BootSnapshotAndEventTwelveWalk) {
    Pending(1024, 600, false);
    ZNI_TakeBootVideoMode();
    EXPECT_EQ(zn_core.boot_width, 1024);
    EXPECT_EQ(zn_core.boot_height, 600);
    EXPECT_EQ(zn_core.boot_windowed, 0);
    NewPoolBitmap("a", 4, 4, true);
    NewPoolBitmap("plain", 4, 4);
    NewPoolBitmap("b", 4, 4, true);
    ZNI_SendRenderTargetsLost(&g_program);
    ASSERT_EQ(g_program_record.events.size(), 2u);
    EXPECT_STREQ(g_program_record.events[0].render_target.bitmap->name, "a");
    EXPECT_STREQ(g_program_record.events[1].render_target.bitmap->name, "b");
}
