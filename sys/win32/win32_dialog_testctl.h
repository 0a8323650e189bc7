// Test controls of the dialog stand-in (tests only; the engine never includes this).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sys/win32/win32_dialog.h"

enum class Win32TestDialogKind { Open, Save, EditValue };

struct Win32TestDialogCall {
    Win32TestDialogKind kind;
    std::string title;         // the title shown ("" for none)
    std::string control_text;  // the edit control's text when shown (edit value)
    std::vector<std::pair<std::string, std::string>> filters;  // (display, patterns), as given
    DWORD flags;
    DWORD max_file;
    HWND owner;
};

// Back to the defaults: no script, nothing recorded, headless rule in force, program "zenity".
void Win32Test_ResetDialogs();
// Scripted answers, used in order before any program is started: a path or text, or cancel.
void Win32Test_ScriptDialogAnswer(const std::string& answer);
void Win32Test_ScriptDialogCancel();
std::vector<Win32TestDialogCall> Win32Test_DialogCalls();
// Not headless: the dialog program is started even without a display.
void Win32Test_DialogsNotHeadless(bool on);
// The dialog program, a name found on PATH or a path.
void Win32Test_SetDialogProgram(const std::string& program);
// Runs while a dialog is shown (scripted or not), before its answer is taken.
void Win32Test_OnDialogShown(std::function<void()> hook);
