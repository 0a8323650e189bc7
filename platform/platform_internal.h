// Shared inside the platform module: the hooks the engine core handed down.
#pragma once

#include "platform/platform.h"

const znPlatformHooks& ZNI_PlatformHooks();
// Releases every key state through the engine core, as a modal dialog takes the keyboard.
void ZNI_PlatformClearKeys();
