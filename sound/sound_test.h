// Test hooks of the sound module (tests only; the engine never includes this).
#pragma once

#include "sound/skrv_driver.h"

// Stops the SKRV driver (mixer thread joined, samples, buffers, device and module released),
// empties the sound pool (high-water count 0), the voice table and the music state, and
// restarts the engine's random sequence. Sample handles of another implementation are
// dropped, not freed: stop that implementation first.
void SoundTest_Reset();

// The SKRV implementation drives this table instead of the driver's own (null: the driver).
void SoundTest_UseDriver(const skrvDriver* driver);
