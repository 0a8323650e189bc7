// Test control of the developer simulations (tests only; the engine never includes this).
#pragma once

#include <vector>

// How a simulation thread's wait behaves.
enum class PlatformWaitMode {
    REAL,     // the engine's sliced wait
    INSTANT,  // recorded, then returns at once
    HOLD      // recorded, then held until PlatformTest_ReleaseWaits (or quit)
};
void PlatformTest_SetWaitMode(PlatformWaitMode mode);
// Ends every held wait, and the ones that start later, until the next SetWaitMode.
void PlatformTest_ReleaseWaits();
// Durations asked for so far (ms), in the order the waits began.
std::vector<int> PlatformTest_Waits();
// Waits (bounded, 10 s) until n waits have begun; false on the bound.
bool PlatformTest_WaitForWaits(int n);
// Waits (bounded, 10 s) until no simulation thread runs; false on the bound.
bool PlatformTest_WaitForThreads();
int PlatformTest_ThreadCount();

// Run-time overrides of the settings; null restores the built-in value. The text must outlive
// its use.
void PlatformTest_SetAnalyticsEndpoint(const char* url);
void PlatformTest_SetSocialHosts(const char* graph_host, const char* image_host);

// Ends the simulation threads (through the quit flag, cleared again), then clears the
// simulation state and busy marks, drops the current ad, restores the settings and real waits.
void PlatformTest_Reset();
