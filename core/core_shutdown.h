// Orderly shutdown after the main loop, and the video and sound changes a re-initialisation
// request applies between frames. Main thread only.
#pragma once

void CoreShutdown();

// The process's end, with main's exit code. While a thread may still call the engine, or
// shutdown kept the engine's state for one, the static destructors and exit handlers would
// free that state under it: the standard streams are flushed and the process ends at once.
// Otherwise answers code, for main to return.
int ZNI_FinishProcess(int code);

// Applies the pending re-initialisation, if any.
void ApplyReInit();
void ReinitVideo();
void RestartSoundImplementation();
