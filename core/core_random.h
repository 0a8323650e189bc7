// The engine's pseudo-random generator: 15-bit values (0..32767) from a fixed start each run,
// safe to call from any thread. Sound variations draw from it; nothing else in the engine
// keeps a generator of its own.
#pragma once

#include <cstdint>

constexpr int ZN_RANDOM_MAX = 32767;

// The next value, 0..ZN_RANDOM_MAX. Concurrent callers each get a distinct step of the
// sequence: none is lost or repeated.
int ZNI_Random();
