// Private to sys/rawinput: the backend interface, the translators of the XInput2 and evdev
// backends, and the calls the win32 message pump makes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sys/rawinput/rawinput.h"
#include "sys/rawinput/rawinput_testctl.h"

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

// ---- State of the stand-in, shared with its test control (rawinput_testctl.cpp) ----
struct RawInputRecord {
    std::vector<uint8_t> bytes;
    uint64_t device_key = 0;
    bool pending = false;
    bool motion_only = false;
};

struct RawInputState {
    bool chosen = false;
    RawInputTestBackend asked = RawInputTestBackend::Default;
    std::string display;
    bool include_xtest = false;
    std::unique_ptr<RawInputBackend> backend;
    bool registered = false;
    std::map<uint64_t, HANDLE> handles;  // device key -> handle, kept for the process
    uintptr_t next_handle = 0x100;
    std::map<uint64_t, RawInputRecord> records;  // by record id (the HRAWINPUT value)
    uint64_t next_record = 1;
    size_t pending = 0;
    std::map<uint64_t, uint64_t> last_record;  // device key -> its newest record id
    int mouse_speed = 10;
    bool speed_fails = false;
    RawInputTestCalls calls;
    bool fail_count = false;
    bool fail_list = false;
    DWORD fail_register = 0;
    bool fail_size_query = false;
    std::vector<RawInputDevice> scripted;  // the injected backend's list
    std::vector<RawInputReport> injected;
};

RawInputState& RawInput_State();
// The chosen backend: XInput2 when SDL's video runs on X11, else evdev where mice are readable,
// else none; a test control may ask for another.
RawInputBackend* RawInput_Backend();
// The handle of a device key, made on first use and kept for the process.
HANDLE RawInput_DeviceHandle(uint64_t key);
// Keeps a record behind a new HRAWINPUT value (its id); pending ones count against the queue.
uint64_t RawInput_AddRecord(std::vector<uint8_t> bytes, uint64_t device_key, bool motion_only, bool pending);
// The bytes of a RAWINPUT mouse record.
std::vector<uint8_t> RawInput_MouseRecord(HANDLE device, int32_t dx, int32_t dy, USHORT flags, int16_t wheel);
