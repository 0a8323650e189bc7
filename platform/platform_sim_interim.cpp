// Interim bodies until the simulations and the memory estimates exist: nobody answers.
#include "platform/platform_sim.h"

void RefreshMemUsageEstimates() {}
void ZNI_ListResourceUsage() {}
