// Platform module, the one header other modules include: system information, the platform
// tables and the developer simulations.
#pragma once

#include "platform/platform_sim.h"
#include "platform/platform_sysinfo.h"
#include "platform/platform_tables.h"
