// State shared by the shell stand-in and its test controls.
#pragma once

#include <vector>

#include "sys/win32/win32_shell_testctl.h"

struct Win32ShellState {
    bool record = false;
    bool fail = false;
    std::vector<Win32TestShellCall> calls;
};

Win32ShellState& Win32_Shell();
