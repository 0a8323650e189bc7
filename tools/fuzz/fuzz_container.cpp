// Fuzz target: scrambled container unwrapping. An input that unwraps must wrap back, through the
// fixture writer, to exactly the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/fs_container.h"
#include "tests/fixtures/container_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int length = -1;
    char* payload = UnscrambleContainer(data, (int64_t)size, &length);
    if (!payload) {
        if (length != 0) abort();
        return 0;
    }
    if (payload[length] != '\0') abort();
    std::vector<uint8_t> again = zntest::WriteContainer(std::string(payload, (size_t)length));
    if (again.size() != size || memcmp(again.data(), data, size) != 0) abort();
    free(payload);
    return 0;
}
