// Input module, the one header other modules include: key-state and analog tables, key names, the
// input implementations and raw input from several mice. The input record znCoreState joins is
// reached here through zn_input.
#pragma once

#include <cstdint>

#include "input/input_imp.h"
#include "input/input_keynames.h"
#include "input/input_keys.h"
#include "sys/rawinput/rawinput.h"
#include "zanth.h"

// ---- Input: one state word and one analog value per key code
struct znInputState {
    uint32_t key_states[ZN_KEY_TABLE_SIZE] = {};
    float analog_values[ZN_KEY_TABLE_SIZE] = {};
};

// The input group of zn_core (defined with it in core/core_state.cpp).
extern znInputState& zn_input;
// The input group of a whole engine record, as implementations handed one reach it; null for
// null (core/core_state.cpp).
znInputState* ZNI_InputGroups(znCoreState* state);

// ---- Raw input from several mice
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
