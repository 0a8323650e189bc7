// Orientation set-up over the program's parameter block and the screen record.
#include "core/core_orientation.h"

#include "core/core_log.h"
#include "core/core_state.h"
#include "render/render.h"

namespace {

const char* OrientationName(uint32_t o) {
    if (o == 1 || o == 2) return "PORTRAIT";
    if (o == 4 || o == 8) return "LANDSCAPE";
    return "UNKNOWN";
}

}  // namespace

void SetupOrientation() {
    znProgram* program = zn_core.bound_program;
    znScreenInfo& screen = zn_screen;
    if (!program) return;
    znParameters& p = program->parameters;

    // A square design size counts as landscape. Allowed 3 covers codes 1 and 2, and 12 covers
    // codes 4 and 8.
    bool portrait = p.reference_width < p.reference_height;
    zn_core.allowed_orientations = portrait ? 3 : 12;
    zn_core.orientation = portrait ? 1 : 8;
    zn_core.previous_orientation = zn_core.orientation;

    screen.native_orientation = screen.desktop_width <= screen.desktop_height ? 1 : 4;
    // A screen with no size yet takes the forced size.
    if (screen.width == 0 || screen.height == 0) {
        screen.width = zn_core.force_width;
        screen.height = zn_core.force_height;
    }
    // A zero in either parameter, or the override flag, replaces both parameters with the forced
    // size.
    if (p.width == 0 || p.height == 0 || zn_core.screen_size_override) {
        ZN_LogEx(ZN_LOG_INFO, "Important parameter is 0: width=%d height=%d override=%d. Forcing override.",
                 p.width, p.height, zn_core.screen_size_override);
        p.width = zn_core.force_width;
        p.height = zn_core.force_height;
        ZN_LogEx(ZN_LOG_INFO, "Parameters after override: width=%d height=%d override=%d.", p.width, p.height,
                 zn_core.screen_size_override);
    }
    // Unless the resolution was forced, the parameters win: 1280x720 sets the screen and the
    // forced size to 1280x720, with native orientation 4.
    if (!zn_core.resolution_forced) {
        screen.width = zn_core.force_width = p.width;
        screen.height = zn_core.force_height = p.height;
        screen.native_orientation = p.width < p.height ? 1 : 4;
    } else {
        screen.native_orientation = screen.width < screen.height ? 1 : 4;
    }
    ZN_LogEx(ZN_LOG_INFO, "Program orientation: %s.", OrientationName(zn_core.orientation));
    ZN_LogEx(ZN_LOG_INFO, "Native device screen buffer orientation: %s.",
             OrientationName(screen.native_orientation));
}
