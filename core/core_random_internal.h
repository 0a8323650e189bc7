// The generator's state shared with its test control (core_random_testctl.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Values handed out before the sequence resumes; empty in every normal run.
struct znRandomScript {
    std::mutex lock;
    std::vector<int> values;
    size_t next = 0;
    std::atomic<bool> active{false};

    bool Take(int* out);  // the next scripted value; false once they are used up
};

extern znRandomScript zn_random_script;

void ZNI_SeedRandom(uint32_t seed);
