// Interim pieces for parts of the engine that are not built yet; see core_interim.h.
#include "core/core_interim.h"

#include "core/core_log.h"
#include "core/core_shutdown.h"
#include "core/core_state.h"
#include "input/input.h"
#include "render/render.h"

void ZNI_ReleaseFontsAtExit() {}
