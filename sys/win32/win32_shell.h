// Opening a web address or a mail link in the user's default application: ShellExecuteA as the
// engine calls it, backed by SDL_OpenURL (xdg-open started with an argument vector, not waited
// for, leaving no zombie; never a shell). Test controls: win32_shell_testctl.h.
#pragma once

#include "sys/win32/win32_types.h"

// Answers a value above 32 on success and 32 or below on failure, as a handle. Only the verb
// "open" with null parameters and folder is supported. A null or empty file, or one starting
// with '-' (xdg-open would read it as an option), fails and starts nothing; any other text is
// passed unchanged. Headless: nothing starts, "open (headless): <file>" goes to standard
// error, and the call succeeds.
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* folder, int show);

// The numeric answer of ShellExecuteA.
inline intptr_t Win32_ShellResult(HINSTANCE result) {
    return reinterpret_cast<intptr_t>(result);
}
