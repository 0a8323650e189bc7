// Private to sys/rawinput: the backend interface, the translators of the XInput2 and evdev
// backends, and the calls the win32 message pump makes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sys/rawinput/rawinput.h"

// A device as a backend lists it; key is the backend's own stable id for it.
struct RawInputDevice {
    uint64_t key;
    DWORD type;  // RIM_TYPEMOUSE, RIM_TYPEKEYBOARD or RIM_TYPEHID
};

// One device report: relative counts, RI_MOUSE_* button transitions and the wheel.
struct RawInputReport {
    uint64_t device_key;
    int32_t dx, dy;
    USHORT button_flags;  // without RI_MOUSE_WHEEL; wheel != 0 adds it
    int16_t wheel;
};

class RawInputBackend {
   public:
    virtual ~RawInputBackend() = default;
    // Mice first, in device-id order, then keyboards; HID for other pointers.
    virtual void ListDevices(std::vector<RawInputDevice>& out) = 0;
    // Device reports are read only while registered.
    virtual void SetRegistered(bool on) = 0;
    virtual void Poll(std::vector<RawInputReport>& out) = 0;
    // The keys of XTEST pointers (XInput2 only).
    virtual void ListXTestPointers(std::vector<uint64_t>& out) { out.clear(); }
};

// Null when the display cannot be opened or has no XInput 2.0.
std::unique_ptr<RawInputBackend> RawInput_CreateXI2Backend(const char* display, bool include_xtest);
// Null when no mouse among the kernel's event devices is readable.
std::unique_ptr<RawInputBackend> RawInput_CreateEvdevBackend();

// ---- XInput2 translation (pure; the backend and the tests feed it) ----
struct RawInputXI2Device {
    int id;
    bool slave_pointer;
    bool slave_keyboard;
    bool relative_xy;  // valuators 0 and 1 are relative
    bool xtest;        // an XTEST device
};
// The list order: relative slave pointers (mice) by id, then keyboards; absolute pointers as
// HID; XTEST devices only with include_xtest.
void RawInput_ClassifyXI2(const std::vector<RawInputXI2Device>& devices, bool include_xtest,
                          std::vector<RawInputDevice>& out);

class RawInputXI2Translator {
   public:
    // A raw motion with valuators 0 and 1 (absent ones 0). Only events whose device is their
    // own source count (the master repeats each slave's report). False: nothing to report.
    bool Motion(int device, int source, bool has_x, double x, bool has_y, double y, RawInputReport* out);
    bool Button(int device, int source, int button, bool press, RawInputReport* out);

   private:
    struct Remainder {
        double x = 0, y = 0;
    };
    std::map<int, Remainder> remainders_;
};

// ---- evdev translation ----
// A mouse has REL_X, REL_Y and BTN_LEFT.
bool RawInput_EvdevIsMouse(bool rel_x, bool rel_y, bool btn_left);

class RawInputEvdevTranslator {
   public:
    explicit RawInputEvdevTranslator(uint64_t key) { report_.device_key = key; }
    // One input_event; true at SYN_REPORT when the report holds something.
    bool Event(uint16_t type, uint16_t code, int32_t value, RawInputReport* out);

   private:
    RawInputReport report_ = {};
};

// ---- Pump (win32 message loop) ----
typedef void (*RawInputQueueFn)(HRAWINPUT record, void* context);
// Reads the backend's reports; while registered and a window has the focus each becomes a
// record handed to queue (in order), otherwise they are dropped.
void RawInput_Pump(bool focused, RawInputQueueFn queue, void* context);
// A WM_INPUT message left the queue: its record is no longer pending.
void RawInput_Delivered(HRAWINPUT record);
// DefWindowProc on WM_INPUT, or the message was dropped: the record is gone.
void RawInput_Release(HRAWINPUT record);
