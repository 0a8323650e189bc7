// Key-state and analog tables: one 32-bit state word and one float per key code, kept in the
// engine state (zn_input.key_states, zn_input.analog_values). Main thread only.
#pragma once

#include <cstdint>

// Interface slots 51 to 54.
uint32_t ZN_GetKey(int code);
void ZN_SetKey(int code, uint32_t state);
float ZN_GetAnalog(int code);
void ZN_SetAnalog(int code, float value);
