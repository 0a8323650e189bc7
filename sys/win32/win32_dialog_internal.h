// State shared by the dialog stand-in, its program runner and its test controls.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sys/win32/win32_dialog_testctl.h"

struct Win32DialogState {
    std::deque<std::optional<std::string>> script;  // nullopt: cancel
    std::vector<Win32TestDialogCall> calls;
    bool not_headless = false;
    std::string program = "zenity";
    std::function<void()> on_shown;
};

Win32DialogState& Win32_Dialogs();

// Runs the dialog program with these arguments (after the program name) and answers its
// output less the final line break, or nullopt for cancel: exit code other than 0, a signal,
// a failed start, more than 4096 bytes of output, or a quit signal before or while it runs.
std::optional<std::string> Win32_RunDialogProgram(const std::vector<std::string>& arguments);

// SetFocus of the window stand-in asks here first: true when target is a dialog control.
bool Win32_DialogSetFocus(HWND target, HWND* previous);
