// Developer simulations and memory estimates, as the extension call reaches them.
#pragma once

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
