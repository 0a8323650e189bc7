// The input module's calls for the engine core: raw input from several mice.
#pragma once

#include "sys/rawinput/rawinput.h"

// Frees the read buffer and zeroes the raw-input state (devices, looked-up calls); closes the
// raw-input gate.
void ZNI_ClearRawInputState();
// Looks up the raw-input calls in "user32.dll", lists the mice (among the first 10 devices) and
// registers for mouse records; a success opens the gate. Once registered it answers true at
// once until the next clear.
bool ZNI_RefreshRawInputDevices();
// One WM_INPUT record: 1 when handled or not from a mouse, 0 when it cannot be read, is
// malformed or comes from an unknown device.
int ZNI_HandleRawInput(HRAWINPUT input);
// The "RawInput" extension: "Refresh" clears and refreshes; any other argument does nothing.
// Answers null.
const char* ZNI_RawInputExtension(const char* argument);
