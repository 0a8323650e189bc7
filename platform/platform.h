// Platform module, the one header other modules include: system information and the platform
// tables, and the developer simulations the extension call and the frame reach.
#pragma once

#include "platform/platform_sim.h"
#include "platform/platform_sysinfo.h"
#include "platform/platform_tables.h"
