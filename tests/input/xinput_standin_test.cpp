// The XInput stand-in over SDL virtual pads, without the engine.
#include <SDL.h>
#include <gtest/gtest.h>

#include "sys/win32/win32_window.h"
#include "sys/xinput/xinput_testctl.h"

namespace {

// No engine setup is needed here; TearDown resets the virtual pads and test controls after each
// case.
class XInputStandIn : public ::testing::Test {
   protected:
    void TearDown() override { XInputTest_Reset(); }

    // Meant only for slots expected to hold a pad: it fails the case unless XInputGetState
    // succeeds, and returns whatever the call left in a zero-initialised state.
    static XINPUT_STATE Read(DWORD index) {
        XINPUT_STATE state = {};
        EXPECT_EQ(XInputGetState(index, &state), ERROR_SUCCESS);
        return state;
    }
};

TEST_F(XInputStandIn, AnswersWithoutPadsAndForBadArguments) {
    XINPUT_STATE state = {};
    XINPUT_VIBRATION vibration = {};
    // Slots 0 to 3 exist but are empty here, so both calls report no device.
    for (DWORD i = 0; i < 4; ++i) {
        EXPECT_EQ(XInputGetState(i, &state), ERROR_DEVICE_NOT_CONNECTED);
        EXPECT_EQ(XInputSetState(i, &vibration), ERROR_DEVICE_NOT_CONNECTED);
    }
    // Index 4 and null pointers are reported as bad arguments rather than as no device, even with
    // no pad attached.
    EXPECT_EQ(XInputGetState(4, &state), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputGetState(0, nullptr), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputSetState(4, &vibration), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputSetState(0, nullptr), ERROR_BAD_ARGUMENTS);
}

TEST_F(XInputStandIn, PacketNumberGrowsOnlyOnChangeAndSkipsZero) {
    int pad = XInputTest_AttachPad();
    ASSERT_NE(pad, 0);
    // The first read of a new pad already has a nonzero packet number, and reading again without a
    // change keeps it.
    XINPUT_STATE first = Read(0);
    EXPECT_GE(first.dwPacketNumber, 1u);
    EXPECT_EQ(Read(0).dwPacketNumber, first.dwPacketNumber);
    XInputTest_SetButton(pad, SDL_CONTROLLER_BUTTON_A, true);
    XINPUT_STATE pressed = Read(0);
    EXPECT_EQ(pressed.dwPacketNumber, first.dwPacketNumber + 1);
    EXPECT_EQ(pressed.Gamepad.wButtons, XINPUT_GAMEPAD_A);

    // Forcing slot 0's counter to 0xFFFFFFFF makes the next change wrap it; the expected 1 shows
    // the wrap skips 0.
    XInputTest_SetPacketNumber(0, 0xFFFFFFFFu);
    XInputTest_SetButton(pad, SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(Read(0).dwPacketNumber, 1u);
}

TEST_F(XInputStandIn, ConvertsSdlControls) {
    int pad = XInputTest_AttachPad();
    ASSERT_NE(pad, 0);
    const struct {
        int button;
        WORD bit;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},
        {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_A, 0x1000},
        {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},
        {SDL_CONTROLLER_BUTTON_Y, 0x8000},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},
        {SDL_CONTROLLER_BUTTON_MISC1, 0},
        {SDL_CONTROLLER_BUTTON_PADDLE1, 0},
        {SDL_CONTROLLER_BUTTON_TOUCHPAD, 0},
    };
    // Each button is pressed alone and released before the next, so the whole button word must
    // equal its single bit; GUIDE, MISC1, PADDLE1 and TOUCHPAD have no XInput bit and leave it 0.
    for (const auto& b : buttons) {
        XInputTest_SetButton(pad, b.button, true);
        EXPECT_EQ(Read(0).Gamepad.wButtons, b.bit) << "SDL button " << b.button;
        XInputTest_SetButton(pad, b.button, false);
    }

    const struct {
        int axis;
        int raw;
        SHORT XINPUT_GAMEPAD::*stick;
        int expected;
    } sticks[] = {
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, &XINPUT_GAMEPAD::sThumbLY, 32767},  // up
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, &XINPUT_GAMEPAD::sThumbLY, -32767},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, &XINPUT_GAMEPAD::sThumbLX, -32768},
        {SDL_CONTROLLER_AXIS_RIGHTX, 1234, &XINPUT_GAMEPAD::sThumbRX, 1234},
        {SDL_CONTROLLER_AXIS_RIGHTY, 100, &XINPUT_GAMEPAD::sThumbRY, -100},
    };
    // The axis goes back to 0 after each row so only one stick is nonzero per read. X axes pass
    // through unchanged while Y axes change sign: SDL -32768 becomes 32767, as +32768 does not fit
    // a SHORT, and 32767 becomes -32767.
    for (const auto& s : sticks) {
        XInputTest_SetAxis(pad, s.axis, s.raw);
        EXPECT_EQ(Read(0).Gamepad.*s.stick, s.expected) << "SDL axis " << s.axis << " at " << s.raw;
        XInputTest_SetAxis(pad, s.axis, 0);
    }

    // A virtual trigger axis spans -32768..32767, which SDL maps onto 0..32767.
    XInputTest_SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    // The two extremes check the ends of the mapping: -32768 on the left trigger reads 0 and 32767
    // on the right reads 255.
    XInputTest_SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    XINPUT_STATE triggers = Read(0);
    EXPECT_EQ(triggers.Gamepad.bLeftTrigger, 0);
    EXPECT_EQ(triggers.Gamepad.bRightTrigger, 255);

    XINPUT_GAMEPAD exact = {XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_DPAD_LEFT, 51, 52, -16384, 6553, 32767, -32768};
    // SetGamepad goes the other way, from XInput values to SDL controls; reading back shows which
    // values survive both conversions.
    XInputTest_SetGamepad(pad, exact);
    XINPUT_GAMEPAD got = Read(0).Gamepad;
    EXPECT_EQ(got.wButtons, exact.wButtons);
    EXPECT_EQ(got.bLeftTrigger, 51);
    EXPECT_EQ(got.bRightTrigger, 52);
    EXPECT_EQ(got.sThumbLX, -16384);
    EXPECT_EQ(got.sThumbLY, 6553);
    EXPECT_EQ(got.sThumbRX, 32767);
    EXPECT_EQ(got.sThumbRY, -32767);  // -32768 cannot be expressed through SDL's y
    // Every one of the 256 trigger values must survive the round trip; ASSERT stops at the first
    // that does not instead of reporting up to 256 failures.
    for (int b = 0; b <= 255; ++b) {
        XINPUT_GAMEPAD g = {};
        g.bLeftTrigger = (BYTE)b;
        XInputTest_SetGamepad(pad, g);
        ASSERT_EQ(Read(0).Gamepad.bLeftTrigger, b);
    }
}

TEST_F(XInputStandIn, SlotsStayWhileAttachedAndAWaitingPadTakesTheFirstFreed) {
    int p[5];
    // Five pads compete for four slots: the first four take slots 0 to 3 in attach order and the
    // fifth waits with index -1.
    for (int& pad : p) {
        pad = XInputTest_AttachPad();
        ASSERT_NE(pad, 0);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(XInputTest_PadIndex(p[i]), i);
    EXPECT_EQ(XInputTest_PadIndex(p[4]), -1);

    // Freeing slot 1 hands it at once to the waiting pad, so slot 1 still answers, and pad 0 keeps
    // slot 0.
    XInputTest_DetachPad(p[1]);
    XINPUT_STATE state = {};
    EXPECT_EQ(XInputTest_PadIndex(p[4]), 1);
    EXPECT_EQ(XInputTest_PadIndex(p[0]), 0);
    EXPECT_EQ(XInputGetState(1, &state), ERROR_SUCCESS);

    XInputTest_DetachPad(p[4]);
    EXPECT_EQ(XInputGetState(1, &state), ERROR_DEVICE_NOT_CONNECTED);
    // With no pad waiting, slot 1 stays empty until the next attach, which takes it as the first
    // free slot.
    int later = XInputTest_AttachPad();
    EXPECT_EQ(XInputGetState(1, &state), ERROR_SUCCESS);
    EXPECT_EQ(XInputTest_PadIndex(later), 1);
}

TEST_F(XInputStandIn, RumbleReachesTheDriverOnlyWhenItChanges) {
    int pad = XInputTest_AttachPad();
    ASSERT_NE(pad, 0);
    // calls counts how often rumble was passed to the driver; sending the same speeds twice must
    // leave it at 1, and only the change to off raises it to 2.
    XINPUT_VIBRATION on = {32767, 0};
    EXPECT_EQ(XInputSetState(0, &on), ERROR_SUCCESS);
    XInputTestRumble r = XInputTest_Rumble(pad);
    EXPECT_EQ(r.low, 32767);
    EXPECT_EQ(r.high, 0);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(XInputSetState(0, &on), ERROR_SUCCESS);
    EXPECT_EQ(XInputTest_Rumble(pad).calls, 1);  // held, not sent again

    XINPUT_VIBRATION off = {0, 0};
    EXPECT_EQ(XInputSetState(0, &off), ERROR_SUCCESS);
    r = XInputTest_Rumble(pad);
    EXPECT_EQ(r.low, 0);
    EXPECT_EQ(r.calls, 2);

    // Slot 2 is empty, so the call fails and reaches no driver.
    EXPECT_EQ(XInputSetState(2, &on), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(XInputTest_Rumble(pad).calls, 2);

    EXPECT_EQ(XInputSetState(0, &on), ERROR_SUCCESS);
    // After the pad goes, its slot answers no device even though it was rumbling.
    XInputTest_DetachPad(pad);  // while rumbling
    EXPECT_EQ(XInputSetState(0, &on), ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(XInputStandIn, PadEventsNeverReachTheWindowQueue) {
    int pad = XInputTest_AttachPad();
    ASSERT_NE(pad, 0);
    XINPUT_STATE state = {};
    // The three reads cover a new pad, a changed button and axis, and a removed pad, each a point
    // where SDL pad events could arise.
    XInputGetState(0, &state);
    XInputTest_SetButton(pad, SDL_CONTROLLER_BUTTON_A, true);
    XInputTest_SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 20000);
    XInputGetState(0, &state);
    XInputTest_DetachPad(pad);
    XInputGetState(0, &state);
    MSG msg = {};
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    SDL_Event event;
    // Any event left in SDL's queue must lie outside the joystick and game-controller range,
    // SDL_JOYAXISMOTION up to but not including SDL_FINGERDOWN.
    while (SDL_PollEvent(&event)) {
        EXPECT_FALSE(event.type >= SDL_JOYAXISMOTION && event.type < SDL_FINGERDOWN) << event.type;
    }
}

}  // namespace
