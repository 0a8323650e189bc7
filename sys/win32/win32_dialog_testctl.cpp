// Test controls of the dialog stand-in.
#include "sys/win32/win32_dialog_testctl.h"

#include "sys/win32/win32_dialog_internal.h"

void Win32Test_ResetDialogs() {
    // Replaces the whole state, including the program name and the shown hook.
    Win32_Dialogs() = Win32DialogState{};
}

void Win32Test_ScriptDialogAnswer(const std::string& answer) {
    // Answers are taken first in, first out, one for each dialog shown.
    Win32_Dialogs().script.push_back(answer);
}

void Win32Test_ScriptDialogCancel() {
    // A nullopt entry makes Show answer cancel.
    Win32_Dialogs().script.push_back(std::nullopt);
}

std::vector<Win32TestDialogCall> Win32Test_DialogCalls() {
    return Win32_Dialogs().calls;
}

void Win32Test_DialogsNotHeadless(bool on) {
    Win32_Dialogs().not_headless = on;
}

void Win32Test_SetDialogProgram(const std::string& program) {
    Win32_Dialogs().program = program;
}

void Win32Test_OnDialogShown(std::function<void()> hook) {
    Win32_Dialogs().on_shown = std::move(hook);
}
