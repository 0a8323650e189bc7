// Interim pieces: each stands in, with its final name and signature, for a part of the engine
// that is not built yet, and does the neutral thing. The module that builds the real one
// deletes it here. docs/ARCHITECTURE.md lists them.
#pragma once

#include "zanth.h"

// Pool walks: empty until their pools exist.
void ZNI_ReleaseFontsAtExit();
