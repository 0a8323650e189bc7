// Memory-backed files for the data fuzz targets: the engine table's file entries serve the
// input bytes under any name. Popups stay filtered (no developer mode), so every input runs
// through the readers without showing anything.
#pragma once

#include <string>

#include "core/core_state.h"
#include "core/core_thread.h"
#include "tests/fixtures/memory_files.h"
#include "zanth.h"

namespace fuzzfiles {

inline std::string& Bytes() {
    static std::string bytes;
    return bytes;
}

inline znFileHandle* Open(const char* name, const char*) {
    return zntest::MemoryHandle(name, Bytes(), static_cast<int>(Bytes().size()));
}

// Once per process: the engine state and a table with the file entries above.
inline bool Setup() {
    static znInterface table;
    ZNI_CreateThreadRecordLock();
    ZNI_ResetCoreState();
    zntest::UseMemoryFiles(table, Open);
    zn_core.engine = &table;
    ZNI_RecordMainThread();
    ZNI_CreateCoreLocks();
    return true;
}

}  // namespace fuzzfiles
