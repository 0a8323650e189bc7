// Cursors: LoadCursor gives the backend's system cursor for an IDC_ id; SetCursor shows one, or
// hides the cursor for null.
#include <memory>
#include <vector>

#include "sys/win32/win32_window_internal.h"

struct HCURSOR__ {
    int id;
    void* native;
};

namespace {

// The system cursors that exist: ARROW, IBEAM, WAIT, CROSS, UPARROW, the four SIZE cursors,
// SIZEALL, NO, HAND and HELP.
constexpr int SYSTEM_CURSOR_IDS[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                     32644, 32645, 32646, 32648, 32649, 32651};

std::vector<std::unique_ptr<HCURSOR__>> cursors;
HCURSOR current = nullptr;

}  // namespace

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
    // Only system cursors (null instance, resource id) exist here.
    uintptr_t id = (uintptr_t)name;
    bool known = false;
    for (int system_id : SYSTEM_CURSOR_IDS) known = known || (uintptr_t)system_id == id;
    if (instance || !known) return nullptr;
    for (const auto& c : cursors) {
        if (c->id == (int)id) return c.get();
    }
    void* native = Win32_Backend()->LoadSystemCursor((int)id);
    if (!native) return nullptr;
    cursors.push_back(std::make_unique<HCURSOR__>(HCURSOR__{(int)id, native}));
    return cursors.back().get();
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = current;
    current = cursor;
    Win32_Backend()->ShowSystemCursor(cursor ? cursor->native : nullptr, cursor ? cursor->id : 0);
    return previous;
}
