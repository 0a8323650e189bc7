// Test controls of fs/ (tests only; the engine never includes this).
#pragma once

#include <cstdint>

// ---- HTTP client -----------------------------------------------------------------------
// The time-out of every wait, in milliseconds (30000 by default).
void HttpTest_SetTimeout(int ms);
// The largest body accepted, in bytes (INT32_MAX - 2 by default, what a byte buffer holds).
void HttpTest_SetBodyLimit(int64_t bytes);
// Both back to their defaults.
void HttpTest_Reset();

// ---- DataManager -----------------------------------------------------------------------
// Forgets every cached database.
void FsTest_DataManagerReset();
// Databases loaded since the last reset.
int FsTest_DataManagerLoads();
