// Pads and raw mice in an engine run: the engine starts on the recording window backend and runs
// frames in this test's own process (CTest starts one process per test case), with virtual pads
// and the raw-input stand-in's injected mice.
#include <SDL.h>

#include "boot_fixture.h"
#include "core/core_frame.h"
#include "input/input.h"
#include "sys/rawinput/rawinput_testctl.h"
#include "sys/win32/win32_window_testctl.h"
#include "sys/xinput/xinput_testctl.h"

namespace {

void RumbleInUpdate(float) {
    zn_core.engine->SetAnalog(ZN_GAMEPAD(0, ZN_GAMEPAD_VIBRATION_LEFT), 0.5f);
}

bool SawKeyEvent(uint32_t type, int code) {
    for (const znEvent& e : g_events)
        if (e.type == type && e.key.code == code) return true;
    return false;
}

}  // namespace

TEST_F(BootTest, PadEventsWaitForInitAndRumbleFollowsTheProgram) {
    int pad = XInputTest_AttachPad();
    ASSERT_NE(pad, 0);
    XInputTest_SetButton(pad, SDL_CONTROLLER_BUTTON_A, true);  // held before the first frame
    StartEngine();
    ZNI_Frame();
    EXPECT_EQ(zn_core.key_states[ZN_GAMEPAD(0, ZN_GAMEPAD_BUTTON_A)], 3u);
    EXPECT_EQ(zn_core.key_states[ZN_GAMEPAD(0, ZN_GAMEPAD_CONNECTED)], 1u);
    EXPECT_TRUE(TraceHas("Init"));
    EXPECT_FALSE(SawKeyEvent(ZN_EVENT_KEY_DOWN, 826));

    XInputTest_SetButton(pad, SDL_CONTROLLER_BUTTON_A, false);
    ZNI_Frame();
    EXPECT_TRUE(SawKeyEvent(ZN_EVENT_KEY_UP, 826));
    XInputTest_SetButton(pad, SDL_CONTROLLER_BUTTON_A, true);
    g_program.Update = RumbleInUpdate;
    ZNI_Frame();
    EXPECT_TRUE(SawKeyEvent(ZN_EVENT_KEY_DOWN, 826));
    ZNI_Frame();  // the value the program wrote goes out with the next input update
    EXPECT_EQ(XInputTest_Rumble(pad).low, 32767);
    XInputTest_Reset();
}

// ---- Raw mice through the window procedure ----

namespace {

constexpr uint64_t kMouseA = 21, kMouseB = 22;

bool RefreshInInit() {
    zn_core.engine->Extension("RawInput", "Refresh");
    return true;
}

class RawInputRun : public BootTest {
   protected:
    void SetUp() override {
        BootTest::SetUp();
        RawInputTest_Reset();
        RawInputTest_UseBackend(RawInputTestBackend::Injected);
        RawInputTest_SetDevices({{kMouseA, RIM_TYPEMOUSE}, {kMouseB, RIM_TYPEMOUSE}});
        ZNI_ClearRawInputState();
        g_program.parameters.multi_touch = 1;
        g_program.Init = RefreshInInit;
    }
    void TearDown() override {
        ZNI_ClearRawInputState();
        RawInputTest_Reset();
        BootTest::TearDown();
    }
    // Pumps and dispatches the window's messages as the main loop does.
    static int PumpMessages() {
        int raw = 0;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            raw += msg.message == WM_INPUT;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return raw;
    }
    std::vector<znEvent> RawEvents() const {
        std::vector<znEvent> out;
        for (const znEvent& e : g_events)
            if ((e.type == 2 || e.type == 5 || e.type == 6) && e.pointer.index > 0) out.push_back(e);
        return out;
    }
};

}  // namespace

TEST_F(RawInputRun, TwoMiceReachTheProgramAtOnceBesideTheOrdinaryMouse) {
    StartEngine();
    ZNI_Frame();  // Init refreshes: the gate opens
    ASSERT_EQ(zn_core.raw_input_gate, 1);
    g_events.clear();
    RawInputTest_Inject(kMouseA, 16, 0);
    RawInputTest_Inject(kMouseB, 0, 16, RI_MOUSE_LEFT_BUTTON_DOWN);
    MSG move = {};
    move.hwnd = zn_core.window;
    move.message = WM_MOUSEMOVE;
    move.lParam = 10 | (20 << 16);
    Win32Test_InjectMessage(move);
    EXPECT_EQ(PumpMessages(), 2);
    std::vector<znEvent> raw = RawEvents();
    ASSERT_EQ(raw.size(), 3u);  // before the frame: straight to the program
    EXPECT_EQ(raw[0].type, 2u);
    EXPECT_EQ(raw[0].pointer.index, 1);
    EXPECT_EQ(raw[0].pointer.x, 24);
    EXPECT_EQ(raw[1].pointer.index, 2);
    EXPECT_EQ(raw[1].pointer.y, 24);
    EXPECT_EQ(raw[2].type, 6u);
    EXPECT_EQ(raw[2].pointer.button, 510);
    EXPECT_TRUE(EventsOfType(2).size() == 2u);  // the ordinary move still waits in the queue
    ZNI_Frame();
    std::vector<znEvent> moves = EventsOfType(2);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves.back().pointer.index, 0);
    EXPECT_EQ(zn_core.key_states[504], 10u);
    EXPECT_EQ(zn_core.key_states[505], 20u);
}

TEST_F(RawInputRun, NoRawEventsWithoutTheFeatureARefreshOrTheFocus) {
    // Without the feature the records reach the default procedure, which releases them.
    g_program.parameters.multi_touch = 0;
    StartEngine();
    ZNI_Frame();
    RawInputTest_Inject(kMouseA, 16, 0, RI_MOUSE_LEFT_BUTTON_DOWN);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_TRUE(RawEvents().empty());
    bool at_default = false;
    for (const MSG& m : Win32Test_DefWindowProcMessages()) at_default |= m.message == WM_INPUT;
    EXPECT_TRUE(at_default);
    EXPECT_EQ(RawInputTest_PendingRecords(), 0u);

    // An unfocused window gets no records.
    g_program.parameters.multi_touch = 1;
    SDL_Event lost = {};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    lost.window.windowID = Win32Test_WindowId(zn_core.window);
    Win32Test_InjectEvent(lost);
    PumpMessages();
    RawInputTest_Inject(kMouseA, 16, 0, RI_MOUSE_LEFT_BUTTON_DOWN);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(RawEvents().empty());
}

TEST_F(RawInputRun, NoRecordsWithoutARefresh) {
    g_program.Init = nullptr;
    StartEngine();
    ZNI_Frame();
    RawInputTest_Inject(kMouseA, 16, 0, RI_MOUSE_LEFT_BUTTON_DOWN);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(RawEvents().empty());
}

// A refresh before the main loop (in the parameter check) is closed again when the loop starts.
TEST_F(RawInputRun, ARefreshBeforeTheLoopIsClosedByIt) {
    g_program.Init = nullptr;
    zn_core.renderer = &renderer;
    ZNI_RawInputExtension("Refresh");
    ASSERT_EQ(zn_core.raw_input_gate, 1);
    RawInputTest_Inject(kMouseA, 16, 0, RI_MOUSE_LEFT_BUTTON_DOWN);
    ZN_Quit();
    EXPECT_EQ(ZNI_MainLoop(nullptr), 0);
    EXPECT_EQ(zn_core.raw_input_gate, 0);
    EXPECT_TRUE(RawEvents().empty());
}
