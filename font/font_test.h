// Test hooks of the font module (tests only; the engine never includes this).
#pragma once

// Empties the font pool (glyphs, pixels, atlases and their GPU data freed; high-water count 0)
// and clears the loading marks; releases free again after an exit kept what they owned.
void ZNI_TestResetFonts();
