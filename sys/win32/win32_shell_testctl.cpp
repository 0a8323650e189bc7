// Test controls of the shell stand-in.
#include "sys/win32/win32_shell_testctl.h"

#include "sys/win32/win32_shell_internal.h"

// Assigning a fresh state turns recording and forced failure off and drops every recorded call.
void Win32Test_ResetShell() {
    Win32_Shell() = Win32ShellState{};
}

void Win32Test_RecordShell(bool on) {
    Win32_Shell().record = on;
}

// Returned by value, so later calls never change a vector already handed out.
std::vector<Win32TestShellCall> Win32Test_ShellCalls() {
    return Win32_Shell().calls;
}

void Win32Test_FailShell(bool on) {
    Win32_Shell().fail = on;
}
