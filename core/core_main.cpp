// The process entry point, in the role of the Windows entry point: raises the timer
// resolution, keeps the command line, runs pre-initialisation and then the main loop.
#include <string>

#include "core/core_frame.h"
#include "core/core_init.h"
#include "core/core_popup.h"
#include "core/core_program.h"
#include "core/core_shutdown.h"
#include "sys/win32/win32_base.h"
#include "sys/win32/win32_window.h"

int main(int argc, char** argv) {
    timeBeginPeriod(1);
    Win32_InstallSignalHandlers();
    std::string command_line = ZNI_BuildCommandLine(argc, argv);
    ZNI_SetCommandLine(command_line.c_str());
    if (!ZNI_CorePreInit()) {
        ZNI_ShowPopup(ZN_POPUP_ERROR,
                      "Failed to initialize the application. You can try the following: 1) "
                      "Reboot your system, 2) Update your drivers, 3) Restart the "
                      "application.\n\nSee generated log for details.");
        return ZNI_FinishProcess(0);
    }
    return ZNI_FinishProcess(ZNI_MainLoop(nullptr));
}
