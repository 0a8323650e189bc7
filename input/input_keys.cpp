// Key-state and analog tables behind interface slots 51 to 54.
#include "input/input_keys.h"

#include "core/core.h"
#include "input/input.h"
#include "zanth.h"

namespace {

bool ValidCode(int code) {
    return code >= 0 && code < ZN_KEY_TABLE_SIZE;
}

}  // namespace

// Reading a key consumes its hit bit, so one press reads 3 once and 2 while held;
// pad codes keep their value.
uint32_t ZN_GetKey(int code) {
    if (!ValidCode(code)) return 0;
    uint32_t state = zn_input.key_states[code];
    if (code < ZN_GAMEPAD_FIRST) zn_input.key_states[code] = state & ~1u;
    return state;
}

void ZN_SetKey(int code, uint32_t state) {
    if (ValidCode(code)) zn_input.key_states[code] = state;
}

float ZN_GetAnalog(int code) {
    return ValidCode(code) ? zn_input.analog_values[code] : 0.0f;
}

void ZN_SetAnalog(int code, float value) {
    if (ValidCode(code)) zn_input.analog_values[code] = value;
}
