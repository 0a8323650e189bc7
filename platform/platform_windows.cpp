// The Windows services group of the extension call: clipboard, opening addresses and mail
// links, the user's region, the open and save file dialogs, the edit-value dialog and the raw
// input refresh. Main thread only; the dialogs are modal and block the frame loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "fs/fs.h"
#include "input/input.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "sys/win32/win32_clipboard.h"
#include "sys/win32/win32_dialog.h"
#include "sys/win32/win32_locale.h"
#include "sys/win32/win32_shell.h"
#include "sys/win32/win32_window.h"

namespace {

// With the terminator this fills g_clipboard_text's 1024 bytes exactly. Longer clipboard text
// yields an empty answer, so UTF-8 is never cut mid-character.
constexpr int kClipboardMaxText = 1022;  // bytes: texts are UTF-8
constexpr int kDialogFileSize = 260;     // the file dialogs' name buffer

// Each answer is returned as a pointer into one of these static buffers, and stays valid until the
// next call that fills the same buffer.
char g_clipboard_text[1024];
char g_region[64];
char g_open_path[512];
char g_save_path[512];
char g_edit_text[512];
char g_edit_title[512] = "Edit value";

// The ShellExecuteA result is ignored, so a target that fails to open gives no sign to the caller.
void OpenWithShell(const char* target) {
    ShellExecuteA(zn_shared.window, "open", target, nullptr, nullptr, SW_SHOWNORMAL);
}

// A path below the executable's folder becomes "res://" and the rest; any other stays as it is.
void AnswerPath(char* out, int size, const char* chosen) {
    znString path;
    NormalizePath(path, chosen);
    const char* text = path.text ? path.text : "";
    const char* res = zn_files.resource_root;
    size_t n = strlen(res);
    if (n > 0 && strncmp(text, res, n) == 0 && text[n] == '/')
        snprintf(out, (size_t)size, "res://%s", text + n + 1);
    else
        snprintf(out, (size_t)size, "%s", text);
}

// A null filter opens no dialog and answers null. Each direction answers in its own buffer, so an
// open result survives a later save.
const char* FileDialog(bool open, const char* filter) {
    if (!filter) return nullptr;
    char file[kDialogFileSize] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = zn_shared.window;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    // This is 260 bytes. A selection that does not fit makes the dialog call fail, which gives a
    // null answer.
    dialog.nMaxFile = sizeof(file);
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | (open ? OFN_FILEMUSTEXIST : 0);
    // The dialog takes the keyboard: key-ups typed into it never reach the engine window.
    ZNI_PlatformClearKeys();
    BOOL chosen = open ? GetOpenFileNameA(&dialog) : GetSaveFileNameA(&dialog);
    ZNI_PlatformClearKeys();
    if (!chosen) return nullptr;
    char* out = open ? g_open_path : g_save_path;
    // g_open_path's size serves both buffers because they are declared the same size.
    AnswerPath(out, sizeof(g_open_path), file);
    return out;
}

// The argument is shown escaped by StrEscape; a null argument shows a placeholder. The full
// extension name, prefix included, becomes the window title. The answer is g_edit_text on OK and
// null on cancel.
const char* EditValue(const char* name, const char* argument) {
    if (argument) {
        char* escaped = StrEscape(argument);
        snprintf(g_edit_text, sizeof(g_edit_text), "%s", escaped ? escaped : "");
        free(escaped);
    } else {
        snprintf(g_edit_text, sizeof(g_edit_text), "%s", "<insert text here>");
    }
    snprintf(g_edit_title, sizeof(g_edit_title), "%s", name);
    ZNI_PlatformClearKeys();
    // ZNI_EditValueDialogProc reads g_edit_text and g_edit_title on WM_INITDIALOG, and writes
    // g_edit_text back only on OK.
    INT_PTR result = DialogBoxParamA(zn_shared.instance, MAKEINTRESOURCE(IDD_EDIT_VALUE), zn_shared.window,
                                     ZNI_EditValueDialogProc, 0);
    ZNI_PlatformClearKeys();
    return result == IDOK ? g_edit_text : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clipboard

void ZNI_SetClipboardText(const char* text) {
    // Null text leaves the clipboard alone. Empty text still empties it, with no new data.
    if (!text) return;
    if (!OpenClipboard(zn_shared.window)) return;
    EmptyClipboard();
    if (text[0]) {
        size_t size = strlen(text) + 1;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        if (block) {
            void* bytes = GlobalLock(block);
            if (bytes) memcpy(bytes, text, size);
            GlobalUnlock(block);
            // On success the clipboard owns the block. It is freed here only when it could not be
            // locked or handed over.
            if (!bytes || !SetClipboardData(CF_TEXT, block)) GlobalFree(block);
        }
    }
    CloseClipboard();
}

char* ZNI_GetClipboardText() {
    // The caller frees the returned malloc'd text. It is an empty copy when no CF_TEXT is
    // available, the clipboard can't be opened, or nothing could be read.
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(zn_shared.window)) return StrDup("");
    char* out = nullptr;
    HANDLE block = GetClipboardData(CF_TEXT);
    const char* bytes = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
    if (bytes) {
        // Bounded by the block: its text may come without a terminator.
        size_t size = GlobalSize(block);
        const void* nul = memchr(bytes, '\0', size);
        // Without a NUL inside the block, all GlobalSize bytes are copied.
        size_t length = nul ? (size_t)(static_cast<const char*>(nul) - bytes) : size;
        out = static_cast<char*>(malloc(length + 1));
        if (out) {
            memcpy(out, bytes, length);
            out[length] = '\0';
        }
        GlobalUnlock(block);
    }
    CloseClipboard();
    return out ? out : StrDup("");
}

// ---------------------------------------------------------------------------------------------
// Edit-value dialog

INT_PTR ZNI_EditValueDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, IDC_EDIT_VALUE_TEXT, g_edit_text);
        SetWindowTextA(dialog, g_edit_title);
        SetFocus(GetDlgItem(dialog, IDC_EDIT_VALUE_TEXT));
        return FALSE;  // keeps the focus on the edit control
    }
    if (message != WM_COMMAND) return FALSE;
    // The low word of wparam carries the control or command id.
    int command = (int)(wparam & 0xFFFF);
    if (command == IDOK) {
        // A zero return means empty text or failure; either way the buffer is set to empty
        // explicitly.
        if (GetDlgItemTextA(dialog, IDC_EDIT_VALUE_TEXT, g_edit_text, sizeof(g_edit_text)) == 0)
            g_edit_text[0] = '\0';
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (command == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// The group

const char* ZNI_WindowsExtension(const char* name, const char* argument) {
    // The answer is null for unknown names and for actions that have no result.
    if (!name) return nullptr;
    if (strcmp(name, "Clipboard_SetText") == 0) {
        ZNI_SetClipboardText(argument);
    } else if (strcmp(name, "Clipboard_GetText") == 0) {
        char* text = ZNI_GetClipboardText();
        size_t length = strlen(text);
        // Example: 1022 bytes of text copy 1023 bytes with the terminator, while 1023 bytes give
        // an empty answer.
        if (length <= (size_t)kClipboardMaxText)
            memcpy(g_clipboard_text, text, length + 1);
        else
            g_clipboard_text[0] = '\0';
        free(text);
        return g_clipboard_text;
    } else if (strcmp(name, "OpenURL") == 0 || strcmp(name, "IPHONE_OpenURL") == 0 ||
               strcmp(name, "ComposeMail") == 0) {
        OpenWithShell(argument);
    } else if (strcmp(name, "GetRegion") == 0) {
        // LOCALE_SISO3166CTRYNAME gives the user's ISO 3166 country code; on failure the answer is
        // empty.
        if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, g_region, sizeof(g_region)) == 0)
            g_region[0] = '\0';
        return g_region;
    } else if (strcmp(name, "SystemInfo") == 0) {
        return "DEPRECATED";
    } else if (strcmp(name, "RawInput") == 0) {
        ZNI_RawInputExtension(argument);
    } else if (strcmp(name, "OpenFileDialog") == 0 || strcmp(name, "SaveFileDialog") == 0) {
        return FileDialog(strcmp(name, "OpenFileDialog") == 0, argument);
    } else if (strncmp(name, "EditValue", 9) == 0) {
        return EditValue(name, argument);
    }
    return nullptr;
}
