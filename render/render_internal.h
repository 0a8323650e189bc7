// Private to render/: the full shader record and the renderer's log helper. Other modules
// never include this.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "zanth.h"

// A shader record of the shader table; opaque to programs.
constexpr int ZN_SHADER_PARAMETERS = 17;
struct znShader {
    char* name;  // owned; null marks a free record
    uint16_t ref_count;
    uint16_t kind;                           // 1: "!DOT3_DIRECTIONAL", else 0
    uint8_t applied;                         // cleared when a parameter changes
    float parameters[ZN_SHADER_PARAMETERS];  // kind 1: light direction in 0..2
};

// Power-of-two rounding: a power of two or 0 stays, anything else goes up.
int32_t ZNR_NextPow2(int32_t value);
