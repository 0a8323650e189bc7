// The main loop and the frame that drives the program, renderer, sound and input at the
// paced rate. Main thread only, except LockMainLoop, UnlockMainLoop and Quit.
#pragma once

#include "sys/win32/win32_types.h"

// Engine start, the message loop with one frame a turn until the quit flag, then shutdown.
// Answers the process exit code (1 when engine start failed).
int ZNI_MainLoop(HINSTANCE instance);

// One frame; does nothing before the core has started or without a program.
void ZNI_Frame();

// Waits until frame_time_ms has passed since the last frame; keeps the frame time.
void FramePacing();
float ZNI_GetFrameTime();  // seconds, as measured by the last pacing

void AdvanceOrientationBlend(float seconds);
void ResetDrawState();

// Interface slots 14, 15 and 22. LockMainLoop and UnlockMainLoop do nothing on the main thread.
void ZN_LockMainLoop();
void ZN_UnlockMainLoop();
void ZN_Quit();
