// The fuzz input as a byte source for the SKRV sample loaders.
#pragma once

#include <cstdint>
#include <cstring>

#include "sound/skrv_internal.h"

struct FuzzBytes {
    const uint8_t* data;
    size_t size, position;
};

inline int FuzzReadBytes(void* context, void* buffer, int bytes) {
    FuzzBytes* b = static_cast<FuzzBytes*>(context);
    size_t n = b->size - b->position < (size_t)bytes ? b->size - b->position : (size_t)bytes;
    std::memcpy(buffer, b->data + b->position, n);
    b->position += n;
    return (int)n;
}

inline skrv::Source FuzzSource(const char* name, FuzzBytes* bytes) {
    return skrv::Source{name, (int32_t)bytes->size, FuzzReadBytes, bytes};
}
