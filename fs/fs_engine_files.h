// File access through the engine table, for readers that run during start-up (configuration,
// DataManager): the same entries the program uses, with a missing table or slot answering
// "not found" instead of crashing.
#pragma once

#include "core/core.h"
#include "zanth.h"

inline znFileHandle* ZNI_EngineOpenFile(const char* name, const char* mode) {
    const znInterface* t = zn_shared.engine;
    return t && t->OpenFile && name ? t->OpenFile(name, mode) : nullptr;
}

inline void ZNI_EngineCloseFile(znFileHandle* handle) {
    const znInterface* t = zn_shared.engine;
    if (t && t->CloseFile && handle) t->CloseFile(handle);
}

inline int ZNI_EngineReadFile(void* buffer, int size, znFileHandle* handle) {
    const znInterface* t = zn_shared.engine;
    return t && t->ReadFile && handle ? t->ReadFile(buffer, size, handle) : 0;
}

inline int ZNI_EngineTellFile(znFileHandle* handle) {
    const znInterface* t = zn_shared.engine;
    return t && t->TellFile && handle ? t->TellFile(handle) : 0;
}

inline bool ZNI_EngineSeekFile(znFileHandle* handle, int offset, int origin) {
    const znInterface* t = zn_shared.engine;
    return t && t->FSeek && handle ? t->FSeek(handle, offset, origin) : false;
}
