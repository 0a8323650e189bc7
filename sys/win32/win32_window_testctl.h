// Test control of the window stand-in (tests only): the recording backend, message and SDL event
// injection, screen size and mouse position, window-creation failure, and the record of calls.
#pragma once

#include <string>
#include <vector>

#include "sys/win32/win32_window.h"

union SDL_Event;

// Switches to the recording backend (no display, every call recorded) and clears its record.
// Windows of the previous backend are forgotten.
void Win32Test_UseRecordingBackend();
// Clears the recorded calls (not the windows or classes).
void Win32Test_ClearRecord();

void Win32Test_SetScreenSize(int width, int height);
// Client coordinates of the mouse, for DragQueryPoint and the wheel.
void Win32Test_SetMousePosition(int x, int y);
// The next CreateWindowEx answers null.
void Win32Test_FailNextCreateWindow();

// A message for the queue, as if posted; the next PeekMessage sees it.
void Win32Test_InjectMessage(const MSG& msg);
// An SDL event for the recording backend's event source; it is translated at the next pump.
// Events naming window id 0 go to the newest window. Drop events own their file (SDL_strdup).
void Win32Test_InjectEvent(const SDL_Event& event);
// The id the translator knows a recording window by.
uint32_t Win32Test_WindowId(HWND window);

struct Win32TestClass {
    bool registered;
    UINT style;
    WNDPROC proc;
    HBRUSH brush;
    std::string name;
};
Win32TestClass Win32Test_GetClass(const char* name);

struct Win32TestCreateCall {
    DWORD ex_style;
    std::string title;
    DWORD style;
    int x, y, width, height;          // outer, as asked
    int client_width, client_height;  // what the native window gets
    bool decorated, resizable, default_position;
};
// Every CreateWindowEx that reached the backend (also the failed ones).
std::vector<Win32TestCreateCall> Win32Test_CreateCalls();

struct Win32TestMoveCall {
    int x, y, width, height;
    BOOL repaint;
    int client_x, client_y, client_width, client_height;
};
std::vector<Win32TestMoveCall> Win32Test_MoveCalls();

// Window calls in order: "SetFocus", "SetForegroundWindow", "SetActiveWindow", "ShowWindow 1",
// "UpdateWindow", "DragAcceptFiles 1", "DestroyWindow", "CreateWindowEx ...", "MoveWindow ...",
// "RegisterClassEx <name>", "SetCursor <IDC number>" and "SetCursor hidden".
std::vector<std::string> Win32Test_Calls();
// Messages that reached DefWindowProc.
std::vector<MSG> Win32Test_DefWindowProcMessages();
// Whether SDL drop events are on.
bool Win32Test_DropsEnabled();
// The scancode table: virtual key for an SDL scancode, 0 for keys without one.
UINT Win32_VirtualKeyFromScancode(int scancode);
