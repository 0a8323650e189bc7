// Interim pieces for parts of the engine that are not built yet; see core_interim.h.
#include "core/core_interim.h"

#include "core/core_log.h"
#include "core/core_shutdown.h"
#include "core/core_state.h"
#include "render/render_imp.h"

void ZNI_ReleaseFontsAtExit() {}
