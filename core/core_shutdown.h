// Orderly shutdown after the main loop, and the video and sound changes a re-initialisation
// request applies between frames. Main thread only.
#pragma once

void CoreShutdown();

// Applies the pending re-initialisation, if any.
void ApplyReInit();
void ReinitVideo();
void RestartSoundImplementation();
