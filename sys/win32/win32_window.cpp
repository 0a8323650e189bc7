// Window classes, window records, frame arithmetic, system metrics and the show/activate/destroy
// rules. The native side lives in a backend (SDL2 or recording); this file keeps the Win32
// semantics the engine relies on: synchronous WM_ACTIVATE on first show and on destroy.
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "sys/win32/win32_dialog_internal.h"
#include "sys/win32/win32_sdl.h"
#include "sys/win32/win32_window_internal.h"

namespace {

// Keeps the registries of window classes and window records, and drives a backend, created on
// first use, for everything native. Creation looks up a registered class and converts the outer
// rectangle to a client size and position using the fixed frame and caption sizes. The record is
// added only after the backend has made the native window. Show, focus and activate raise the
// native window and send WM_ACTIVATE synchronously once per window. Destroy sends WM_ACTIVATE (if
// active) and WM_DESTROY, then drops the record. A handle is valid while its record is listed and
// carries WINDOW_MAGIC.
constexpr uint32_t WINDOW_MAGIC = 0x57494E44;  // "WIND"
// Every captioned window uses these sizes: a {0,0,0,0} rectangle grows to {-8,-31,8,8}, so a
// 640x480 outer window has a 624x441 client area.
constexpr int FRAME_SIZE = 8;
constexpr int CAPTION_SIZE = 23;

std::vector<Win32Class> classes;
// Owns every window record, and an HWND is the address of one. Order matters, because
// Win32_LatestWindow answers the last entry.
std::vector<std::unique_ptr<HWND__>> windows;
std::unique_ptr<Win32Backend> backend;

bool HasCaption(DWORD style) {
    return (style & WS_CAPTION) == WS_CAPTION;
}

// Outer rectangle to client size (the inverse of AdjustWindowRect).
void ClientFromOuter(DWORD style, int width, int height, int* client_width, int* client_height) {
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRect(&frame, style, FALSE);
    *client_width = width - (frame.right - frame.left);
    *client_height = height - (frame.bottom - frame.top);
    // A frame larger than the outer size gives a zero client size rather than a negative one.
    if (*client_width < 0) *client_width = 0;
    if (*client_height < 0) *client_height = 0;
}

void CallProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window->proc) window->proc(window, message, wparam, lparam);
}

// The first show or activation of a window, as the system does it: WM_ACTIVATE before the
// call returns, so the engine sees an active window without waiting for a focus event.
void ActivateOnce(HWND window) {
    // Only the first call per window sends the message. Later focus changes come from translated
    // SDL focus events, which skip windows already marked active.
    if (window->shown_once) return;
    window->shown_once = true;
    window->active = true;
    CallProc(window, WM_ACTIVATE, WA_ACTIVE, 0);
}

}  // namespace

// ---- Backend and registry ----

Win32Backend* Win32_Backend() {
    // Created lazily as the SDL backend unless Win32_SetBackend installed another first.
    if (!backend) backend.reset(Win32_CreateSDLBackend());
    return backend.get();
}

// Clears the records before swapping backends, so existing HWNDs stop passing Win32_IsWindow; no
// WM_DESTROY is sent for them.
void Win32_SetBackend(Win32Backend* replacement) {
    windows.clear();
    backend.reset(replacement);
}

HWND Win32_ActiveWindow() {
    // Answers the first record marked active, in creation order.
    for (const auto& w : windows)
        if (w->active) return w.get();
    return nullptr;
}

bool Win32_IsWindow(HWND window) {
    if (!window) return false;
    for (const auto& w : windows) {
        // Needs both list membership and the magic; DestroyWindow clears the magic before it
        // removes the record.
        if (w.get() == window) return window->magic == WINDOW_MAGIC;
    }
    return false;
}

HWND Win32_WindowFromBackendId(uint32_t id) {
    for (const auto& w : windows) {
        if (w->backend_id == id) return w.get();
    }
    return nullptr;
}

HWND Win32_LatestWindow() {
    return windows.empty() ? nullptr : windows.back().get();
}

void Win32_ClientSize(HWND window, int* width, int* height) {
    ClientFromOuter(window->style, window->width, window->height, width, height);
}

SDL_Window* Win32_GetSDLWindow(HWND window) {
    return Win32_IsWindow(window) ? window->sdl_window : nullptr;
}

bool Win32_GetClientSize(HWND window, int* width, int* height) {
    if (!Win32_IsWindow(window)) return false;
    Win32_ClientSize(window, width, height);
    return true;
}

// ---- Classes ----

ATOM RegisterClassEx(const WNDCLASSEX* window_class) {
    // Rejects a missing name, a missing procedure and a name already registered. Names compare
    // case-sensitively.
    if (!window_class || !window_class->lpszClassName || !window_class->lpfnWndProc) return 0;
    for (const Win32Class& c : classes) {
        if (c.name == window_class->lpszClassName) return 0;
    }
    Win32Class c;
    c.style = window_class->style;
    c.proc = window_class->lpfnWndProc;
    c.brush = window_class->hbrBackground;
    c.icon = window_class->hIcon;
    c.icon_small = window_class->hIconSm;
    c.name = window_class->lpszClassName;
    classes.push_back(c);
    Win32_Backend()->Note("RegisterClassEx " + c.name);
    // The first class registered gets 0xC001, the second 0xC002.
    return (ATOM)(0xC000 + classes.size());
}

const Win32Class* Win32_FindClass(const char* name) {
    if (!name) return nullptr;
    for (const Win32Class& c : classes) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

HICON LoadIcon(HINSTANCE, const char*) {
    return nullptr;
}

// ---- Windows ----

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL) {
    if (!rect) return FALSE;
    // Only a window with the full caption style gains borders; any other style leaves the
    // rectangle unchanged.
    if (HasCaption(style)) {
        rect->left -= FRAME_SIZE;
        rect->right += FRAME_SIZE;
        rect->top -= CAPTION_SIZE + FRAME_SIZE;
        rect->bottom += FRAME_SIZE;
    }
    return TRUE;
}

HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, int x,
                    int y, int width, int height, HWND, HMENU, HINSTANCE, void*) {
    const Win32Class* window_class = Win32_FindClass(class_name);
    if (!window_class) return nullptr;
    Win32Backend* b = Win32_Backend();

    // The record stays owned by this local until the backend has created the native window, so a
    // failure frees it and leaves the registry unchanged.
    auto window = std::make_unique<HWND__>();
    window->magic = WINDOW_MAGIC;
    window->proc = window_class->proc;
    window->title = window_name ? window_name : "";
    window->style = style;
    window->ex_style = ex_style;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->shown_once = false;
    window->active = false;
    window->accepts_drops = false;
    window->backend_id = 0;
    window->sdl_window = nullptr;

    Win32WindowShape shape;
    shape.decorated = HasCaption(style);
    // A window is resizable only with a caption plus a maximize box or a thick frame.
    shape.resizable = shape.decorated && (style & (WS_MAXIMIZEBOX | WS_THICKFRAME)) != 0;
    shape.default_position = (x == CW_USEDEFAULT);
    ClientFromOuter(style, width, height, &shape.client_width, &shape.client_height);
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRect(&frame, style, FALSE);
    // The backend gets the client area's origin. Example: a captioned window at (100, 50) gives
    // (108, 81).
    shape.x = x - frame.left;
    shape.y = y - frame.top;

    char note[512];
    std::snprintf(note, sizeof(note), "CreateWindowEx 0x%X %s 0x%X %d %d %d %d client %dx%d", ex_style,
                  window->title.c_str(), style, x, y, width, height, shape.client_width, shape.client_height);
    b->Note(note);
    if (!b->Start() || !b->CreateNativeWindow(window.get(), shape)) return nullptr;

    windows.push_back(std::move(window));
    HWND result = windows.back().get();
    // The instance title follows the newest window.
    Win32_InstanceSetWindowTitle(result->title.c_str());
    return result;
}

BOOL DestroyWindow(HWND window) {
    if (!Win32_IsWindow(window)) return FALSE;
    Win32_Backend()->Note("DestroyWindow");
    // Deactivation comes before WM_DESTROY, so the procedure still sees a valid window. Once the
    // record is erased, any kept handle fails Win32_IsWindow.
    if (window->active) {
        window->active = false;
        CallProc(window, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    CallProc(window, WM_DESTROY, 0, 0);
    Win32_Backend()->DestroyNativeWindow(window);
    window->magic = 0;
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (it->get() == window) {
            windows.erase(it);
            break;
        }
    }
    Win32_ForgetWindowMessages(window);
    HWND latest = Win32_LatestWindow();
    // The title falls back to the newest remaining window, or to none.
    Win32_InstanceSetWindowTitle(latest ? latest->title.c_str() : nullptr);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    if (!Win32_IsWindow(window)) return FALSE;
    char note[128];
    std::snprintf(note, sizeof(note), "MoveWindow %d %d %d %d %d", x, y, width, height, repaint);
    Win32_Backend()->Note(note);
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRect(&frame, window->style, FALSE);
    int client_width = 0;
    int client_height = 0;
    Win32_ClientSize(window, &client_width, &client_height);
    // Placement uses the client origin and size derived from the new outer rectangle, the same way
    // CreateWindowEx does.
    Win32_Backend()->PlaceNativeWindow(window, x - frame.left, y - frame.top, client_width, client_height,
                                       repaint != FALSE);
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN: {
            int width = 0;
            int height = 0;
            Win32Backend* b = Win32_Backend();
            // The screen size is 0 when the backend cannot start or cannot report the desktop
            // size.
            if (!b->Start() || !b->DesktopSize(&width, &height)) return 0;
            return index == SM_CXSCREEN ? width : height;
        }
        case SM_CXFRAME:
        case SM_CYFRAME:
            return FRAME_SIZE;
        case SM_CYCAPTION:
            return CAPTION_SIZE;
        default:
            return 0;
    }
}

// ---- Show and activate ----

HWND SetFocus(HWND window) {
    HWND previous_control = nullptr;
    // Dialog controls are handled first, and that path answers the previously focused control.
    if (Win32_DialogSetFocus(window, &previous_control)) return previous_control;
    if (!Win32_IsWindow(window)) return nullptr;
    Win32_Backend()->Note("SetFocus");
    // Answers the newest window, whatever had focus before.
    HWND previous = Win32_LatestWindow();
    Win32_Backend()->RaiseNativeWindow(window);
    ActivateOnce(window);
    return previous;
}

BOOL SetForegroundWindow(HWND window) {
    if (!Win32_IsWindow(window)) return FALSE;
    Win32_Backend()->Note("SetForegroundWindow");
    Win32_Backend()->RaiseNativeWindow(window);
    ActivateOnce(window);
    return TRUE;
}

HWND SetActiveWindow(HWND window) {
    if (!Win32_IsWindow(window)) return nullptr;
    Win32_Backend()->Note("SetActiveWindow");
    Win32_Backend()->RaiseNativeWindow(window);
    ActivateOnce(window);
    return window;
}

BOOL ShowWindow(HWND window, int command) {
    if (!Win32_IsWindow(window)) return FALSE;
    Win32_Backend()->Note("ShowWindow " + std::to_string(command));
    // The return value says whether the window had been shown before this call. SW_HIDE never
    // activates.
    bool was_shown = window->shown_once;
    Win32_Backend()->ShowNativeWindow(window, command);
    if (command != SW_HIDE) ActivateOnce(window);
    return was_shown ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
    if (!Win32_IsWindow(window)) return FALSE;
    Win32_Backend()->Note("UpdateWindow");
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
    return Win32_IsWindow(window) ? TRUE : FALSE;
}

void DragAcceptFiles(HWND window, BOOL accept) {
    if (!Win32_IsWindow(window)) return;
    Win32_Backend()->Note(accept ? "DragAcceptFiles 1" : "DragAcceptFiles 0");
    // Stores the flag that TranslateDrop checks before queueing WM_DROPFILES.
    window->accepts_drops = accept != FALSE;
    Win32_Backend()->SetDropsEnabled(window->accepts_drops);
}
