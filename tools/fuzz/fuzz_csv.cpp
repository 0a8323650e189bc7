// Fuzz target: CSV bytes through the CSV database load over a memory-backed file. Every node
// has one parameter per column.
#include <cstdint>
#include <cstdlib>

#include "fs/fs_data.h"
#include "tools/fuzz/fuzz_data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzfiles::Setup();
    (void)ready;
    if (size > (1u << 20)) return 0;
    fuzzfiles::Bytes().assign(reinterpret_cast<const char*>(data), size);

    znDatabase db;
    DataManager::LoadDatabase("res://fuzz.csv", &db);
    if (db.arrays.count != 1) abort();
    znDataArray* array = db.arrays.data[0];
    if (array->nodes.count > static_cast<int>(size)) abort();  // every node consumed at least one byte
    for (int i = 0; i < array->nodes.count; i++) {
        if (array->nodes.data[i]->params.count != array->nodes.data[0]->params.count) abort();
    }
    return 0;
}
