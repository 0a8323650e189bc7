// Developer popups and message boxes. Popup (slot 2) acts only in developer mode with a
// program bound: it logs "[POPUP] %s" and shows each distinct text once per run. Only the
// main thread shows boxes; other threads (and the main thread while it holds PRINT) queue
// theirs for ShowQueuedPopups at frame end. Cancel in a warning, error or question box
// ends the process with exit code -1.
#pragma once

#include "core/core_array.h"
#include "core/core_string.h"
#include "zanth.h"

// Kinds: 1 warning, 2 error (OK/Cancel, OK answers 4), 3 question (Yes 5, No 6, Cancel),
// others a plain OK box (1). 0: filtered. 4 is also the answer off the main thread.
int ZN_Popup(int kind, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);

// Shows a formatted text now, or hands it on (off the main thread: logged, answer 4; with
// NON_BLOCKING_POPUPS: a "Popup" thread, answer 1). Start-up uses it for its own messages.
int ZNI_ShowPopup(int kind, const char* text);

// The modal box itself, captioned "ZANTH" or the program title plus " Warning"/" Error".
int ZNI_MessageBox(int kind, const char* text);

// Frame end, main thread: shows every queued popup, oldest first.
void ShowQueuedPopups();

// A queued popup; copies are deep.
struct znPopupEntry {
    int kind = 0;
    znString text;

    znPopupEntry() = default;
    znPopupEntry(const znPopupEntry& other);
    znPopupEntry& operator=(const znPopupEntry& other);
};

// Owned texts, freed with the list.
struct znPopupTextList : znArray<char*> {
    ~znPopupTextList();
};

// Process statics of core_state.cpp, guarded by PRINT.
extern znPopupTextList zn_popup_shown;  // every text popped up or queued in this run
extern znArray<znPopupEntry> zn_popup_queue;
