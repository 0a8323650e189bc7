// Scrambled container unwrapping. The key comes from fs/container_key.h only.
#include "fs/fs_container.h"

#include <cstdlib>
#include <cstring>

#include "fs/container_key.h"

static const int kKeyLength = 13;

// Assembles the value little-endian whatever the host's byte order: bytes 01 02 00 00 give 0x0201,
// that is 513.
static uint32_t ReadU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

bool IsScrambledContainer(const void* data, int64_t size) {
    if (!data || size < ZN_CONTAINER_HEADER_SIZE) return false;
    // Compares kKeyLength + 1 = 14 bytes, so the zero that ends the key literal is part of the
    // magic.
    return memcmp(data, ZN_CONTAINER_KEY, kKeyLength + 1) == 0;
}

uint32_t ScramblePass(const uint8_t* scrambled, uint8_t* out, int length) {
    const uint8_t* key = (const uint8_t*)ZN_CONTAINER_KEY;
    uint32_t checksum = 0;
    for (int i = 0; i < length; i++) {
        // The output byte is the key byte, the scrambled byte and the index added and cut to 8
        // bits, with the key repeating every 13 bytes; the checksum below reads the scrambled
        // input, not this output.
        out[i] = (uint8_t)(key[i % kKeyLength] + scrambled[i] + (uint32_t)i);
        checksum += (uint32_t)(int32_t)(int8_t)scrambled[i] * (uint32_t)i;
    }
    return checksum;
}

char* UnscrambleContainer(const void* data, int64_t size, int* out_length) {
    if (out_length) *out_length = 0;
    if (!IsScrambledContainer(data, size)) return nullptr;
    const uint8_t* bytes = (const uint8_t*)data;
    uint32_t payload_length = ReadU32(bytes + 14);
    uint32_t stored_checksum = ReadU32(bytes + 18);
    // The payload must fill the data exactly: a size of 30 passes only with payload_length 8. The
    // INT32_MAX - 1 limit keeps the +1 allocation and the int casts of the length in range.
    if ((int64_t)payload_length + ZN_CONTAINER_HEADER_SIZE != size || payload_length > INT32_MAX - 1)
        return nullptr;
    // One byte more than the payload: readers treat the result as zero-terminated text.
    uint8_t* payload = (uint8_t*)malloc((size_t)payload_length + 1);
    if (!payload) return nullptr;
    uint32_t checksum = ScramblePass(bytes + ZN_CONTAINER_HEADER_SIZE, payload, (int)payload_length);
    // A mismatch frees the buffer, so a damaged container leaves nothing allocated and out_length
    // stays 0.
    if (checksum != stored_checksum) {
        free(payload);
        return nullptr;
    }
    payload[payload_length] = 0;
    if (out_length) *out_length = (int)payload_length;
    return (char*)payload;
}
