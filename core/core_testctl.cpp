// Test controls of the core (core_test.h).
#include <cstdlib>
#include <new>

#include "core/core_console.h"
#include "core/core_popup.h"
#include "core/core_test.h"
#include "core/core_thread.h"

void CoreTest_ResetPopups() {
    // The lists are emptied while the PRINT lock is held.
    ZNI_ScopedLock print(ZN_LOCK_PRINT);
    for (int i = 0; i < zn_popup_shown.count; ++i) {
        // Each shown text is freed; the list storage is kept.
        free(zn_popup_shown.data[i]);
    }
    zn_popup_shown.count = 0;
    zn_popup_queue.count = 0;
}

void CoreTest_ResetConsole() {
    // Destroying and then placement-constructing rebuilds the global console in place.
    zn_console.~znConsole();
    new (&zn_console) znConsole();
}
