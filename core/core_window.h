// The engine's one top-level window: creation and destruction, the window procedure that
// turns window messages into key states and program events, activation, and the mouse
// cursors the program chooses by name. Main thread only.
#pragma once

#include "sys/win32/win32_window.h"

// Creates the window for the active video mode; true when a window exists afterwards.
bool ZNI_CreateWindow();
void ZNI_DestroyWindow();

LRESULT ZNI_WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Acts only when the activity changes: event 10, renderer and input, key states cleared.
void SetWindowActive(bool active);

// Key states of codes 0..254 become 0.
void ZNI_ClearKeyStates();

void ZNI_InitCursors();
void ZN_SetMouseCursor(const char* name);

// The procedure's last mouse position in window pixels (the wheel is posted from it).
void ZNI_GetLastMousePosition(int* x, int* y);
