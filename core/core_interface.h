// The engine interface table handed to the program, and the one function that fills it.
#pragma once

#include "zanth.h"

// Writes all 136 slots and the 5 shader entries. Runs at the engine defaults, again when
// start-up chooses the renderer and when configuration makes sure one exists: the SetColor
// slot follows the renderer's vertex-colour order.
void ZNI_FillInterface();

// The one static table; zn_core.engine points to it from the engine defaults on.
znInterface* ZNI_GetInterfaceTable();
