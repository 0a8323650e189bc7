// Private to sys/win32's window files: window records, the backend interface and the calls the
// window core, the translator, the backends and the single-instance listener share.
#pragma once

#include <SDL.h>

#include <string>

#include "sys/win32/win32_window.h"

// One registered class.
struct Win32Class {
    UINT style = 0;
    WNDPROC proc = nullptr;
    HBRUSH brush = nullptr;
    HICON icon = nullptr;
    HICON icon_small = nullptr;
    std::string name;
};

// Window record; HWND points at one. Outer rectangle in screen pixels.
struct HWND__ {
    uint32_t magic;
    WNDPROC proc;
    std::string title;
    DWORD style;
    DWORD ex_style;
    int x, y, width, height;  // outer rectangle
    bool shown_once;          // the first show/activate sends WM_ACTIVATE synchronously
    bool active;
    bool accepts_drops;
    uint32_t backend_id;  // SDL window id (recording backend: its own counter)
    SDL_Window* sdl_window;
};

// What the native window looks like, from the style.
struct Win32WindowShape {
    bool decorated;
    bool resizable;
    bool default_position;
    int x, y;  // client position when not default
    int client_width, client_height;
};

// A backend: SDL2 video (real or offscreen) or the recording one used by tests.
class Win32Backend {
   public:
    virtual ~Win32Backend() = default;
    // Starts video once; false when no driver can run (metrics then answer 0, windows fail).
    virtual bool Start() = 0;
    virtual bool DesktopSize(int* width, int* height) = 0;
    virtual bool CreateNativeWindow(HWND window, const Win32WindowShape& shape) = 0;
    virtual void DestroyNativeWindow(HWND window) = 0;
    virtual void PlaceNativeWindow(HWND window, int client_x, int client_y, int client_width,
                                   int client_height, bool repaint) = 0;
    virtual void ShowNativeWindow(HWND window, int command) = 0;
    virtual void RaiseNativeWindow(HWND window) = 0;
    virtual void SetDropsEnabled(bool enabled) = 0;
    // Mouse position relative to the window's client area.
    virtual void MousePosition(HWND window, int* x, int* y) = 0;
    // cursor_id is the IDC_ number; answers an opaque system cursor or null.
    virtual void* LoadSystemCursor(int cursor_id) = 0;
    virtual void ShowSystemCursor(void* cursor, int cursor_id) = 0;
    virtual bool PollEvent(SDL_Event* event) = 0;
    // Waits up to timeout_ms for one event.
    virtual bool WaitEvent(SDL_Event* event, int timeout_ms) = 0;
    // Every window call, for the test record ("SetFocus", "ShowWindow 1", ...).
    virtual void Note(const std::string& call) = 0;
    virtual void NoteDefWindowProc(const MSG& msg) = 0;
};

Win32Backend* Win32_Backend();
Win32Backend* Win32_CreateSDLBackend();
// Replaces the backend (tests); windows of the old one must be gone.
void Win32_SetBackend(Win32Backend* backend);

// Window registry.
const Win32Class* Win32_FindClass(const char* name);
bool Win32_IsWindow(HWND window);
HWND Win32_WindowFromBackendId(uint32_t id);
HWND Win32_LatestWindow();
// The window that has the keyboard focus, or null.
HWND Win32_ActiveWindow();
// Client size of the window's outer rectangle under its style.
void Win32_ClientSize(HWND window, int* width, int* height);

// Message queue.
void Win32_QueueMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD modifiers = 0);
void Win32_QueueMessageFront(const MSG& msg);
// Drops the queued messages of a destroyed window.
void Win32_ForgetWindowMessages(HWND window);
// Translates one SDL event into queued messages.
void Win32_TranslateEvent(const SDL_Event& event);
// Virtual key for an SDL scancode; 0 for keys without one.
UINT Win32_VirtualKeyFromScancode(int scancode);

// Drops: the HDROP of a file path, released after its WM_DROPFILES is dispatched.
HDROP Win32_CreateDrop(const char* path);
void Win32_ReleaseDrop(HDROP drop);

// Single instance: the listener reads the live window title and asks for restore-and-raise.
void Win32_InstanceSetWindowTitle(const char* title);
void Win32_InstanceRequestRaise();
// Runs a queued restore-and-raise on the main thread (from the message pump).
void Win32_InstanceRunRaise();

// Modifier bits kept in MSG::lPrivate.
constexpr DWORD WIN32_MOD_CTRL = 1;
constexpr DWORD WIN32_MOD_ALT = 2;
constexpr DWORD WIN32_MOD_SHIFT = 4;
