// Key-state and analog tables behind interface slots 51 to 54.
#include "input/input_keys.h"

#include "core/core.h"
#include "input/input.h"
#include "zanth.h"

namespace {

bool ValidCode(int code) {
    return code >= 0 && code < ZN_KEY_TABLE_SIZE;
}

// Words that hold a value rather than a press: the mouse position and wheel, and each raw
// mouse's motion and pointer. Clearing their bit 0 would change the number.
bool IsValueCode(int code) {
    if (code >= ZN_MOUSE_X && code <= ZN_MOUSE_WHEEL) return true;
    const int offset = code - ZN_RAW_MOUSE_FIRST;
    if (offset < 0 || offset >= ZN_RAW_MOUSE_STRIDE * ZN_RAW_MOUSE_COUNT) return false;
    const int control = offset % ZN_RAW_MOUSE_STRIDE;
    return control == ZN_RAW_MOUSE_MOTION_X || control == ZN_RAW_MOUSE_MOTION_Y ||
           control == ZN_RAW_MOUSE_POINTER_X || control == ZN_RAW_MOUSE_POINTER_Y;
}

}  // namespace

// Reading a key consumes its hit bit, so one press reads 3 once and 2 while held;
// pad codes and value words keep what they hold.
uint32_t ZN_GetKey(int code) {
    if (!ValidCode(code)) return 0;
    uint32_t state = zn_input.key_states[code];
    if (code < ZN_GAMEPAD_FIRST && !IsValueCode(code)) zn_input.key_states[code] = state & ~1u;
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
