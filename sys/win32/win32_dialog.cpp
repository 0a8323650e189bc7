// File dialogs and the edit-value dialog over the dialog program. The edit-value dialog is a
// one-line entry: in resource 104's multi-line edit control (no want-return style) Enter
// presses OK, and the engine hands over its text escaped.
#include "sys/win32/win32_dialog.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/win32/win32_base.h"
#include "sys/win32/win32_dialog_internal.h"

namespace {

// Once this limit is reached, ParseFilter stops and keeps the pairs it completed before it.
constexpr size_t kMaxFilterBytes = 4096;

struct DialogControl {
    int id;
    std::string text;
};

// The one open instance of resource 104.
struct EditValueDialog {
    std::string caption = "Edit Value";
    DialogControl controls[3] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {IDC_EDIT_VALUE_TEXT, ""}};
    // The control handle last given to Win32_DialogSetFocus; null until then.
    HWND focus = nullptr;
    bool ended = false;
    // Stays IDCANCEL unless EndDialog sets it.
    INT_PTR result = IDCANCEL;
};

// Non-null only while DialogBoxParamA runs. Its address is the dialog's HWND.
EditValueDialog* g_dialog = nullptr;

EditValueDialog* DialogOf(HWND handle) {
    // A handle counts as the dialog only while that dialog is open, so handles kept past
    // DialogBoxParamA resolve to null.
    return g_dialog && handle == reinterpret_cast<HWND>(g_dialog) ? g_dialog : nullptr;
}

// Control handles are the addresses of the entries in controls, so GetDlgItem and this lookup
// agree.
DialogControl* ControlOf(HWND dialog, int id) {
    EditValueDialog* d = DialogOf(dialog);
    if (!d) return nullptr;
    for (DialogControl& c : d->controls)
        if (c.id == id) return &c;
    return nullptr;
}

// Drops bytes that do not form a valid UTF-8 sequence (a character the caller cut in half).
std::string ValidUtf8(const std::string& in) {
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = (unsigned char)in[i];
        // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. A stray
        // continuation byte gives 0.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = length > 0 && i + length <= in.size();
        for (size_t k = 1; ok && k < length; k++) ok = ((unsigned char)in[i + k] & 0xC0) == 0x80;
        // C0 and C1 could only encode overlong forms of ASCII.
        if (ok && length == 2) ok = c >= 0xC2;
        if (ok && length == 3) {
            unsigned char c1 = (unsigned char)in[i + 1];
            // E0 below A0 is overlong, and ED from A0 up encodes surrogates.
            ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
        }
        if (ok && length == 4) {
            unsigned char c1 = (unsigned char)in[i + 1];
            // F0 below 90 is overlong, and F4 from 90 up (or any lead above F4) lies beyond
            // U+10FFFF.
            ok = c <= 0xF4 && !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (ok) out.append(in, i, length);
        // A bad lead byte is dropped alone and scanning resumes at the next byte. "a\xE2\x82"
        // gives "a": E2 needs 3 bytes but only 2 remain, and 82 is a lone continuation byte.
        i += ok ? length : 1;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ParseFilter(const char* filter) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!filter) return pairs;
    size_t at = 0;
    // One NUL-terminated text within the byte limit, or nullopt when the limit comes first.
    auto next = [&]() -> std::optional<std::string> {
        size_t start = at;
        while (at < kMaxFilterBytes && filter[at]) at++;
        if (at >= kMaxFilterBytes) return std::nullopt;
        // at++ steps past the NUL, so the next call starts on the following text.
        return std::string(filter + start, filter + at++);
    };
    for (;;) {
        std::optional<std::string> display = next();
        // An empty display text ends the list. A display whose patterns hit the byte limit is
        // dropped.
        if (!display || display->empty()) break;
        std::optional<std::string> patterns = next();
        if (!patterns) break;
        pairs.emplace_back(*display, *patterns);
    }
    return pairs;
}

std::string FilterArgument(const std::pair<std::string, std::string>& pair) {
    std::string display = pair.first;
    // A '|' in the display text would clash with the " | " separator between display and patterns,
    // and ';'-separated patterns become space-separated.
    for (char& c : display)
        if (c == '|') c = ' ';
    std::string patterns = pair.second;
    for (char& c : patterns)
        if (c == ';') c = ' ';
    return ValidUtf8("--file-filter=" + display + " | " + patterns);
}

bool Headless() {
    return !Win32_Dialogs().not_headless && Win32_IsHeadless();
}

// Shows one dialog: a scripted answer first, else the program unless headless.
std::optional<std::string> Show(const std::vector<std::string>& arguments) {
    Win32DialogState& s = Win32_Dialogs();
    // Scripted answers are taken before the headless check, so scripts work without a display.
    if (s.on_shown) s.on_shown();
    if (!s.script.empty()) {
        std::optional<std::string> answer = s.script.front();
        s.script.pop_front();
        return answer;
    }
    if (Headless()) return std::nullopt;
    return Win32_RunDialogProgram(arguments);
}

BOOL FileDialog(OPENFILENAMEA* dialog, bool save) {
    if (!dialog || dialog->lStructSize != sizeof(OPENFILENAMEA) || !dialog->lpstrFile ||
        dialog->nMaxFile == 0)
        return FALSE;
    std::vector<std::pair<std::string, std::string>> filters = ParseFilter(dialog->lpstrFilter);
    std::string title = dialog->lpstrTitle ? dialog->lpstrTitle : "";
    // Recorded before showing, so cancelled and failed dialogs are recorded too.
    Win32_Dialogs().calls.push_back({save ? Win32TestDialogKind::Save : Win32TestDialogKind::Open, title, "",
                                     filters, dialog->Flags, dialog->nMaxFile, dialog->hwndOwner});

    std::vector<std::string> args = {"--file-selection"};
    if (save) args.push_back("--save");
    if (!title.empty()) args.push_back(ValidUtf8("--title=" + title));
    if (dialog->lpstrInitialDir && dialog->lpstrInitialDir[0])
        args.push_back(ValidUtf8(std::string("--filename=") + dialog->lpstrInitialDir + "/"));
    size_t selected =
        dialog->nFilterIndex >= 1 && dialog->nFilterIndex <= filters.size() ? dialog->nFilterIndex - 1 : 0;
    if (!filters.empty()) args.push_back(FilterArgument(filters[selected]));
    for (size_t i = 0; i < filters.size(); i++)
        if (i != selected) args.push_back(FilterArgument(filters[i]));

    std::optional<std::string> path = Show(args);
    // An empty answer counts as cancel. The path needs room for its terminator: 10 bytes need
    // nMaxFile of at least 11.
    if (!path || path->empty() || path->size() + 1 > dialog->nMaxFile) return FALSE;
    memcpy(dialog->lpstrFile, path->c_str(), path->size() + 1);
    return TRUE;
}

void SendCommand(DLGPROC procedure, HWND handle, int command) {
    // The command goes in wParam, and lParam is 0 (no control handle).
    procedure(handle, WM_COMMAND, (WPARAM)command, 0);
}

}  // namespace

Win32DialogState& Win32_Dialogs() {
    static Win32DialogState state;
    return state;
}

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) {
    return FileDialog(dialog, false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* dialog) {
    return FileDialog(dialog, true);
}

INT_PTR DialogBoxParamA(HINSTANCE, const char* resource, HWND owner, DLGPROC procedure, LPARAM param) {
    // Only resource 104, passed as an integer id, is known. A second dialog, even one opened from
    // inside the procedure, is refused.
    if (reinterpret_cast<uintptr_t>(resource) != IDD_EDIT_VALUE || !procedure || g_dialog) return -1;
    // The dialog lives on this stack frame, so g_dialog must be cleared before returning.
    EditValueDialog dialog;
    g_dialog = &dialog;
    HWND handle = reinterpret_cast<HWND>(&dialog);
    // The procedure may set the text and caption here, or end the dialog at once, which skips
    // showing it.
    procedure(handle, WM_INITDIALOG, 0, param);
    if (!dialog.ended) {
        const std::string& text = ControlOf(handle, IDC_EDIT_VALUE_TEXT)->text;
        Win32_Dialogs().calls.push_back(
            {Win32TestDialogKind::EditValue, dialog.caption, text, {}, 0, 0, owner});
        std::optional<std::string> answer =
            Show({"--entry", ValidUtf8("--title=" + dialog.caption), "--text=Edit Value",
                  ValidUtf8("--entry-text=" + text), "--ok-label=OK", "--cancel-label=Cancel"});
        if (answer) {
            // The answer is written first, so the procedure's GetDlgItemTextA under IDOK reads the
            // edited text.
            ControlOf(handle, IDC_EDIT_VALUE_TEXT)->text = *answer;
            SendCommand(procedure, handle, IDOK);
        } else {
            SendCommand(procedure, handle, IDCANCEL);
        }
    }
    g_dialog = nullptr;
    return dialog.ended ? dialog.result : IDCANCEL;
}

BOOL EndDialog(HWND handle, INT_PTR result) {
    EditValueDialog* d = DialogOf(handle);
    // Only the first EndDialog counts; a later one fails and keeps the first result.
    if (!d || d->ended) return FALSE;
    d->ended = true;
    d->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    return reinterpret_cast<HWND>(ControlOf(dialog, id));
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
    DialogControl* c = ControlOf(dialog, id);
    if (!c) return FALSE;
    c->text = text ? text : "";
    return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size) {
    DialogControl* c = ControlOf(dialog, id);
    if (!buffer || size <= 0) return 0;
    // The buffer is emptied before the lookup, so an unknown control still leaves a valid empty
    // string.
    buffer[0] = '\0';
    if (!c) return 0;
    // Truncates to size - 1 bytes: "hello" with size 4 gives "hel" and answers 3. A UTF-8
    // character may be cut.
    size_t n = std::min(c->text.size(), (size_t)size - 1);
    memcpy(buffer, c->text.data(), n);
    buffer[n] = '\0';
    return (UINT)n;
}

BOOL SetWindowTextA(HWND window, const char* text) {
    EditValueDialog* d = DialogOf(window);
    if (!d) return FALSE;
    d->caption = text ? text : "";
    return TRUE;
}

bool Win32_DialogSetFocus(HWND target, HWND* previous) {
    if (!g_dialog) return false;
    bool control = false;
    for (DialogControl& c : g_dialog->controls) control = control || target == reinterpret_cast<HWND>(&c);
    // False for any other handle, the dialog's own included, leaving the caller to handle it.
    // previous then stays untouched.
    if (!control) return false;
    *previous = g_dialog->focus;
    g_dialog->focus = target;
    return true;
}
