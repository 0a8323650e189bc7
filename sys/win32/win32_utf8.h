// UTF-8 decoding for the window's text input; the engine's text helpers (core/core_string.h)
// use the same decoder.
#pragma once

#include <cstdint>

// Code point at byte index *pos, advancing *pos. Takes at most the lead byte's count of
// continuation bytes; a short sequence gives 0 with *pos behind the bytes taken.
uint32_t DecodeUtf8Char(const char* text, int* pos);
