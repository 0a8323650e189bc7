// File access through the engine table, for readers that run during start-up (configuration,
// DataManager): the same entries the program uses, with a missing table or slot answering
// "not found" instead of crashing.
#pragma once

#include "core/core.h"
#include "zanth.h"

inline znFileHandle* ZNI_EngineOpenFile(const char* name, const char* mode) {
    const znInterface* t = zn_shared.engine;
    return name ? ZNI_AskEngine(t, &znInterface::OpenFile, static_cast<znFileHandle*>(nullptr), name, mode)
                : nullptr;
}

inline void ZNI_EngineCloseFile(znFileHandle* handle) {
    const znInterface* t = zn_shared.engine;
    if (handle) ZNI_CallEngine(t, &znInterface::CloseFile, handle);
}

inline int ZNI_EngineReadFile(void* buffer, int size, znFileHandle* handle) {
    const znInterface* t = zn_shared.engine;
    return handle ? ZNI_AskEngine(t, &znInterface::ReadFile, 0, buffer, size, handle) : 0;
}

inline int ZNI_EngineWriteFile(const void* buffer, int size, znFileHandle* handle) {
    const znInterface* t = zn_shared.engine;
    return handle ? ZNI_AskEngine(t, &znInterface::WriteFile, 0, buffer, size, handle) : 0;
}

inline int ZNI_EngineTellFile(znFileHandle* handle) {
    const znInterface* t = zn_shared.engine;
    return handle ? ZNI_AskEngine(t, &znInterface::TellFile, 0, handle) : 0;
}

inline bool ZNI_EngineSeekFile(znFileHandle* handle, int offset, int origin) {
    const znInterface* t = zn_shared.engine;
    return handle ? ZNI_AskEngine(t, &znInterface::FSeek, false, handle, offset, origin) : false;
}
