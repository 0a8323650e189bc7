// Interim bodies until the simulations and the memory estimates exist: nobody answers.
#include "platform/platform_sim.h"

const char* GameCustomDialogSend(const char*, const char*) {
    return nullptr;
}
const char* ZNI_SocialExtension(const char*, const char*) {
    return nullptr;
}
void RefreshMemUsageEstimates() {}
void ZNI_ListResourceUsage() {}
