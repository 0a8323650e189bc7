// Calls through an engine table (the engine's own, or one a test hands in) for code that may run
// before the table is filled: a missing table or slot does nothing and answers the fallback, so
// no caller tests a slot itself.
#pragma once

#include <utility>

#include "zanth.h"

// table->slot(args...) when both exist.
template <typename Slot, typename... Args>
void ZNI_CallEngine(const znInterface* table, Slot znInterface::*slot, Args&&... args) {
    if (table && table->*slot) (table->*slot)(std::forward<Args>(args)...);
}

// table->slot(args...) when both exist, otherwise fallback.
template <typename R, typename Slot, typename... Args>
R ZNI_AskEngine(const znInterface* table, Slot znInterface::*slot, R fallback, Args&&... args) {
    return table && table->*slot ? static_cast<R>((table->*slot)(std::forward<Args>(args)...)) : fallback;
}

// table->slot(args...) when both exist, otherwise own(args...): the engine's own entry for the
// slot, so a program's replacement of a slot is honoured and a missing table still works.
template <typename Slot, typename Own, typename... Args>
decltype(auto) ZNI_CallEngineOr(const znInterface* table, Slot znInterface::*slot, Own own, Args&&... args) {
    if (table && table->*slot) return (table->*slot)(std::forward<Args>(args)...);
    return own(std::forward<Args>(args)...);
}
