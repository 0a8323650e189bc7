// Developer popups, the shown-text list, the popup queue and the message box.
#include "core/core_popup.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/core_console.h"
#include "core/core_log.h"
#include "core/core_shared.h"
#include "core/core_test.h"
#include "core/core_thread.h"
#include "sys/win32/win32_base.h"

namespace {

constexpr int POPUP_BUFFER_SIZE = 4096;
constexpr int CAPTION_SIZE = 512;
constexpr int TITLE_SIZE = 128;

struct PopupThreadRecord {
    int kind;
    char* text;
};

bool NonBlockingPopups() {
    return ListContainsWord(zn_shared.features, "NON_BLOCKING_POPUPS") ||
           ListContainsWord(zn_shared.variant_features, "NON_BLOCKING_POPUPS");
}

void PopupThreadMain(void* parameter) {
    PopupThreadRecord* record = static_cast<PopupThreadRecord*>(parameter);
    ZNI_MessageBox(record->kind, record->text);
    free(record->text);
    delete record;
}

// Cancel ends the process. Off the main thread the exit-time destructors would tear the
// engine down under a running frame, and on it under any thread that may still call the
// engine: then the process ends at once, its streams flushed. The log's last line says why it
// ends, with the popup's text on one line: the log closes with it, so no thread's line follows.
// Off the main thread it stays locked until the end instead: the console it would close is
// the main thread's, which may be drawing it.
[[noreturn]] void EndOnCancel(const char* text) {
    char said[POPUP_BUFFER_SIZE];
    StrFormat(said, POPUP_BUFFER_SIZE, "%s", text ? text : "");
    int length = 0;
    for (char* c = said; *c; ++c) {
        if (*c == '\n' || *c == '\r') *c = ' ';
        if (*c != ' ') length = static_cast<int>(c - said) + 1;
    }
    said[length] = '\0';
    ZNI_LockNamedLock(ZN_LOCK_PRINT);
    ZN_LogEx(ZN_LOG_SYSTEM, "Popup cancelled: the game ends with exit code 255. The popup said: \"%s\"",
             said);
    if (ZN_IsMainThread()) {
        zn_console.Close();
        ZNI_UnlockNamedLock(ZN_LOCK_PRINT);
        if (ZNI_CountThreadsLeft() == 0) {
            exit(-1);
        }
    }
    fflush(nullptr);
    _Exit(255);
}

void Enqueue(int kind, const char* text) {
    znPopupEntry entry;
    entry.kind = kind;
    entry.text = text;
    ZNI_ScopedLock print(ZN_LOCK_PRINT);
    zn_popup_queue.Append(entry);
}

}  // namespace

// ---- Queue entries and the shown-text list ---------------------------------------------
znPopupTextList::~znPopupTextList() {
    for (int i = 0; i < count; ++i) {
        free(data[i]);
    }
}

znPopupEntry::znPopupEntry(const znPopupEntry& other) : kind(other.kind), text(other.text) {}

znPopupEntry& znPopupEntry::operator=(const znPopupEntry& other) {
    kind = other.kind;
    text = znString(other.text);
    return *this;
}

// ---- Slot 2 ----------------------------------------------------------------------------
int ZN_Popup(int kind, const char* format, ...) {
    if (zn_shared.log_threshold > kind || !zn_shared.bound_program || !zn_shared.developer_mode) {
        return ZN_POPUP_NOT_SHOWN;
    }
    // Its own buffer: the log buffer may be in use by a line that raised this popup.
    char text[POPUP_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    StrFormatV(text, POPUP_BUFFER_SIZE, format ? format : "", args);
    va_end(args);

    {
        ZNI_ScopedLock print(ZN_LOCK_PRINT);
        for (int i = 0; i < zn_popup_shown.count; ++i) {
            if (StrEquals(zn_popup_shown.data[i], text)) {
                return ZN_POPUP_SHOWN;
            }
        }
        zn_popup_shown.Append(StrDup(text));
        if (zn_shared.core_started) {
            // A log line like any other: at most 4095 characters.
            char line[POPUP_BUFFER_SIZE];
            StrFormat(line, POPUP_BUFFER_SIZE, "[POPUP] %s", text);
            zn_console.AddLine(kind, line);
        }
    }

    // No box while this thread still holds PRINT (drawing the console, for one).
    if (ZN_IsMainThread() && ZNI_PrintLockDepth() == 0) {
        return ZNI_ShowPopup(kind, text);
    }
    Enqueue(kind, text);
    return ZN_POPUP_OK;
}

// ---- Showing ---------------------------------------------------------------------------
int ZNI_ShowPopup(int kind, const char* text) {
    if (!ZN_IsMainThread()) {
        ZN_LogEx(kind, "%s", text ? text : "");
        return ZN_POPUP_OK;
    }
    if (zn_shared.core_started && NonBlockingPopups()) {
        PopupThreadRecord* record = new PopupThreadRecord{kind, StrDup(text)};
        if (ZN_CreateThread("Popup", PopupThreadMain, record, 0)) {
            return ZN_POPUP_SHOWN;
        }
        // No thread: show it here rather than lose it.
        free(record->text);
        delete record;
    }
    return ZNI_MessageBox(kind, text);
}

int ZNI_MessageBox(int kind, const char* text) {
    char caption[CAPTION_SIZE];
    znProgram* program = zn_shared.program;
    if (zn_shared.core_started && program) {
        // The title field may lack a terminator: read at most its 128 bytes.
        int length = 0;
        while (length < TITLE_SIZE && program->title[length]) {
            ++length;
        }
        StrFormat(caption, CAPTION_SIZE, "%.*s", length, program->title);
    } else {
        StrCopy(caption, "ZANTH");
    }
    char titled[CAPTION_SIZE];
    const char* suffix = kind == ZN_POPUP_WARNING                                ? " Warning"
                         : (kind == ZN_POPUP_ERROR || kind == ZN_POPUP_QUESTION) ? " Error"
                                                                                 : "";
    StrFormat(titled, CAPTION_SIZE, "%s%s", caption, suffix);

    HWND owner = GetDesktopWindow();
    if (!NonBlockingPopups() && program && program->parameters.windowed && zn_shared.window) {
        owner = zn_shared.window;
    }

    // A box that a quit signal closed answers 0: it goes on as OK, or as No to a question, and
    // the main loop ends the game at the end of its turn.
    switch (kind) {
        case ZN_POPUP_WARNING:
        case ZN_POPUP_ERROR: {
            int answer = MessageBox(owner, text, titled, MB_OKCANCEL | MB_ICONEXCLAMATION);
            if (answer == IDCANCEL) {
                EndOnCancel(text);
            }
            return ZN_POPUP_OK;
        }
        case ZN_POPUP_QUESTION: {
            int answer = MessageBox(owner, text, titled, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
            if (answer == IDCANCEL) {
                EndOnCancel(text);
            }
            return answer == IDYES ? ZN_POPUP_YES : ZN_POPUP_NO;
        }
        default:
            MessageBox(owner, text, titled, MB_OK);
            return ZN_POPUP_SHOWN;
    }
}

void ShowQueuedPopups() {
    znArray<znPopupEntry> pending;
    {
        ZNI_ScopedLock print(ZN_LOCK_PRINT);
        if (zn_popup_queue.count == 0) {
            return;
        }
        pending = zn_popup_queue;
        zn_popup_queue.count = 0;
    }
    while (pending.count > 0) {
        ZNI_ShowPopup(pending.data[0].kind, pending.data[0].text.text);
        pending.RemoveFirst();
    }
}
