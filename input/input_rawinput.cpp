// Raw input for several mice: mouse M (1..10, by its place in the platform's device list) owns
// the codes B = 500 + 20 (M + 1) ... B + 19: B + 0/1 the last raw counts, B + 4/5 its own
// pointer clamped to the program's size, B + 10..14 buttons 1-5, B + 18 "has reported".
// Its pointer and button events go straight to the program with the mouse number as pointer
// index, bypassing the queue and the autoscale mapping.
#include "input/input.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "sys/win32/win32_module.h"

namespace {

// Mice beyond this count in the device list get no number, and their records are refused.
constexpr int kMaxMice = ZN_RAW_MOUSE_COUNT;
constexpr UINT kListed = 10;  // only the first entries of the device list are looked at

// Everything refresh builds and clear zeroes: the looked-up calls, the mouse handles in list order
// (mice[i] is mouse i + 1) and a read buffer that only grows between clears.
struct RawInputState {
    HANDLE mice[kMaxMice];
    int mouse_count;
    RegisterRawInputDevices_f register_devices;
    GetRawInputData_f read_data;
    GetRawInputDeviceList_f device_list;
    uint8_t* buffer;
    UINT buffer_size;
};

RawInputState raw = {};

// First code of mouse M's block; the control offsets are added to it.
int Block(int mouse) {
    return ZN_RAW_MOUSE(mouse, 0);
}

// The position comes from the integer key words MouseMotion stores, not from the float analog
// values; nothing is sent without a program and its event handler.
void SendPointerEvent(uint32_t type, int mouse, int16_t button) {
    znProgram* program = zn_shared.program;
    if (!program || !program->Event) return;
    znEvent event = {};
    event.type = type;
    event.pointer.index = (int8_t)mouse;
    event.pointer.x = (int32_t)zn_input.key_states[Block(mouse) + ZN_RAW_MOUSE_POINTER_X];
    event.pointer.y = (int32_t)zn_input.key_states[Block(mouse) + ZN_RAW_MOUSE_POINTER_Y];
    event.pointer.button = button;
    program->Event(event);
}

// The platform's acceleration curve, in float from the count as float, so the extreme counts
// stay finite and defined: gain 0.82 at rest, 1 at 6 counts, 1.5 at 16.
float MovedDistance(int32_t count, float speed) {
    // Worked number: 3 counts at system speed 10 (s = 1) give gain 1 - 9 * 0.005 = 0.955 and a
    // move of 2.865; -3 counts give -2.865, since the gain uses the magnitude.
    const float d = (float)count;
    const float a = std::fabs(d);
    const float gain =
        a < 6.0f ? 1.0f - (6.0f - a) * (6.0f - a) * 0.005f : 1.0f + (a - 6.0f) * (a - 6.0f) * 0.005f;
    return gain * d * speed;
}

// With no program both limits are 0, so every pointer stays at 0.
float Clamp(float v, float high) {
    if (!(v > 0.0f)) return 0.0f;  // NaN included
    return v > high ? high : v;
}

// The analog value carries the pointer with its fractions from record to record, the key words get
// the rounded copy that events read, and the motion words get the raw counts as 32-bit patterns,
// so -3 is stored as 0xFFFFFFFD. It runs for every mouse record, so a button-only record also
// sends a move event.
void MouseMotion(int mouse, int32_t dx, int32_t dy) {
    znInterface* zn = zn_shared.engine;
    const int b = Block(mouse);
    zn->SetKey(b + ZN_RAW_MOUSE_REPORTED, 3);
    int speed = 10;
    // The platform speed setting, or 10 when it cannot be read, becomes s = speed * 0.1, so 10
    // gives 1.0 and 20 gives 2.0.
    if (!SystemParametersInfo(SPI_GETMOUSESPEED, 0, &speed, 0)) speed = 10;
    const float s = (float)speed * 0.1f;
    float width = 0.0f, height = 0.0f;
    if (zn_shared.program) {
        width = (float)zn_shared.program->parameters.width;
        height = (float)zn_shared.program->parameters.height;
    }
    const float x = Clamp(zn->GetAnalog(b + ZN_RAW_MOUSE_POINTER_X) + MovedDistance(dx, s), width);
    const float y = Clamp(zn->GetAnalog(b + ZN_RAW_MOUSE_POINTER_Y) + MovedDistance(dy, s), height);
    zn->SetAnalog(b + ZN_RAW_MOUSE_POINTER_X, x);
    zn->SetAnalog(b + ZN_RAW_MOUSE_POINTER_Y, y);
    zn->SetKey(b + ZN_RAW_MOUSE_POINTER_X, (uint32_t)ZNI_FloatToInt(x));
    zn->SetKey(b + ZN_RAW_MOUSE_POINTER_Y, (uint32_t)ZNI_FloatToInt(y));
    zn->SetKey(b + ZN_RAW_MOUSE_MOTION_X, (uint32_t)dx);
    zn->SetKey(b + ZN_RAW_MOUSE_MOTION_Y, (uint32_t)dy);
    zn->SetAnalog(b + ZN_RAW_MOUSE_MOTION_X, (float)dx);
    zn->SetAnalog(b + ZN_RAW_MOUSE_MOTION_Y, (float)dy);
    SendPointerEvent(ZN_EVENT_POINTER_MOVE, mouse, 0);
}

// Downs before ups, buttons 1 to 5 in each.
const struct {
    // Because downs come first, a record holding both the down and the up of one button leaves its
    // word at 0 and sends a down and then an up.
    USHORT flag;
    int control;
    uint32_t state;
    uint32_t event;
} kButtonFlags[] = {
    {RI_MOUSE_LEFT_BUTTON_DOWN, ZN_RAW_MOUSE_BUTTON_1, 3, ZN_EVENT_POINTER_DOWN},
    {RI_MOUSE_RIGHT_BUTTON_DOWN, ZN_RAW_MOUSE_BUTTON_2, 3, ZN_EVENT_POINTER_DOWN},
    {RI_MOUSE_MIDDLE_BUTTON_DOWN, ZN_RAW_MOUSE_BUTTON_3, 3, ZN_EVENT_POINTER_DOWN},
    {RI_MOUSE_BUTTON_4_DOWN, ZN_RAW_MOUSE_BUTTON_4, 3, ZN_EVENT_POINTER_DOWN},
    {RI_MOUSE_BUTTON_5_DOWN, ZN_RAW_MOUSE_BUTTON_5, 3, ZN_EVENT_POINTER_DOWN},
    {RI_MOUSE_LEFT_BUTTON_UP, ZN_RAW_MOUSE_BUTTON_1, 0, ZN_EVENT_POINTER_UP},
    {RI_MOUSE_RIGHT_BUTTON_UP, ZN_RAW_MOUSE_BUTTON_2, 0, ZN_EVENT_POINTER_UP},
    {RI_MOUSE_MIDDLE_BUTTON_UP, ZN_RAW_MOUSE_BUTTON_3, 0, ZN_EVENT_POINTER_UP},
    {RI_MOUSE_BUTTON_4_UP, ZN_RAW_MOUSE_BUTTON_4, 0, ZN_EVENT_POINTER_UP},
    {RI_MOUSE_BUTTON_5_UP, ZN_RAW_MOUSE_BUTTON_5, 0, ZN_EVENT_POINTER_UP},
};

// Reads a record into the buffer; its size, or 0 when it cannot be read whole.
UINT ReadRecord(HRAWINPUT input) {
    // The first call only asks for the size. The buffer grows to that size when it is too small,
    // and the second call must copy exactly that many bytes.
    UINT size = 0;
    if (raw.read_data(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0) return 0;
    if (size < sizeof(RAWINPUTHEADER)) return 0;
    if (size >= raw.buffer_size) {
        uint8_t* grown = (uint8_t*)std::realloc(raw.buffer, size);
        if (!grown) return 0;  // the old buffer stays
        raw.buffer = grown;
        raw.buffer_size = size;
    }
    UINT capacity = raw.buffer_size;
    if (raw.read_data(input, RID_INPUT, raw.buffer, &capacity, sizeof(RAWINPUTHEADER)) != size) return 0;
    return size;
}

}  // namespace

// Zeroing the function pointers makes the next refresh look them up again.
void ZNI_ClearRawInputState() {
    std::free(raw.buffer);
    raw = RawInputState{};
    zn_shared.raw_input_gate = 0;
}

bool ZNI_RefreshRawInputDevices() {
    if (raw.register_devices) return true;
    HMODULE user32 = LoadLibrary("user32.dll");
    if (user32) {
        raw.register_devices = (RegisterRawInputDevices_f)GetProcAddress(user32, "RegisterRawInputDevices");
        raw.read_data = (GetRawInputData_f)GetProcAddress(user32, "GetRawInputData");
        raw.device_list = (GetRawInputDeviceList_f)GetProcAddress(user32, "GetRawInputDeviceList");
    }
    if (!raw.register_devices || !raw.read_data || !raw.device_list) {
        ZNI_ClearRawInputState();
        return false;
    }

    UINT count = 0;
    // A null list asks only for the count.
    if (raw.device_list(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0) {
        ZNI_ClearRawInputState();
        return false;
    }
    RAWINPUTDEVICELIST* list =
        (RAWINPUTDEVICELIST*)std::calloc(count ? count : 1, sizeof(RAWINPUTDEVICELIST));
    UINT listed = list ? raw.device_list(list, &count, sizeof(RAWINPUTDEVICELIST)) : (UINT)-1;
    if (listed == (UINT)-1) {
        std::free(list);
        ZNI_ClearRawInputState();
        return false;
    }
    // Mouse numbers follow list order among the first kListed entries: if entries 0 and 3 are
    // mice, they become mice 1 and 2.
    for (UINT i = 0; i < listed && i < kListed; ++i) {
        if (list[i].hDevice && list[i].dwType == RIM_TYPEMOUSE && raw.mouse_count < kMaxMice)
            raw.mice[raw.mouse_count++] = list[i].hDevice;
    }
    std::free(list);

    // HID usage page 1, usage 2 (the generic desktop mouse), with no flags and no target window.
    RAWINPUTDEVICE mouse = {1, 2, 0, nullptr};
    if (!raw.register_devices(&mouse, 1, sizeof(mouse))) {
        ZN_LogEx(ZN_LOG_WARNING, "RegisterRawInputDevices_f failed: 0x%08lx\n",
                 (unsigned long)GetLastError());
        return false;
    }
    ZN_LogEx(ZN_LOG_SYSTEM, "Raw Input Register device successful: %d mice devices found.\n",
             raw.mouse_count);
    zn_shared.raw_input_gate = 1;
    return true;
}

// The size is checked against the header before the type, and the mouse payload length only once
// the record is known to be a mouse.
int ZNI_HandleRawInput(HRAWINPUT input) {
    if (!raw.read_data) return 0;
    const UINT size = ReadRecord(input);
    if (!size) return 0;
    RAWINPUTHEADER header;
    std::memcpy(&header, raw.buffer, sizeof(header));
    if (header.dwSize != size) return 0;
    if (header.dwType != RIM_TYPEMOUSE) return 1;
    if (size < sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE)) return 0;
    RAWMOUSE mouse;
    std::memcpy(&mouse, raw.buffer + sizeof(RAWINPUTHEADER), sizeof(mouse));

    int number = 0;
    // With no break, a repeated handle gets its last listed place.
    for (int i = 0; i < raw.mouse_count; ++i)
        if (raw.mice[i] == header.hDevice) number = i + 1;
    if (!number) return 0;

    MouseMotion(number, mouse.lLastX, mouse.lLastY);
    const int b = Block(number);
    for (const auto& f : kButtonFlags) {
        if (!(mouse.usButtonFlags & f.flag)) continue;
        zn_shared.engine->SetKey(b + f.control, f.state);
        // Raw buttons 1 to 5 are reported from ZN_MOUSE_BUTTON_0 onward, so the left button
        // carries ZN_MOUSE_BUTTON_0.
        SendPointerEvent(f.event, number, (int16_t)(ZN_MOUSE_BUTTON_0 + f.control - ZN_RAW_MOUSE_BUTTON_1));
    }
    return 1;
}

// Refresh runs only after a clear, because refresh answers true at once while the calls are still
// looked up.
const char* ZNI_RawInputExtension(const char* argument) {
    if (argument && std::strcmp(argument, "Refresh") == 0) {
        ZNI_ClearRawInputState();
        ZNI_RefreshRawInputDevices();
    }
    return nullptr;
}
