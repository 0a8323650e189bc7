// Window, window messages, system metrics, cursors, dropped files and quit signals: the Win32
// calls the engine makes for its one top-level window, in our own declarations.
// Backed by SDL2 video and events (a real window, or SDL's offscreen driver when there is no
// display); tests switch to a recording backend through win32_window_testctl.h.
// Messages are handled on the main thread only; the quit-signal flag may be read anywhere.
#pragma once

#include "sys/win32/win32_types.h"

typedef struct HMENU__* HMENU;
typedef uint16_t ATOM;
typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Resource ids passed where a name is expected (icons, cursors).
#define MAKEINTRESOURCE(id) ((const char*)(uintptr_t)(WORD)(id))

// ---- Messages ----
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_INPUT = 0x00FF;  // raw input records, once registered (sys/rawinput)
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_DROPFILES = 0x0233;

// WM_ACTIVATE: low word of wParam; the high word is non-zero when the window is minimised.
constexpr UINT WA_INACTIVE = 0;
constexpr UINT WA_ACTIVE = 1;
constexpr UINT WA_CLICKACTIVE = 2;

// WM_SIZE wParam; lParam is client width | height << 16.
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

// Mouse messages: wParam button flags; lParam is x | y << 16, never negative.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// PeekMessage
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// ShowWindow
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;

// ---- Virtual keys the scancode table produces (letters and digits are their ASCII codes) ----
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;  // Alt
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_CLEAR = 0x0C;
constexpr UINT VK_SELECT = 0x29;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_HELP = 0x2F;
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SEPARATOR = 0x6C;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F12 = 0x7B;

// ---- Styles ----
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;  // both bits: title bar with frame
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100u;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
constexpr DWORD CS_VREDRAW = 0x0001u;
constexpr DWORD CS_HREDRAW = 0x0002u;
constexpr int CW_USEDEFAULT = (int)0x80000000u;

// ---- System metrics ----
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;

// ---- Cursors (LoadCursor with a null instance) ----
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_HELP MAKEINTRESOURCE(32651)

// ---- Records ----
struct WNDCLASSEX {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD lPrivate;  // stand-in: modifier keys held when a key message was made
};

// ---- Class and window ----
// Registers a class by name; a second registration of a name answers 0 and keeps the first.
ATOM RegisterClassEx(const WNDCLASSEX* window_class);
// Icons come from resources, which do not exist here: always null.
HICON LoadIcon(HINSTANCE instance, const char* name);
// x, y, width, height are the outer rectangle; the client area is the outer size less the
// style's frame (see AdjustWindowRect). Null for an unknown class or when no window can be made.
HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// First the procedure gets WM_ACTIVATE(WA_INACTIVE) when the window is active, then WM_DESTROY.
BOOL DestroyWindow(HWND window);
// Grows a client rectangle to the outer one: 8 per side, plus a 23 caption when WS_CAPTION.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
int GetSystemMetrics(int index);

// The first of these to show or activate a window sends it WM_ACTIVATE(WA_ACTIVE) before it
// returns, as the system does.
HWND SetFocus(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND SetActiveWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL ValidateRect(HWND window, const RECT* rect);

// ---- Messages ----
// Pumps the system events into the queue; answers whether a message waits.
BOOL PeekMessage(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
// Takes the next message, waiting only while the queue is empty; 0 for WM_QUIT.
BOOL GetMessage(MSG* msg, HWND window, UINT filter_min, UINT filter_max);
// Adds WM_CHAR for Backspace, Tab, Enter, Escape and Ctrl+letter key-downs.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exit_code);
// Does nothing and answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// ---- Dropped files (WM_DROPFILES wParam is the HDROP; valid until its dispatch returns) ----
void DragAcceptFiles(HWND window, BOOL accept);
// index 0xFFFFFFFF answers the file count; a null buffer answers the path length.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
// The mouse position in client coordinates; TRUE when inside the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

// ---- Cursors ----
// System cursors by IDC_ id (UPARROW and HELP show the arrow); null for any other request.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
// Shows the cursor; null hides it. Answers the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);

// ---- Signals ----
// SIGINT, SIGTERM and SIGHUP set a flag, close the message boxes and dialogs that wait (MessageBox,
// the file and edit-value dialogs) and fall back to their default action, so a second one ends the
// process at once. A SIGHUP ignored at start (nohup) stays ignored; SIGQUIT keeps its default. SIGXFSZ never
// ends the process: a write past the file-size limit fails with EFBIG instead, as on a full disk. Installed
// with the video system; the entry point may install earlier.
void Win32_InstallSignalHandlers();
// True once a quit signal arrived; the main loop checks it once a turn and quits.
bool Win32_QuitSignalled();
