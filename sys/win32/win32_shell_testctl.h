// Test controls of the shell stand-in (tests only; the engine never includes this).
#pragma once

#include <string>
#include <vector>

#include "sys/win32/win32_shell.h"

struct Win32TestShellCall {
    std::string verb;
    std::string file;
    int show;
};

void Win32Test_ResetShell();  // real opening, nothing recorded, no forced failure
// Recording on: calls that would open something are recorded instead (and succeed).
void Win32Test_RecordShell(bool on);
std::vector<Win32TestShellCall> Win32Test_ShellCalls();
void Win32Test_FailShell(bool on);  // every call that would open something fails
