// The engine state and the process statics of the core, constructed before the entry point
// runs and destroyed in reverse order at exit. Keep them in this one file, in this order:
// engine state, thread records, file openers, console, popup queue, then the lists created
// on first use.
#include "core/core_state.h"

#include <new>

znCoreState zn_core;
// The modules' views of their groups: bound to zn_core before anything runs.
constinit znSharedState& zn_shared = zn_core;
constinit znFileState& zn_files = zn_core;
constinit znRenderState& zn_render = zn_core;
constinit znBitmapState& zn_bitmaps = zn_core;
constinit znTextState& zn_text = zn_core;
constinit znInputState& zn_input = zn_core;

znSharedState* ZNI_SharedGroups(znCoreState* state) {
    return state;
}

double ZNI_CoreStateSize() {
    return static_cast<double>(sizeof(znCoreState));
}

znRenderState* ZNI_RenderGroups(znCoreState* state) {
    return state;
}

znInputState* ZNI_InputGroups(znCoreState* state) {
    return state;
}
znThreadRecordList zn_thread_records;
znConsole zn_console;
znArray<znPopupEntry> zn_popup_queue;
znPopupTextList zn_popup_shown;

// Where the exit parks the search paths while engine threads outlive it (see below).
char** zn_kept_search_paths = nullptr;

znCoreState::~znCoreState() {
    // The locks are owned here; a surviving engine thread may still hold one. A cleared
    // slot means "no locking" to anything that logs later during exit.
    if (ZNI_GetLiveThreadCount() > 0) {
        // Those threads may still look files up: the search paths stay where they can reach
        // them for the rest of the exit.
        zn_kept_search_paths = search_paths.data;
        search_paths.data = nullptr;
        search_paths.count = search_paths.capacity = 0;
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
    zn_core.render_target_stack.Reset();
}
