// Test control of the raw-input stand-in (tests only): the backend, a scripted device list,
// injected device reports, malformed records, failures of each call, the mouse speed and call
// counts; the XInput2 and evdev translators are reached through rawinput_internal.h.
#pragma once

#include <cstddef>
#include <vector>

#include "sys/rawinput/rawinput.h"

enum class RawInputTestBackend {
    Default,   // XInput2 on X11, else evdev, else none
    Injected,  // the scripted list and injected reports; no real device is opened
    XInput2,   // on the given display
    Evdev,
};

// Everything back to the start: default backend, no registration, no records, speed 10.
void RawInputTest_Reset();
void RawInputTest_UseBackend(RawInputTestBackend backend, const char* display = nullptr);
// XTEST pointers are listed as mice (XInput2).
void RawInputTest_IncludeXTest(bool on);

struct RawInputTestDevice {
    uint64_t key;  // any stable number; the device's handle follows from it
    DWORD type;    // RIM_TYPE*
};
// The injected backend's list, in order.
void RawInputTest_SetDevices(const std::vector<RawInputTestDevice>& devices);
HANDLE RawInputTest_DeviceHandle(uint64_t key);
// A report of the injected backend; it becomes WM_INPUT at the next pump when registered and a
// window has the focus.
void RawInputTest_Inject(uint64_t device_key, int32_t dx, int32_t dy, USHORT button_flags = 0,
                         int16_t wheel = 0);
// Records outside the queue, for ZNI_HandleRawInput without a window: any bytes, or a mouse
// record of a device.
HRAWINPUT RawInputTest_MakeRecord(const void* bytes, size_t size);
HRAWINPUT RawInputTest_MakeMouseRecord(uint64_t device_key, int32_t dx, int32_t dy, USHORT button_flags = 0);
void RawInputTest_ExpireRecord(HRAWINPUT record);

void RawInputTest_SetMouseSpeed(int speed);  // 1..20
void RawInputTest_FailMouseSpeed();
// The device count query (null list), the list fetch, registration (with this last error; 0
// stops it) and the record size query (null data) fail.
void RawInputTest_FailCount(bool on);
void RawInputTest_FailList(bool on);
void RawInputTest_FailRegister(DWORD error);
void RawInputTest_FailSizeQuery(bool on);

struct RawInputTestCalls {
    int device_list;
    int register_devices;
    int read_data;
};
RawInputTestCalls RawInputTest_Calls();
// Records waiting in the message queue.
size_t RawInputTest_PendingRecords();
bool RawInputTest_Registered();
// Handles of the XTEST pointers the XInput2 backend sees.
std::vector<HANDLE> RawInputTest_XTestPointers();
