// Test hooks of the sound module (tests only; the engine never includes this).
#pragma once

// Empties the sound pool (high-water count 0), the voice table and the music state, and
// restarts the engine's random sequence. Sample handles are dropped, not freed: stop the
// implementation that owns them first.
void SoundTest_Reset();
