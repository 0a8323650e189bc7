// Scrambled container: a data file wrapped so that its text does not read as it stands.
// Layout (little-endian): the 13-character key and a zero byte (the magic), payload_length (u32),
// checksum (u32), then payload_length scrambled bytes; nothing may follow. Reading only.
#pragma once

#include <cstdint>

#define ZN_CONTAINER_HEADER_SIZE 22

// True when size ≥ 22 and the data begins with the magic.
bool IsScrambledContainer(const void* data, int64_t size);

// The unscrambled payload with a zero byte behind it (freed with free()), or null when the data
// is not a whole, intact container. out_length (optional) gets 0 first, the payload length on
// success. An empty payload is a one-byte buffer holding the zero.
char* UnscrambleContainer(const void* data, int64_t size, int* out_length);

// Unscrambles length bytes into out and returns the checksum of the scrambled bytes: each byte
// taken as signed, times its index, summed with 32-bit wrap-around. length < 1 returns 0.
uint32_t ScramblePass(const uint8_t* scrambled, uint8_t* out, int length);
