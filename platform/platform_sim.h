// Developer simulations and memory estimates, as the extension call reaches them.
#pragma once

#include <cstddef>

#include "zanth.h"

// The developer handler chain (social, advertisement, analytics); null when nobody answers.
const char* GameCustomDialogSend(const char* argument, const char* name);
// The social handler alone, for the extension call's automatic login.
const char* ZNI_SocialExtension(const char* name, const char* argument);
// Extension commands "RefreshMemUsageEstimates" and "ListResourceUsage".
void RefreshMemUsageEstimates();
void ZNI_ListResourceUsage();
// What the simulations need from the engine core above this module, handed down at start-up:
// the event queue their results go to (a copy is queued and its texts are freed after
// dispatch; without it results are dropped), and the engine state's size for the listing.
struct znSimulationHooks {
    void (*post_event)(const znEvent* event);
    size_t state_size;
};
void ZNI_SetSimulationHooks(const znSimulationHooks& hooks);

// The current simulated ad as a placeholder box; the frame calls it on each eye pass in
// developer mode, after the program's Render and its draw-state reset, before the letterbox.
void ZNI_DrawSimulatedAds();
