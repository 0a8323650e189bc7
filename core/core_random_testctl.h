// Test control of the engine's pseudo-random generator (tests only).
#pragma once

#include <cstdint>
#include <vector>

// Restarts the sequence from seed (1 is the start of every run) and drops any script.
void CoreTest_SeedRandom(uint32_t seed);
// The next draws answer these values in order, then the sequence resumes where it was.
void CoreTest_ScriptRandom(const std::vector<int>& values);
