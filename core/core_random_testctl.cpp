// Test control of the engine's pseudo-random generator.
#include "core/core_random_testctl.h"

#include "core/core_random_internal.h"

void CoreTest_SeedRandom(uint32_t seed) {
    // Clears the script and its flag first, so the next draw comes from the new seed.
    CoreTest_ScriptRandom({});
    ZNI_SeedRandom(seed);
}

void CoreTest_ScriptRandom(const std::vector<int>& values) {
    std::lock_guard<std::mutex> hold(zn_random_script.lock);
    zn_random_script.values = values;
    zn_random_script.next = 0;
    // An empty list leaves active false, so draws go straight to the sequence.
    zn_random_script.active.store(!values.empty(), std::memory_order_release);
}
