// Pads in an engine run: the engine starts on the recording window backend and runs frames in
// this test's own process (CTest starts one process per test case), with virtual pads.
#include <SDL.h>

#include "boot_fixture.h"
#include "core/core_frame.h"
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
