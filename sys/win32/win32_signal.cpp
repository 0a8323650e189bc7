// Quit signals: SIGINT and SIGTERM only set a flag (the main loop turns it into Quit) and then
// fall back to their default action, so a second signal ends a stuck process at once.
// SIGXFSZ is caught and does nothing, so a write past the file-size limit fails (EFBIG) as on a
// full disk: the save answers false and the old file stays. A caught signal, unlike an ignored
// one, is back to its default in the programs the engine starts.
#include <SDL.h>
#include <signal.h>

#include <atomic>

#include "sys/win32/win32_window.h"

namespace {

volatile sig_atomic_t quit_signalled = 0;
std::atomic<bool> installed{false};

void OnQuitSignal(int) {
    quit_signalled = 1;
}

void OnFileSizeSignal(int) {}

}  // namespace

void Win32_InstallSignalHandlers() {
    if (installed.exchange(true)) return;
    // Whoever starts SDL first, it must not put its own handlers in place of these.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // One-shot: the handler is reset to the default before it runs.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction file_size = {};
    file_size.sa_handler = OnFileSizeSignal;
    sigemptyset(&file_size.sa_mask);
    file_size.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &file_size, nullptr);
}

bool Win32_QuitSignalled() {
    return quit_signalled != 0;
}
