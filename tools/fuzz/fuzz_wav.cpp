// Fuzz target: each input is read as a WAV file by the SKRV sample loader. A loaded sample never
// holds more than the file had after its header, in whole frames, at a rate above 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/skrv_internal.h"

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size, position;
};

int ReadBytes(void* context, void* buffer, int bytes) {
    Bytes* b = static_cast<Bytes*>(context);
    size_t n = b->size - b->position < (size_t)bytes ? b->size - b->position : (size_t)bytes;
    std::memcpy(buffer, b->data + b->position, n);
    b->position += n;
    return (int)n;
}

}  // namespace

#define CHECK(condition)                                                           \
    do {                                                                           \
        if (!(condition)) {                                                        \
            fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__); \
            abort();                                                               \
        }                                                                          \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    Bytes bytes{data, size, 0};
    skrv::Source source{"fuzz.wav", (int32_t)size, ReadBytes, &bytes};
    skrvSample sample;
    std::memset(&sample, 0, sizeof(sample));
    if (skrv::LoadWav(&sample, source)) {
        CHECK(sample.type == SKRV_SAMPLE_PCM);
        CHECK(sample.channels > 0 && sample.rate > 0);
        CHECK(sample.data_bytes >= 0 && (size_t)sample.data_bytes + 44 <= (size < 44 ? 44 : size));
        CHECK(sample.data_bytes % (2 * sample.channels) == 0);
        if (sample.data_bytes > 0) CHECK(std::memcmp(sample.data, data + 44, (size_t)sample.data_bytes) == 0);
    } else {
        CHECK(sample.type == SKRV_SAMPLE_SILENT && sample.channels == 0 && !sample.data);
    }
    skrv::ClearSampleData(&sample);
    return 0;
}
