// Test hooks of the font module (tests only; the engine never includes this).
#pragma once

// Empties the font pool (glyphs, pixels, atlases and their GPU data freed; high-water count 0)
// and clears the loading marks; after an exit, releases free and loads work again.
void ZNI_TestResetFonts();
