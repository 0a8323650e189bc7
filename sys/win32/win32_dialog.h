// The system's open and save file dialogs and the modal edit-value dialog (resource 104), as the
// engine calls them. Backed by an external dialog program (zenity) started with an argument
// vector, never a shell; the calling thread waits for it, as modal dialogs block the frame
// loop. Headless (see Win32_IsHeadless) or without the program every dialog is cancelled. A quit
// signal (SIGINT, SIGTERM, SIGHUP) closes a dialog that waits, and cancels every dialog after
// it; the dialog program never outlives the game.
// The dialogs are not attached to the engine window. Test controls: win32_dialog_testctl.h.
// Main thread only.
#pragma once

#include <cstdint>

#include "sys/win32/win32_base.h"  // IDOK, IDCANCEL
#include "sys/win32/win32_types.h"

typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;

constexpr DWORD OFN_NOCHANGEDIR = 0x0008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x0800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;

// The fields the engine sets, in the platform's order.
struct OPENFILENAMEA {
    DWORD lStructSize;  // sizeof(OPENFILENAMEA)
    HWND hwndOwner;
    HINSTANCE hInstance;
    // Pairs of NUL-terminated display text and ';'-separated patterns, ended by an empty text;
    // read for at most 4096 bytes.
    const char* lpstrFilter;
    char* lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // from 1; this pair is offered first
    char* lpstrFile;     // receives the chosen path
    DWORD nMaxFile;      // bytes of lpstrFile; a path that does not fit with its terminator fails
    char* lpstrFileTitle;
    DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    DWORD Flags;  // OFN_ flags
};

// TRUE with the chosen path in lpstrFile; FALSE on cancel, failure, a path longer than
// nMaxFile allows, a missing dialog program, or headless.
BOOL GetOpenFileNameA(OPENFILENAMEA* dialog);
BOOL GetSaveFileNameA(OPENFILENAMEA* dialog);

// Resource 104, the only dialog resource: caption "Edit Value", push buttons OK (1) and
// Cancel (2), edit control 1001.
constexpr int IDD_EDIT_VALUE = 104;
constexpr int IDC_EDIT_VALUE_TEXT = 1001;

// Calls procedure with WM_INITDIALOG (param as lParam), shows the dialog, then puts the edited
// text into control 1001 and sends WM_COMMAND IDOK, or sends WM_COMMAND IDCANCEL. Answers the
// value given to EndDialog, IDCANCEL when the procedure never ends the dialog, and -1 when the
// dialog cannot be shown (another resource, a null procedure, a dialog already open).
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* resource, HWND owner, DLGPROC procedure,
                        LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);  // null for an unknown control
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
// Copies at most size - 1 bytes and a terminator; answers the bytes copied (0 on failure).
UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size);
BOOL SetWindowTextA(HWND window, const char* text);  // dialogs only
