// Fuzz target: XML bytes through the reader alone (from memory) and through the whole XML
// database load (reader and the root/array/node state machine) over a memory-backed file.
#include <cstdint>
#include <cstdlib>

#include "fs/fs_data.h"
#include "fs/fs_xml.h"
#include "tools/fuzz/fuzz_data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzfiles::Setup();
    (void)ready;
    if (size > (1u << 20)) return 0;
    fuzzfiles::Bytes().assign(reinterpret_cast<const char*>(data), size);

    XMLReader reader;
    reader.token = static_cast<char*>(malloc(ZN_XML_TOKEN_SIZE));
    if (reader.OpenBytes("fuzz.xml", data, static_cast<int32_t>(size))) {
        for (int32_t before = -1; reader.valid && reader.position < reader.length;) {
            if (reader.position == before) abort();  // an element call that consumes nothing would spin
            before = reader.position;
            reader.NextElement();
        }
    }
    reader.Close();

    znDatabase db;
    DataManager::LoadDatabase("res://fuzz.xml", &db);
    for (int i = 0; i < db.arrays.count; i++) znDatabase::GetArray(&db, db.arrays.data[i]->id);
    return 0;
}
