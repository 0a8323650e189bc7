// The engine's 15-bit generator: a linear congruential sequence whose state advances with one
// compare-and-swap, so any thread may draw without a lock.
#include "core/core_random.h"

#include <atomic>

#include "core/core_random_internal.h"

namespace {

// Each run starts here; CoreTest_SeedRandom(1) restarts the sequence from the same point.
constexpr uint32_t kDefaultSeed = 1;

std::atomic<uint32_t> random_state{kDefaultSeed};

// Wraps modulo 2^32 through uint32_t. From state 1 the next state is 2745024, whose bits 16 and up
// give the first draw, 41.
uint32_t Step(uint32_t state) {
    return state * 214013u + 2531011u;
}

}  // namespace

znRandomScript zn_random_script;

int ZNI_Random() {
    // The acquire load pairs with the release stores in Take and CoreTest_ScriptRandom, so the
    // lock is taken only while a script is active.
    if (zn_random_script.active.load(std::memory_order_acquire)) {
        int scripted = 0;
        if (zn_random_script.Take(&scripted)) return scripted;
    }
    uint32_t state = random_state.load(std::memory_order_relaxed);
    uint32_t next = Step(state);
    while (!random_state.compare_exchange_weak(state, next, std::memory_order_relaxed)) next = Step(state);
    return static_cast<int>((next >> 16) & ZN_RANDOM_MAX);
}

void ZNI_SeedRandom(uint32_t seed) {
    random_state.store(seed, std::memory_order_relaxed);
}

bool znRandomScript::Take(int* out) {
    std::lock_guard<std::mutex> hold(lock);
    // Another thread may have taken the last value after active was read as true, so an empty
    // script answers false here.
    if (next >= values.size()) {
        active.store(false, std::memory_order_release);
        return false;
    }
    *out = values[next++];
    // Turns the flag off as soon as the last value is taken, so later draws skip the lock.
    if (next >= values.size()) active.store(false, std::memory_order_release);
    return true;
}
