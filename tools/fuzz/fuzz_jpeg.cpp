// Fuzz target: JPEG bytes through the image loader's decode entry (tools/fuzz/fuzz_image.h).
#include "tools/fuzz/fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzimage::Run(data, size, ZN_IMAGE_JPEG);
}
