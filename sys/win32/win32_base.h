// Kernel, timer and message-box calls the engine makes, under the names it uses:
// critical sections, threads, thread ids, Sleep, the multimedia timer, the wall clock
// and MessageBox. Backed by the C++ library, POSIX and SDL message boxes; works headless.
// Tests steer it through win32_testctl.h.
#pragma once

#include <cstdint>
#include <ctime>

#include "sys/win32/win32_types.h"

// ---- Critical sections -----------------------------------------------------------------
// A recursive mutex: the owning thread may enter again and must leave as often.
struct Win32CriticalSectionImpl;
struct CRITICAL_SECTION {
    Win32CriticalSectionImpl* impl;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// ---- Threads ---------------------------------------------------------------------------
typedef DWORD (*LPTHREAD_START_ROUTINE)(void* parameter);

// Starts entry(parameter) at once on a detached thread with the default stack; null when the
// thread could not start. The handle carries the thread's completion for WaitForSingleObject;
// CloseHandle gives it up (the thread runs on, detached). A handle never closed costs a few
// bytes until exit.
HANDLE CreateThread(LPTHREAD_START_ROUTINE entry, void* parameter);

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;
// WAIT_OBJECT_0 once the thread's entry function has returned, WAIT_TIMEOUT when ms pass
// first (real time), WAIT_FAILED for a handle that is not an open thread handle.
DWORD WaitForSingleObject(HANDLE thread, DWORD ms);
BOOL CloseHandle(HANDLE thread);

// The kernel's id of the calling thread (gettid).
DWORD GetCurrentThreadId(void);

// ---- The process's threads (win32_threads.cpp) -------------------------------------------
// Service threads touch no engine state and run to the end of the process: the threads that
// already run when Win32_MarkRunningThreadsAsService is called (a sanitizer's, before any
// engine code; a runtime that starts its thread with the first thread start is made to start
// it), those that call Win32_MarkServiceThread for themselves (the single-instance listener),
// and those a library starts inside a Win32_LibraryThreadScope. A thread id reused by a later
// thread is not taken for one.
void Win32_MarkRunningThreadsAsService(void);
void Win32_MarkServiceThread(void);

// The process's threads other than the calling one and the service threads: threads the
// program or a library started, whatever started them. -1 when the process's thread list
// cannot be read.
int Win32_CountOtherThreads(void);

// Held around a call into a library that may start threads of its own which outlive the call
// (a GL driver's rasterisers, SDL's audio device watch): the threads it starts meanwhile become
// service threads. Meanwhile the calling thread bears a name of its own, which the library's
// threads take over unless they name themselves; a new thread bearing the name of a thread that
// ran already (another thread of the program started it) is not taken. Nests.
class Win32_LibraryThreadScope {
   public:
    Win32_LibraryThreadScope();
    ~Win32_LibraryThreadScope();
    Win32_LibraryThreadScope(const Win32_LibraryThreadScope&) = delete;
    Win32_LibraryThreadScope& operator=(const Win32_LibraryThreadScope&) = delete;
};

// ---- Time ------------------------------------------------------------------------------
// Millisecond sleep; ms <= 0 only yields.
void Sleep(int32_t ms);

// Milliseconds from a monotonic clock, wrapping at 32 bits.
DWORD timeGetTime(void);

// The tick already has millisecond resolution; accepted and ignored. Answers 0 (no error).
UINT timeBeginPeriod(UINT period_ms);

// Seconds since 1970-01-01 UTC.
int64_t Win32_GetUnixTime(void);

// Local calendar time of a Unix time (localtime_r); false when it cannot be converted.
bool Win32_LocalTime(int64_t unix_seconds, struct tm* out);

// ---- Message boxes ---------------------------------------------------------------------
constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_OKCANCEL = 0x00000001u;
constexpr UINT MB_YESNOCANCEL = 0x00000003u;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
constexpr UINT MB_TYPEMASK = 0x0000000Fu;
constexpr UINT MB_ICONMASK = 0x000000F0u;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The fixed handle meaning "no parent window".
HWND GetDesktopWindow(void);

// Modal box with exactly the buttons of type (MB_OK, MB_OKCANCEL or MB_YESNOCANCEL,
// optionally | MB_ICONEXCLAMATION). Returns IDOK, IDCANCEL, IDYES or IDNO. Headless (no
// display, offscreen or dummy video driver, or the box cannot be shown) it writes the box
// to standard error and answers the first button that is not Cancel. A quit signal (SIGINT,
// SIGTERM, SIGHUP) closes the box and answers 0, as does any box after one, headless too; the
// process that shows a box never outlives the game. A box that goes away without a button (its
// X connection cut) answers as its close button does: IDCANCEL, or IDOK with OK alone. Any thread.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The headless rule every desktop service shares: SDL's offscreen or dummy video driver, or
// neither DISPLAY nor WAYLAND_DISPLAY set.
bool Win32_IsHeadless(void);

// For the window stand-in: maps an engine window handle to its SDL window (as void*), so
// boxes owned by it get it as parent. Null (the default) leaves every box without one.
typedef void* (*Win32_WindowResolver)(HWND window);
void Win32_SetWindowResolver(Win32_WindowResolver resolver);
