// Private to sys/xinput: what the test control needs of the pad slots.
#pragma once

#include <SDL.h>

#include "sys/xinput/xinput.h"

// Starts SDL's controller subsystem once; false when it cannot run.
bool XInput_Start();
// Brings SDL up to date and the slots in step with the attached controllers.
void XInput_Poll();
// The index holding this joystick instance, or -1.
int XInput_IndexOfInstance(SDL_JoystickID instance);
void XInput_SetPacketNumber(DWORD user_index, DWORD packet);
// Closes every slot and stops the subsystem.
void XInput_Stop();

// SDL controller button to XInput bit; guide, misc, paddles and touchpad have none.
struct XInputButtonBit {
    SDL_GameControllerButton button;
    WORD bit;
};
inline constexpr XInputButtonBit kXInputButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
    {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
    {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
    {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
    {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
};
