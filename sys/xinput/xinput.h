// XInput gamepads, in our own declarations: up to four pads read as XINPUT_STATE records and
// driven with two motor speeds. Backed by SDL2 game controllers (xinput.cpp); with no pad, or
// when SDL's controller subsystem cannot start, every index answers not connected.
// Main thread only.
#pragma once

#include "sys/win32/win32_types.h"

typedef int16_t SHORT;

constexpr DWORD XUSER_MAX_COUNT = 4;

// Answers of XInputGetState and XInputSetState.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

// XINPUT_GAMEPAD::wButtons
constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

// Sticks: x positive right, y positive up. Triggers 0..255.
struct XINPUT_GAMEPAD {
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    SHORT sThumbLX;
    SHORT sThumbLY;
    SHORT sThumbRX;
    SHORT sThumbRY;
};

// dwPacketNumber grows whenever a reported field changes; a connected pad never reports 0.
struct XINPUT_STATE {
    DWORD dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};

// Motor speeds 0..65535; the left motor is the low-frequency one.
struct XINPUT_VIBRATION {
    WORD wLeftMotorSpeed;
    WORD wRightMotorSpeed;
};

// The records hold no pointers: the same bytes on 32-bit and 64-bit builds.
static_assert(sizeof(XINPUT_GAMEPAD) == 12, "XINPUT_GAMEPAD layout");
static_assert(sizeof(XINPUT_STATE) == 16, "XINPUT_STATE layout");
static_assert(sizeof(XINPUT_VIBRATION) == 4, "XINPUT_VIBRATION layout");

// ERROR_SUCCESS with the pad's state; ERROR_DEVICE_NOT_CONNECTED for a free index;
// ERROR_BAD_ARGUMENTS for an index above 3 or a null record.
DWORD XInputGetState(DWORD user_index, XINPUT_STATE* state);
// Keeps both speeds and holds the motors for a second; calling again every frame keeps them
// running. Same answers as XInputGetState. A pad without motors still answers ERROR_SUCCESS.
DWORD XInputSetState(DWORD user_index, XINPUT_VIBRATION* vibration);
