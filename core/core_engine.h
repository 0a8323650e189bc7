// Engine core, the one header for what sits above every module: zanthrun's entry point and the
// tests include it. State, start-up, the frame, events, the window procedure, configuration,
// shutdown and the interface table.
#pragma once

#include "core/core.h"
#include "core/core_config.h"
#include "core/core_event.h"
#include "core/core_frame.h"
#include "core/core_init.h"
#include "core/core_interface.h"
#include "core/core_orientation.h"
#include "core/core_packages.h"
#include "core/core_program.h"
#include "core/core_shutdown.h"
#include "core/core_state.h"
#include "core/core_window.h"
