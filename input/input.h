// Input module, the one header other modules include: key-state and analog tables, key names,
// and the input implementations. The input record znCoreState joins is reached here through
// zn_input.
#pragma once

#include <cstdint>

#include "input/input_imp.h"
#include "input/input_keynames.h"
#include "input/input_keys.h"
#include "zanth.h"

// ---- Input: one state word and one analog value per key code
struct znInputState {
    uint32_t key_states[ZN_KEY_TABLE_SIZE] = {};
    float analog_values[ZN_KEY_TABLE_SIZE] = {};
};

// The input group of zn_core (defined with it in core/core_state.cpp).
extern znInputState& zn_input;
