// ShellExecuteA over SDL_OpenURL. SDL starts xdg-open through a double fork with an argument
// vector, so the text is never interpreted by a shell and no child is left to reap.
#include "sys/win32/win32_shell.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "sys/win32/win32_base.h"
#include "sys/win32/win32_shell_internal.h"

namespace {

// Answers as the platform gives them: above 32 is success.
constexpr intptr_t kShellOk = 42;
constexpr intptr_t kFileNotFound = 2;
constexpr intptr_t kAccessDenied = 5;
constexpr intptr_t kNoAssociation = 31;

HINSTANCE Answer(intptr_t value) {
    return reinterpret_cast<HINSTANCE>(value);
}

}  // namespace

Win32ShellState& Win32_Shell() {
    static Win32ShellState state;
    return state;
}

HINSTANCE ShellExecuteA(HWND, const char* verb, const char* file, const char* parameters, const char* folder,
                        int show) {
    if (!verb || strcmp(verb, "open") != 0 || parameters || folder) return Answer(kNoAssociation);
    if (!file || !file[0] || file[0] == '-') return Answer(kFileNotFound);
    Win32ShellState& s = Win32_Shell();
    if (s.fail) return Answer(kAccessDenied);
    if (s.record) {
        s.calls.push_back({verb, file, show});
        return Answer(kShellOk);
    }
    if (Win32_IsHeadless()) {
        fprintf(stderr, "open (headless): %s\n", file);
        return Answer(kShellOk);
    }
    return Answer(SDL_OpenURL(file) == 0 ? kShellOk : kAccessDenied);
}
