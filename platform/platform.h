// Platform module, the one header other modules include: system information and the platform
// tables.
#pragma once

#include "platform/platform_sim.h"
#include "platform/platform_sysinfo.h"
#include "platform/platform_tables.h"
