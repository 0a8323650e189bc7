// Raw input from several mice, in our own declarations: the device list, registration for
// mouse records and the records themselves, which arrive as WM_INPUT messages (wParam RIM_INPUT,
// lParam the record handle) while the engine window has the focus. The engine reaches the three
// list/register/read calls by name through LoadLibrary("user32.dll") and GetProcAddress.
// Backed by XInput2 on X11, else evdev devices where readable, else no device (rawinput.cpp).
// Main thread only; GetLastError is per thread.
#pragma once

#include "sys/win32/win32_error.h"
#include "sys/win32/win32_types.h"

typedef uint16_t USHORT;
typedef uint32_t ULONG;
typedef struct HRAWINPUT__* HRAWINPUT;

constexpr DWORD RIM_TYPEMOUSE = 0;
constexpr DWORD RIM_TYPEKEYBOARD = 1;
constexpr DWORD RIM_TYPEHID = 2;

constexpr UINT RID_INPUT = 0x10000003;
constexpr WPARAM RIM_INPUT = 0;
constexpr USHORT MOUSE_MOVE_RELATIVE = 0;

// RAWMOUSE::usButtonFlags
constexpr USHORT RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001;
constexpr USHORT RI_MOUSE_LEFT_BUTTON_UP = 0x0002;
constexpr USHORT RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004;
constexpr USHORT RI_MOUSE_RIGHT_BUTTON_UP = 0x0008;
constexpr USHORT RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010;
constexpr USHORT RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020;
constexpr USHORT RI_MOUSE_BUTTON_4_DOWN = 0x0040;
constexpr USHORT RI_MOUSE_BUTTON_4_UP = 0x0080;
constexpr USHORT RI_MOUSE_BUTTON_5_DOWN = 0x0100;
constexpr USHORT RI_MOUSE_BUTTON_5_UP = 0x0200;
constexpr USHORT RI_MOUSE_WHEEL = 0x0400;  // usButtonData: signed, 120 per notch

constexpr UINT SPI_GETMOUSESPEED = 0x70;

constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

struct RAWINPUTDEVICELIST {
    HANDLE hDevice;
    DWORD dwType;  // RIM_TYPE*
};

struct RAWINPUTDEVICE {
    USHORT usUsagePage;
    USHORT usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
};

struct RAWINPUTHEADER {
    DWORD dwType;
    DWORD dwSize;  // the whole record
    HANDLE hDevice;
    WPARAM wParam;
};

// Relative, unaccelerated counts and the button transitions of one report.
struct RAWMOUSE {
    USHORT usFlags;
    union {
        ULONG ulButtons;
        struct {
            USHORT usButtonFlags;
            USHORT usButtonData;
        };
    };
    ULONG ulRawButtons;
    LONG lLastX;
    LONG lLastY;
    ULONG ulExtraInformation;
};

struct RAWINPUT {
    RAWINPUTHEADER header;
    union {
        RAWMOUSE mouse;
    } data;
};

static_assert(sizeof(RAWMOUSE) == 24, "RAWMOUSE layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(RAWINPUTHEADER) == 16 && sizeof(RAWINPUTDEVICELIST) == 8, "32-bit raw input layout");
#else
static_assert(sizeof(RAWINPUTHEADER) == 24 && sizeof(RAWINPUTDEVICELIST) == 16, "64-bit raw input layout");
#endif

// The device list: mice first (device-id order), then keyboards. A null list answers 0 and the
// count; a count too small answers (UINT)-1 with ERROR_INSUFFICIENT_BUFFER and the count needed;
// an entry size other than sizeof(RAWINPUTDEVICELIST), (UINT)-1 with ERROR_INVALID_PARAMETER.
UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count, UINT entry_size);
// Accepts one record for the generic desktop mouse (page 1, usage 2, no flags, no target);
// anything else answers FALSE with ERROR_INVALID_PARAMETER. Registering again is harmless.
BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size);
// Copies a record: a null data answers 0 and the size; a size too small, (UINT)-1 with
// ERROR_INSUFFICIENT_BUFFER; an unknown or expired handle, ERROR_INVALID_HANDLE; a header size
// other than sizeof(RAWINPUTHEADER), ERROR_INVALID_PARAMETER.
UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT header_size);
// SPI_GETMOUSESPEED only: writes 1..20 (10 here) to the int at param.
BOOL SystemParametersInfo(UINT action, UINT ui_param, void* param, UINT win_ini);

// Function types of the lookups by name.
typedef UINT (*GetRawInputDeviceList_f)(RAWINPUTDEVICELIST*, UINT*, UINT);
typedef BOOL (*RegisterRawInputDevices_f)(const RAWINPUTDEVICE*, UINT, UINT);
typedef UINT (*GetRawInputData_f)(HRAWINPUT, UINT, void*, UINT*, UINT);
