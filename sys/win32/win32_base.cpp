// Win32 base stand-in: critical sections over recursive mutexes, detached POSIX threads,
// gettid, a 32-bit monotonic millisecond tick, the wall clock, and MessageBox over SDL
// message boxes (whose processes end with the game) with a headless answer on standard error.
// Test controls: win32_testctl.cpp.
#include "sys/win32/win32_base.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "sys/win32/win32_hooks.h"
#include "sys/win32/win32_signal_internal.h"
#include "sys/win32/win32_window.h"

// ---- File-local state ------------------------------------------------------------------
struct Win32CriticalSectionImpl {
    std::recursive_mutex mutex;
};

namespace win32_base_hooks {

// Fake clock.
std::atomic<bool> fake_clock{false};
std::atomic<uint32_t> fake_tick{0};
std::atomic<uint32_t> fake_tick_step{0};
std::atomic<uint64_t> fake_slept{0};
std::atomic<int64_t> fake_unix_time{0};

// Thread controls.
std::mutex thread_ctl_mutex;
std::condition_variable thread_ctl_cv;
int thread_fail_count = 0;
bool thread_hold = false;
uint64_t thread_release_generation = 0;
int thread_held = 0;

// Message-box capture.
std::mutex box_mutex;
bool box_capture = false;
std::vector<int> box_script;
std::vector<Win32TestMessageBox> box_records;

}  // namespace win32_base_hooks

using namespace win32_base_hooks;

namespace {

std::atomic<uintptr_t> thread_handle_seq{0};
std::atomic<Win32_WindowResolver> window_resolver{nullptr};

// A value no real window handle takes: the desktop is "no parent".
HWND const desktop_window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));

// Completion signal of one thread, shared by the thread and its handle until CloseHandle.
struct ThreadSignal {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
};
std::mutex handle_mutex;
std::map<uintptr_t, std::shared_ptr<ThreadSignal>> thread_handles;

std::shared_ptr<ThreadSignal> FindThreadSignal(HANDLE handle) {
    std::lock_guard<std::mutex> lock(handle_mutex);
    auto it = thread_handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == thread_handles.end() ? nullptr : it->second;
}

struct ThreadStart {
    std::shared_ptr<ThreadSignal> signal;
    LPTHREAD_START_ROUTINE entry;
    void* parameter;
    bool hold;
    uint64_t generation;
};

void* ThreadMain(void* arg) {
    ThreadStart start = *static_cast<ThreadStart*>(arg);
    delete static_cast<ThreadStart*>(arg);
    if (start.hold) {
        std::unique_lock<std::mutex> lock(thread_ctl_mutex);
        ++thread_held;
        thread_ctl_cv.wait(lock, [&] { return thread_release_generation != start.generation; });
        --thread_held;
    }
    start.entry(start.parameter);
    {
        std::lock_guard<std::mutex> lock(start.signal->mutex);
        start.signal->done = true;
    }
    start.signal->done_cv.notify_all();
    return nullptr;
}

uint32_t RealTick() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps at 32 bits like the platform timer
}

}  // namespace

// ---- Critical sections -----------------------------------------------------------------
void InitializeCriticalSection(CRITICAL_SECTION* section) {
    section->impl = new Win32CriticalSectionImpl;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    section->impl->mutex.lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    section->impl->mutex.unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    delete section->impl;
    section->impl = nullptr;
}

// ---- Threads ---------------------------------------------------------------------------
HANDLE CreateThread(LPTHREAD_START_ROUTINE entry, void* parameter) {
    std::shared_ptr<ThreadSignal> signal(new (std::nothrow) ThreadSignal);
    if (!signal) return nullptr;
    ThreadStart* start = new (std::nothrow) ThreadStart{signal, entry, parameter, false, 0};
    if (!start) {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(thread_ctl_mutex);
        if (thread_fail_count > 0) {
            --thread_fail_count;
            delete start;
            return nullptr;
        }
        start->hold = thread_hold;
        start->generation = thread_release_generation;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete start;
        return nullptr;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The handle is registered before the thread runs, so a wait never misses its end.
    uintptr_t handle = ++thread_handle_seq;
    {
        std::lock_guard<std::mutex> lock(handle_mutex);
        thread_handles[handle] = signal;
    }
    pthread_t thread;
    int result = pthread_create(&thread, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (result != 0) {
        delete start;
        std::lock_guard<std::mutex> lock(handle_mutex);
        thread_handles.erase(handle);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(handle);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
    std::shared_ptr<ThreadSignal> signal = FindThreadSignal(handle);
    if (!signal) return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(signal->mutex);
    if (ms == INFINITE) {
        signal->done_cv.wait(lock, [&] { return signal->done; });
        return WAIT_OBJECT_0;
    }
    bool done = signal->done_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return signal->done; });
    return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(handle_mutex);
    return thread_handles.erase(reinterpret_cast<uintptr_t>(handle)) ? TRUE : FALSE;
}

namespace {
// The drawing entries ask for the thread id on every call: one system call per thread, not
// per question. A forked child's only thread gets its own id again.
thread_local DWORD cached_thread_id = 0;
void ForgetThreadIdInChild() {
    cached_thread_id = 0;
}
}  // namespace

DWORD GetCurrentThreadId(void) {
    if (cached_thread_id == 0) {
        static const int registered = pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild);
        (void)registered;
        cached_thread_id = static_cast<DWORD>(syscall(SYS_gettid));
    }
    return cached_thread_id;
}

// ---- Time ------------------------------------------------------------------------------
void Sleep(int32_t ms) {
    if (fake_clock.load()) {
        if (ms > 0) {
            fake_tick.fetch_add(static_cast<uint32_t>(ms));
            fake_slept.fetch_add(static_cast<uint64_t>(ms));
        }
        sched_yield();
        return;
    }
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

DWORD timeGetTime(void) {
    if (fake_clock.load()) {
        return fake_tick.fetch_add(fake_tick_step.load());
    }
    return RealTick();
}

UINT timeBeginPeriod(UINT) {
    return 0;
}

int64_t Win32_GetUnixTime(void) {
    if (fake_clock.load()) {
        return fake_unix_time.load();
    }
    return static_cast<int64_t>(time(nullptr));
}

bool Win32_LocalTime(int64_t unix_seconds, struct tm* out) {
    time_t t = static_cast<time_t>(unix_seconds);
    return localtime_r(&t, out) != nullptr;
}

// ---- Message boxes ---------------------------------------------------------------------
namespace {

struct BoxButton {
    int id;
    const char* label;
};

// Windows order, left to right.
int ButtonsOf(UINT type, BoxButton out[3]) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            out[0] = {IDOK, "OK"};
            out[1] = {IDCANCEL, "Cancel"};
            return 2;
        case MB_YESNOCANCEL:
            out[0] = {IDYES, "Yes"};
            out[1] = {IDNO, "No"};
            out[2] = {IDCANCEL, "Cancel"};
            return 3;
        default:
            out[0] = {IDOK, "OK"};
            return 1;
    }
}

const char* LabelOf(const BoxButton* buttons, int count, int id) {
    for (int i = 0; i < count; ++i) {
        if (buttons[i].id == id) {
            return buttons[i].label;
        }
    }
    return "?";
}

// The first button that is not Cancel, reported on standard error; after a quit signal 0, as a
// box in a window answers then.
int HeadlessAnswer(const char* text, const char* caption, const BoxButton* buttons, int count) {
    const int answer = Win32_QuitSignalled() ? 0 : buttons[0].id;
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += (i ? ", " : "");
        list += buttons[i].label;
    }
    fprintf(stderr, "[MessageBox] %s: %s\n[MessageBox] buttons: %s; answer: %s\n", caption ? caption : "",
            text ? text : "", list.c_str(), answer ? LabelOf(buttons, count, answer) : "none (quit signal)");
    fflush(stderr);
    return answer;
}

// The answer of Escape and of the window's close button: Cancel where there is one, else OK.
int CloseAnswer(const BoxButton* buttons, int count) {
    for (int i = 0; i < count; ++i) {
        if (buttons[i].id == IDCANCEL) {
            return IDCANCEL;
        }
    }
    return IDOK;
}

int ShowWithSdl(HWND owner, const char* text, const char* caption, UINT type, const BoxButton* buttons,
                int count, bool* shown) {
    SDL_MessageBoxButtonData data[3];
    const int escape_id = CloseAnswer(buttons, count);
    for (int i = 0; i < count; ++i) {
        Uint32 flags = 0;
        if (i == 0) {
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        }
        if (buttons[i].id == escape_id) {
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        }
        data[i] = {flags, buttons[i].id, buttons[i].label};
    }
    SDL_Window* parent = nullptr;
    Win32_WindowResolver resolver = window_resolver.load();
    if (owner && owner != desktop_window && resolver) {
        parent = static_cast<SDL_Window*>(resolver(owner));
    }
    SDL_MessageBoxData box{};
    box.flags =
        ((type & MB_ICONMASK) == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION) |
        SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = parent;
    box.title = caption ? caption : "";
    box.message = text ? text : "";
    box.numbuttons = count;
    box.buttons = data;
    int pressed = -1;
    *shown = SDL_ShowMessageBox(&box, &pressed) == 0;
    // Closing the box without a button is Escape.
    return pressed < 0 ? escape_id : pressed;
}

}  // namespace

HWND GetDesktopWindow(void) {
    return desktop_window;
}

bool Win32_IsHeadless() {
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        driver = SDL_GetCurrentVideoDriver();
    }
    if (driver && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0)) {
        return true;
    }
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return !(display && *display) && !(wayland && *wayland);
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    BoxButton buttons[3];
    int count = ButtonsOf(type, buttons);
    {
        std::unique_lock<std::mutex> lock(box_mutex);
        if (box_capture) {
            int answer;
            if (!box_script.empty()) {
                answer = box_script.front();
                box_script.erase(box_script.begin());
            } else {
                lock.unlock();
                answer = HeadlessAnswer(text, caption, buttons, count);
                lock.lock();
            }
            box_records.push_back({caption ? caption : "", text ? text : "", type, owner, answer});
            return answer;
        }
    }
    if (!Win32_IsHeadless()) {
        // A quit signal closes the box, and no box shows after one: the game is ending. The
        // answer is then 0, a failed MessageBox's, whatever was pressed meanwhile.
        if (!Win32_BeginBoxProcess()) {
            return 0;
        }
        bool shown = false;
        int answer = ShowWithSdl(owner, text, caption, type, buttons, count, &shown);
        const bool lost = Win32_EndBoxProcess();
        if (Win32_QuitSignalled()) {
            return 0;
        }
        if (shown) {
            return answer;
        }
        // Gone without a button (killed through its X connection): as closed by its close button.
        if (lost) {
            return CloseAnswer(buttons, count);
        }
    }
    return HeadlessAnswer(text, caption, buttons, count);
}

void Win32_SetWindowResolver(Win32_WindowResolver resolver) {
    window_resolver.store(resolver);
}
