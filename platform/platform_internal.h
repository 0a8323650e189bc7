// Shared inside the platform module: what the engine core handed down.
#pragma once

#include "platform/platform.h"

// Releases every key state through the engine core, as a modal dialog takes the keyboard.
void ZNI_PlatformClearKeys();
