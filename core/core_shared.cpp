// Answers over the shared engine state that every module asks: features and the quit flag.
#include "core/core_shared.h"

#include <atomic>

#include "core/core_string.h"

bool ZNI_HasFeature(const char* name) {
    return ListContainsWord(zn_shared.features, name) || ListContainsWord(zn_shared.variant_features, name);
}

bool ZNI_IsQuitting() {
    return std::atomic_ref<uint8_t>(zn_shared.quit).load() != 0;
}

void ZNI_SetQuitFlag() {
    std::atomic_ref<uint8_t>(zn_shared.quit).store(1);
}
