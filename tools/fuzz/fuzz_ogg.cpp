// Fuzz target: the first byte chooses the load flags (bit 0: stream); the rest is loaded as an
// Ogg Vorbis file by the SKRV sample loader, then read looping for about three seconds through a
// channel's reader, as the mixer would. Reads always end, never pass their buffer, and a
// rejected stream leaves an empty record. Most mutations have their pages' checksums redone, so
// they reach the decoder instead of the page sync.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/fixtures/sound_files.h"
#include "tools/fuzz/fuzz_check.h"
#include "tools/fuzz/fuzz_sound_source.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

// One mutation in eight keeps the checksums it broke, so damaged pages stay covered too.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, max_size);
    if (size > 1 && seed % 8 != 0) zntest::RepairOggChecksums(data + 1, size - 1);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 22)) return 0;
    uint32_t flags = data[0] & 1u;
    FuzzBytes bytes{data + 1, size - 1, 0};
    skrv::Source source = FuzzSource("fuzz.ogg", &bytes);
    skrvSample sample;
    std::memset(&sample, 0, sizeof(sample));
    if (!skrv::LoadOgg(&sample, source, flags)) {
        CHECK(sample.type == SKRV_SAMPLE_SILENT && sample.channels == 0 && !sample.data);
        return 0;
    }
    CHECK(sample.channels > 0 && sample.rate > 0 && sample.data_bytes >= 0);
    static skrvChannel channel;  // large decoder state; one at a time
    std::memset(&channel, 0, sizeof(channel));
    channel.handle = 1;
    channel.sample = &sample;
    channel.decoder_sample = &sample;
    channel.looping = 1;
    channel.channels = sample.channels;
    const int half = 44100;  // a stereo half of 0.25 s
    std::vector<uint8_t> buffer(half + 16, 0xAB);
    for (int pass = 0; pass < 12; ++pass) {
        int got = sample.type == SKRV_SAMPLE_STREAM ? skrv::ReadStream(&channel, buffer.data(), half)
                                                    : skrv::ReadPcm(&channel, buffer.data(), half);
        CHECK(got >= 0 && got <= half);
        for (int i = half; i < half + 16; ++i) CHECK(buffer[(size_t)i] == 0xAB);
    }
    if (channel.decoder_open) skrv::CloseDecoder(&channel);
    skrv::ClearSampleData(&sample);
    return 0;
}
