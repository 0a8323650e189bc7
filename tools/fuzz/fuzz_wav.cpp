// Fuzz target: each input is read as a WAV file by the SKRV sample loader. A loaded sample never
// holds more than the file had after its header, in whole frames, at a rate above 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/fuzz/fuzz_check.h"
#include "tools/fuzz/fuzz_sound_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    FuzzBytes bytes{data, size, 0};
    skrv::Source source = FuzzSource("fuzz.wav", &bytes);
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
