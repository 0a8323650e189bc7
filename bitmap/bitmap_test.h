// Test hooks of the bitmap module (tests only; the engine never includes this).
#pragma once

// Empties the pool (every record with its name, pixels, frames and atlas freed; high-water
// count 0) and the upload, release and font queues, and sets the pixel-order flag back to the
// engine default. GPU textures are the renderer's: free them before, while it lives.
void ZNI_TestResetBitmaps();
