// Developer simulations and memory estimates, as the extension call reaches them.
#pragma once

#include "zanth.h"

// The developer handler chain (social, advertisement, analytics); null when nobody answers.
const char* GameCustomDialogSend(const char* argument, const char* name);
// The social handler alone, for the extension call's automatic login.
const char* ZNI_SocialExtension(const char* name, const char* argument);
// Extension commands "RefreshMemUsageEstimates" and "ListResourceUsage".
void RefreshMemUsageEstimates();
void ZNI_ListResourceUsage();
// The current simulated ad as a placeholder box; the frame calls it on each eye pass in
// developer mode, after the program's Render and its draw-state reset, before the letterbox.
void ZNI_DrawSimulatedAds();

// The engine core hands its event queue down at start-up: social results are posted through
// post, and an event the queue never took has its texts freed through free_data.
typedef void (*znPostEventFunction)(const znEvent* event);
typedef void (*znFreeEventFunction)(znEvent* event);
void ZNI_SetSimulationEventQueue(znPostEventFunction post, znFreeEventFunction free_data);
