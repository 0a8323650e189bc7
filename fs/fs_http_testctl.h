// Test control of the HTTP client. Tests only; the engine never includes it.
#pragma once

#include <cstdint>

// The time-out of every wait, in milliseconds (30000 by default).
void HttpTestSetTimeout(int ms);

// The largest body accepted, in bytes (INT32_MAX - 2 by default, what a byte buffer holds).
void HttpTestSetBodyLimit(int64_t bytes);

// Both back to their defaults.
void HttpTestReset();
