// The engine state and the process statics of the core, constructed before the entry point
// runs and destroyed in reverse order at exit. Keep them in this one file, in this order:
// engine state, thread records, file openers, console, popup queue, then the lists created
// on first use.
#include "core/core_state.h"

#include <new>

#include "core/core_console.h"
#include "core/core_popup.h"
#include "core/core_thread.h"
#include "render/render_start.h"

znCoreState zn_core;
znParameters zn_video_mode;
znScreenInfo zn_screen;
znThreadRecordList zn_thread_records;
znConsole zn_console;
znArray<znPopupEntry> zn_popup_queue;
znPopupTextList zn_popup_shown;

znCoreState::~znCoreState() {
    // The locks are owned here; a surviving engine thread may still hold one. A cleared
    // slot means "no locking" to anything that logs later during exit.
    if (ZNI_GetLiveThreadCount() > 0) {
        return;
    }
    for (znMutex*& slot : core_locks) {
        znMutex* mutex = slot;
        slot = nullptr;
        ZNI_FreeMutex(mutex);
    }
    for (int i = 0; i < mutex_registry.count; ++i) {
        ZNI_FreeMutex(mutex_registry.data[i]);
    }
    mutex_registry.count = 0;
}

void ZNI_ResetCoreState() {
    zn_core.~znCoreState();
    new (&zn_core) znCoreState();
    // The defaults zero the record, so its arrays also lose auto-shrink.
    zn_core.mutex_registry.Reset();
    zn_core.open_files.Reset();
    zn_core.search_paths.Reset();
    zn_core.event_queue.Reset();
}
