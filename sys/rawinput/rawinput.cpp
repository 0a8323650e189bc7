// Raw input core: the backend choice, device handles, registration, and the records behind
// HRAWINPUT handles. Records are kept until DefWindowProc releases them; one already taken from
// the queue also expires once 1024 newer records exist. Handles are never reused. At most 4096
// records wait in the queue; beyond that a motion-only report merges into its device's last
// waiting record when that one is motion-only too, so motion totals and every button and wheel
// report survive.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "sys/rawinput/rawinput_internal.h"
#include "sys/rawinput/rawinput_testctl.h"

namespace {

constexpr size_t kMaxPending = 4096;
constexpr uint64_t kExpiry = 1024;

struct Record {
    std::vector<uint8_t> bytes;
    uint64_t device_key = 0;
    bool pending = false;
    bool motion_only = false;
};

struct State {
    bool chosen = false;
    RawInputTestBackend asked = RawInputTestBackend::Default;
    std::string display;
    bool include_xtest = false;
    std::unique_ptr<RawInputBackend> backend;
    bool registered = false;
    std::map<uint64_t, HANDLE> handles;  // device key -> handle, kept for the process
    uintptr_t next_handle = 0x100;
    std::map<uint64_t, Record> records;  // by record id (the HRAWINPUT value)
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

State& S() {
    static State state;
    return state;
}

// The injected backend: the test control's device list and reports; no device is opened.
class InjectedBackend final : public RawInputBackend {
   public:
    void ListDevices(std::vector<RawInputDevice>& out) override { out = S().scripted; }
    void SetRegistered(bool) override {}
    void Poll(std::vector<RawInputReport>& out) override {
        out.insert(out.end(), S().injected.begin(), S().injected.end());
        S().injected.clear();
    }
};

// No backend works: no devices, no reports.
class EmptyBackend final : public RawInputBackend {
   public:
    void ListDevices(std::vector<RawInputDevice>& out) override { out.clear(); }
    void SetRegistered(bool) override {}
    void Poll(std::vector<RawInputReport>&) override {}
};

// XInput2 when SDL's video runs on X11; else evdev where mice are readable; else nothing.
RawInputBackend* Backend() {
    State& s = S();
    if (s.chosen) return s.backend.get();
    s.chosen = true;
    switch (s.asked) {
        case RawInputTestBackend::Injected:
            s.backend = std::make_unique<InjectedBackend>();
            break;
        case RawInputTestBackend::XInput2:
            s.backend = RawInput_CreateXI2Backend(s.display.c_str(), s.include_xtest);
            break;
        case RawInputTestBackend::Evdev:
            s.backend = RawInput_CreateEvdevBackend();
            break;
        case RawInputTestBackend::Default: {
            const char* driver = SDL_GetCurrentVideoDriver();
            if (driver && std::strcmp(driver, "x11") == 0)
                s.backend = RawInput_CreateXI2Backend(std::getenv("DISPLAY"), false);
            if (!s.backend && !(driver && std::strcmp(driver, "x11") == 0))
                s.backend = RawInput_CreateEvdevBackend();
            break;
        }
    }
    if (!s.backend) s.backend = std::make_unique<EmptyBackend>();
    return s.backend.get();
}

HANDLE DeviceHandle(uint64_t key) {
    State& s = S();
    auto it = s.handles.find(key);
    if (it != s.handles.end()) return it->second;
    HANDLE h = (HANDLE)s.next_handle++;
    s.handles[key] = h;
    return h;
}

uint64_t Id(HRAWINPUT h) {
    return (uint64_t)(uintptr_t)h;
}

// Records already taken from the queue and never released go once 1024 newer ones exist.
void Expire(uint64_t newest) {
    State& s = S();
    for (auto it = s.records.begin(); it != s.records.end() && it->first + kExpiry <= newest;) {
        if (it->second.pending) {
            ++it;
            continue;
        }
        it = s.records.erase(it);
    }
}

uint64_t AddRecord(std::vector<uint8_t> bytes, uint64_t device_key, bool motion_only, bool pending) {
    State& s = S();
    uint64_t id = s.next_record++;
    Record& r = s.records[id];
    r.bytes = std::move(bytes);
    r.device_key = device_key;
    r.motion_only = motion_only;
    r.pending = pending;
    if (pending) ++s.pending;
    Expire(id);
    return id;
}

std::vector<uint8_t> MouseRecord(HANDLE device, int32_t dx, int32_t dy, USHORT flags, int16_t wheel) {
    RAWINPUT input = {};
    input.header.dwType = RIM_TYPEMOUSE;
    input.header.dwSize = sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE);
    input.header.hDevice = device;
    input.header.wParam = RIM_INPUT;
    input.data.mouse.usFlags = MOUSE_MOVE_RELATIVE;
    input.data.mouse.usButtonFlags = flags;
    if (wheel) {
        input.data.mouse.usButtonFlags |= RI_MOUSE_WHEEL;
        input.data.mouse.usButtonData = (USHORT)wheel;
    }
    input.data.mouse.lLastX = dx;
    input.data.mouse.lLastY = dy;
    std::vector<uint8_t> bytes(input.header.dwSize);
    std::memcpy(bytes.data(), &input, bytes.size());
    return bytes;
}

int32_t AddCounts(int32_t a, int32_t b) {
    int64_t sum = (int64_t)a + b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return (int32_t)sum;
}

// Adds a motion-only report to its device's last waiting record when both are motion only.
bool Merge(const RawInputReport& report) {
    State& s = S();
    auto last = s.last_record.find(report.device_key);
    if (last == s.last_record.end()) return false;
    auto it = s.records.find(last->second);
    if (it == s.records.end() || !it->second.pending || !it->second.motion_only) return false;
    RAWINPUT input;
    std::memcpy(&input, it->second.bytes.data(), sizeof(input));
    input.data.mouse.lLastX = AddCounts(input.data.mouse.lLastX, report.dx);
    input.data.mouse.lLastY = AddCounts(input.data.mouse.lLastY, report.dy);
    std::memcpy(it->second.bytes.data(), &input, sizeof(input));
    return true;
}

}  // namespace

// ---- Calls ----

UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count, UINT entry_size) {
    State& s = S();
    ++s.calls.device_list;
    if (!count || entry_size != sizeof(RAWINPUTDEVICELIST)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return (UINT)-1;
    }
    if ((!list && s.fail_count) || (list && s.fail_list)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return (UINT)-1;
    }
    std::vector<RawInputDevice> devices;
    Backend()->ListDevices(devices);
    const UINT needed = (UINT)devices.size();
    if (!list) {
        *count = needed;
        return 0;
    }
    if (*count < needed) {
        *count = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return (UINT)-1;
    }
    for (UINT i = 0; i < needed; ++i) {
        list[i].hDevice = DeviceHandle(devices[i].key);
        list[i].dwType = devices[i].type;
    }
    return needed;
}

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size) {
    State& s = S();
    ++s.calls.register_devices;
    if (s.fail_register) {
        SetLastError(s.fail_register);
        return FALSE;
    }
    if (!devices || count != 1 || size != sizeof(RAWINPUTDEVICE) || devices->usUsagePage != 1 ||
        devices->usUsage != 2 || devices->dwFlags != 0 || devices->hwndTarget) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!s.registered) Backend()->SetRegistered(true);
    s.registered = true;
    return TRUE;
}

UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT header_size) {
    State& s = S();
    ++s.calls.read_data;
    if (command != RID_INPUT || !size || header_size != sizeof(RAWINPUTHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return (UINT)-1;
    }
    auto it = s.records.find(Id(input));
    if (it == s.records.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return (UINT)-1;
    }
    const UINT length = (UINT)it->second.bytes.size();
    if (!data) {
        if (s.fail_size_query) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return (UINT)-1;
        }
        *size = length;
        return 0;
    }
    if (*size < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return (UINT)-1;
    }
    if (length) std::memcpy(data, it->second.bytes.data(), length);
    return length;
}

BOOL SystemParametersInfo(UINT action, UINT, void* param, UINT) {
    State& s = S();
    if (action != SPI_GETMOUSESPEED || !param || s.speed_fails) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *(int*)param = s.mouse_speed;
    return TRUE;
}

// ---- Pump ----

void RawInput_Pump(bool focused, RawInputQueueFn queue, void* context) {
    State& s = S();
    if (!s.chosen && !s.registered) return;  // nothing asked for raw input yet
    std::vector<RawInputReport> reports;
    Backend()->Poll(reports);
    if (!s.registered || !focused) return;
    for (const RawInputReport& r : reports) {
        const bool motion_only = r.button_flags == 0 && r.wheel == 0;
        if (motion_only && s.pending >= kMaxPending && Merge(r)) continue;
        HANDLE device = DeviceHandle(r.device_key);
        uint64_t id = AddRecord(MouseRecord(device, r.dx, r.dy, r.button_flags, r.wheel), r.device_key,
                                motion_only, true);
        s.last_record[r.device_key] = id;
        queue((HRAWINPUT)(uintptr_t)id, context);
    }
}

void RawInput_Delivered(HRAWINPUT record) {
    State& s = S();
    auto it = s.records.find(Id(record));
    if (it == s.records.end() || !it->second.pending) return;
    it->second.pending = false;
    --s.pending;
}

void RawInput_Release(HRAWINPUT record) {
    State& s = S();
    auto it = s.records.find(Id(record));
    if (it == s.records.end()) return;
    if (it->second.pending) --s.pending;
    s.records.erase(it);
}

// ---- Test control ----

void RawInputTest_Reset() {
    S() = State();
}

void RawInputTest_UseBackend(RawInputTestBackend backend, const char* display) {
    State& s = S();
    if (s.backend && s.registered) s.backend->SetRegistered(false);
    s.backend.reset();
    s.chosen = false;
    s.registered = false;
    s.asked = backend;
    s.display = display ? display : "";
}

void RawInputTest_IncludeXTest(bool on) {
    S().include_xtest = on;
}

void RawInputTest_SetDevices(const std::vector<RawInputTestDevice>& devices) {
    State& s = S();
    s.scripted.clear();
    for (const RawInputTestDevice& d : devices) s.scripted.push_back({d.key, d.type});
}

HANDLE RawInputTest_DeviceHandle(uint64_t key) {
    return DeviceHandle(key);
}

void RawInputTest_Inject(uint64_t device_key, int32_t dx, int32_t dy, USHORT button_flags, int16_t wheel) {
    if (!S().registered) return;  // a device reports to nobody
    S().injected.push_back({device_key, dx, dy, button_flags, wheel});
}

HRAWINPUT RawInputTest_MakeRecord(const void* bytes, size_t size) {
    std::vector<uint8_t> copy((const uint8_t*)bytes, (const uint8_t*)bytes + size);
    return (HRAWINPUT)(uintptr_t)AddRecord(std::move(copy), 0, false, false);
}

HRAWINPUT RawInputTest_MakeMouseRecord(uint64_t device_key, int32_t dx, int32_t dy, USHORT button_flags) {
    return (HRAWINPUT)(uintptr_t)AddRecord(MouseRecord(DeviceHandle(device_key), dx, dy, button_flags, 0),
                                           device_key, false, false);
}

void RawInputTest_ExpireRecord(HRAWINPUT record) {
    RawInput_Release(record);
}

void RawInputTest_SetMouseSpeed(int speed) {
    S().mouse_speed = speed;
    S().speed_fails = false;
}

void RawInputTest_FailMouseSpeed() {
    S().speed_fails = true;
}

void RawInputTest_FailCount(bool on) {
    S().fail_count = on;
}

void RawInputTest_FailList(bool on) {
    S().fail_list = on;
}

void RawInputTest_FailRegister(DWORD error) {
    S().fail_register = error;
}

void RawInputTest_FailSizeQuery(bool on) {
    S().fail_size_query = on;
}

RawInputTestCalls RawInputTest_Calls() {
    return S().calls;
}

size_t RawInputTest_PendingRecords() {
    return S().pending;
}

bool RawInputTest_Registered() {
    return S().registered;
}

std::vector<HANDLE> RawInputTest_XTestPointers() {
    std::vector<uint64_t> keys;
    Backend()->ListXTestPointers(keys);
    std::vector<HANDLE> out;
    for (uint64_t key : keys) out.push_back(DeviceHandle(key));
    return out;
}
