// Interim pieces: each stands in, with its final name and signature, for a part of the engine
// that is not built yet, and does the neutral thing. The module that builds the real one
// deletes it here. docs/ARCHITECTURE.md lists them.
#pragma once

#include "zanth.h"

class InputImp;

// The advertisement simulation's overlay: nothing.
void ZNI_DrawSimulatedAds();

// Fallback font and voices: nothing.
bool InitializeGlobalFont();  // "not available"
void ZNI_UpdateSound();
void ZNI_ClearVoices();

// Pool walks: empty until their pools exist.
void ZNI_ReleaseBitmapsAtExit();
void ZNI_ReleaseSoundsAtExit();
void ZNI_ReleaseFontsAtExit();
void ZNI_ReloadSounds();

// The XInput gamepad implementation: none yet.
InputImp* ZNI_GetInputImpXInput();
