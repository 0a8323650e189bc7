// Core foundation, the one header other modules include for it: strings, growable arrays, math,
// time, the pseudo-random generator, threads and locks, the log and the console model, popups, and
// the engine state every module reads (core/core_shared.h). The engine core above all modules
// (state, start-up, frame, events, window procedure, configuration, shutdown, the interface table)
// has its own header, core/core_engine.h, which no module includes.
#pragma once

#include "core/core_array.h"
#include "core/core_console.h"
#include "core/core_engine_call.h"
#include "core/core_log.h"
#include "core/core_math.h"
#include "core/core_popup.h"
#include "core/core_printf.h"
#include "core/core_random.h"
#include "core/core_shared.h"
#include "core/core_string.h"
#include "core/core_thread.h"
