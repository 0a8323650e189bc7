// For other stand-ins in sys/ only (the message box and the Direct3D 8 device): the SDL window
// behind an HWND. Engine code never includes this header.
#pragma once

#include "sys/win32/win32_types.h"

struct SDL_Window;

// Null for an unknown handle, and for windows of the recording backend.
SDL_Window* Win32_GetSDLWindow(HWND window);
// The client size of a live window; false for an unknown or destroyed handle.
bool Win32_GetClientSize(HWND window, int* width, int* height);
