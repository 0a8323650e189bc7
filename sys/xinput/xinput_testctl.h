// Test control of the XInput stand-in (tests only): virtual pads on SDL's virtual joystick
// driver, raw SDL buttons and axes, whole XINPUT_GAMEPAD records, the rumble a pad received and
// a preset packet number.
#pragma once

#include "sys/xinput/xinput.h"

// A virtual pad: SDL sees a game controller with every button and axis. Answers its id (> 0),
// or 0 when SDL cannot attach it. Triggers start released.
int XInputTest_AttachPad();
void XInputTest_DetachPad(int pad);
// The index the stand-in gave the pad (after bringing itself up to date), or -1.
int XInputTest_PadIndex(int pad);
// Raw SDL controls: button is an SDL_GameControllerButton, axis an SDL_GameControllerAxis
// value as the joystick reports it (a virtual trigger maps -32768..32767 onto 0..32767).
void XInputTest_SetButton(int pad, int button, bool down);
void XInputTest_SetAxis(int pad, int axis, int value);
// Sets SDL's controls so that XInputGetState reports exactly this record, except that a y of
// -32768 reads -32767 (SDL's y cannot express +32768).
void XInputTest_SetGamepad(int pad, const XINPUT_GAMEPAD& gamepad);

struct XInputTestRumble {
    WORD low;  // last speeds the driver received
    WORD high;
    int calls;  // driver calls
};
XInputTestRumble XInputTest_Rumble(int pad);
// The packet number the index's pad reports next when nothing changes.
void XInputTest_SetPacketNumber(DWORD user_index, DWORD packet);
// Detaches every virtual pad and stops the stand-in; the next call starts it again.
void XInputTest_Reset();
