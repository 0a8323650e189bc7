// Quit signals: SIGINT, SIGTERM and SIGHUP only set a flag (the main loop turns it into Quit) and
// then all three fall back to their default action, so a second one ends a stuck process at once. They also
// kill the processes that show message boxes and dialogs, which ends the waits for them; those
// processes die with the game however it ends (win32_signal_internal.h). A SIGHUP ignored at
// start (nohup) stays ignored. SIGQUIT keeps its default: dumping core is what it is for.
// A box process is a copy of the game: it must never run the game's exit-time work, which waits
// for threads that exist only in the game. Xlib's handlers for a lost connection (xkill, a window
// manager's force-close) and for protocol errors would call exit; in a box process ours end it at
// once instead, and tell the game its box went away without an answer.
// SIGXFSZ is caught and does nothing, so a write past the file-size limit fails (EFBIG) as on a
// full disk: the save answers false and the old file stays. A caught signal, unlike an ignored
// one, is back to its default in the programs the engine starts.
#include <SDL.h>
#include <X11/Xlib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "sys/win32/win32_signal_internal.h"
#include "sys/win32/win32_window.h"

namespace {

// More boxes at once than a game shows; one more waits for a slot.
constexpr int kBoxSlots = 64;

// Shared with the box processes forked from this one: each publishes its pid here and sees a
// quit signal that came before it did.
struct BoxPage {
    pid_t owner = 0;  // the process that made the page; a forked copy makes its own
    std::atomic<int> quit{0};
    std::atomic<pid_t> pids[kBoxSlots] = {};  // 0: none
    std::atomic<int> lost[kBoxSlots] = {};    // 1: the box went away without an answer
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used by signal handlers and across processes");

std::atomic<int> quit_signalled{0};
std::atomic<bool> installed{false};

std::atomic<BoxPage*> box_page{nullptr};
std::mutex box_mutex;            // making the page, claiming slots
bool box_slot_taken[kBoxSlots];  // under box_mutex
bool box_forks_hooked = false;   // under box_mutex
thread_local int box_slot = -1;  // the slot of the box this thread shows
int box_process_slot = -1;       // in a box process only: the slot of its box

XIOErrorHandler game_connection_lost = nullptr;  // Xlib's handlers as they were
XErrorHandler game_protocol_error = nullptr;

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnQuitSignal(int) {
    quit_signalled.store(1);
    const int saved = errno;
    // Any second quit signal, whichever, ends the process: this one's handler is reset already,
    // the others of ours are reset here (an ignored hangup stays ignored).
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    for (int signal : kQuitSignals) {
        struct sigaction now = {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == OnQuitSignal)
            sigaction(signal, &fallback, nullptr);
    }
    BoxPage* page = box_page.load();
    // A forked box process runs a copy of this handler: the page is not its own.
    if (!page || page->owner != getpid()) {
        errno = saved;
        return;
    }
    page->quit.store(1);
    for (std::atomic<pid_t>& pid : page->pids) {
        const pid_t box = pid.load();
        if (box > 0) kill(box, SIGKILL);
    }
    errno = saved;
}

// In the child of every fork; acts only in one forked by a thread that shows a box or a dialog.
// Killed rather than exiting: SDL takes an exit code of zenity's as the box closed, that is Cancel.
void OnForkChild() {
    const int slot = box_slot;
    if (slot < 0) return;
    box_slot = -1;
    BoxPage* page = box_page.load();
    box_process_slot = slot;
    // Dies with the thread that waits for it, and so with the game.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Published before the flag is read: the quit signal's handler kills this process, or this
    // process sees the flag. A parent that died before the prctl left an orphan. A box that went
    // away is not shown again, as SDL would with zenity once its own box failed.
    page->pids[slot].store(getpid());
    if (page->quit.load() || page->lost[slot].load() || getppid() != page->owner) kill(getpid(), SIGKILL);
}

void OnFileSizeSignal(int) {}

// Returns only outside a box process.
void EndLostBox() {
    if (box_process_slot < 0) return;
    box_page.load()->lost[box_process_slot].store(1);
    _exit(1);
}

int OnConnectionLost(Display* display) {
    EndLostBox();
    return game_connection_lost(display);
}

int OnProtocolError(Display* display, XErrorEvent* error) {
    EndLostBox();
    return game_protocol_error(display, error);
}

// Set once, before SDL sets its own handlers (which pass errors on to the ones they found) and
// before any box process is forked, which inherits them.
void GuardBoxConnections() {
    static std::once_flag once;
    std::call_once(once, [] {
        game_connection_lost = XSetIOErrorHandler(OnConnectionLost);
        game_protocol_error = XSetErrorHandler(OnProtocolError);
    });
}

}  // namespace

void Win32_InstallSignalHandlers() {
    if (installed.exchange(true)) return;
    // Whoever starts SDL first, it must not put its own handlers in place of these.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    GuardBoxConnections();
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // One-shot: the handler is reset to the default before it runs.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int signal : kQuitSignals) {
        // A hangup ignored from the start (nohup) stays ignored: the game outlives its terminal.
        struct sigaction before = {};
        if (signal == SIGHUP && sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    struct sigaction file_size = {};
    file_size.sa_handler = OnFileSizeSignal;
    sigemptyset(&file_size.sa_mask);
    file_size.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &file_size, nullptr);
}

bool Win32_QuitSignalled() {
    return quit_signalled.load() != 0;
}

// ---- Box processes ---------------------------------------------------------------------
bool Win32_BeginBoxProcess() {
    GuardBoxConnections();
    for (;;) {
        if (Win32_QuitSignalled()) return false;
        {
            std::lock_guard<std::mutex> lock(box_mutex);
            BoxPage* page = box_page.load();
            if (!page || page->owner != getpid()) {
                void* memory =
                    mmap(nullptr, sizeof(BoxPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
                // Without the page the box shows as it would without this guard.
                if (memory == MAP_FAILED) return true;
                page = new (memory) BoxPage;
                page->owner = getpid();
                for (bool& taken : box_slot_taken) taken = false;
                box_page.store(page);
            }
            if (!box_forks_hooked) box_forks_hooked = pthread_atfork(nullptr, nullptr, OnForkChild) == 0;
            for (int i = 0; i < kBoxSlots; ++i) {
                if (box_slot_taken[i]) continue;
                box_slot_taken[i] = true;
                page->lost[i].store(0);
                box_slot = i;
                break;
            }
        }
        if (box_slot >= 0) {
            // Checked after the page is published: a signal this misses has found the page.
            if (!Win32_QuitSignalled()) return true;
            Win32_EndBoxProcess();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool Win32_EndBoxProcess() {
    if (box_slot < 0) return false;
    std::lock_guard<std::mutex> lock(box_mutex);
    BoxPage* page = box_page.load();
    page->pids[box_slot].store(0);
    const bool lost = page->lost[box_slot].load() != 0;
    box_slot_taken[box_slot] = false;
    box_slot = -1;
    return lost;
}
