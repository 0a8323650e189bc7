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

RawInputState& RawInput_State() {
    // The function-local static is built once, on first use.
    static RawInputState state;
    return state;
}

namespace {

// This is the count of waiting records at which motion-only reports start merging instead of
// adding records.
constexpr size_t kMaxPending = 4096;
// A record taken from the queue is dropped once its id is this many below the newest id.
constexpr uint64_t kExpiry = 1024;

RawInputState& S() {
    return RawInput_State();
}

// The injected backend: the test control's device list and reports; no device is opened.
class InjectedBackend final : public RawInputBackend {
   public:
    // The scripted list is copied on every call, so later script changes show on the next listing.
    void ListDevices(std::vector<RawInputDevice>& out) override { out = S().scripted; }
    void SetRegistered(bool) override {}
    void Poll(std::vector<RawInputReport>& out) override {
        out.insert(out.end(), S().injected.begin(), S().injected.end());
        // Injected reports are handed out once: the list is emptied after being appended.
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

}  // namespace

// XInput2 when SDL's video runs on X11; else evdev where mice are readable; else nothing.
RawInputBackend* RawInput_Backend() {
    RawInputState& s = S();
    // The backend is chosen only once; later calls return the same one while chosen stays set.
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
            // On X11 only XInput2 is tried. If it fails, evdev is not tried and the empty backend
            // is used.
            if (driver && std::strcmp(driver, "x11") == 0)
                s.backend = RawInput_CreateXI2Backend(std::getenv("DISPLAY"), false);
            if (!s.backend && !(driver && std::strcmp(driver, "x11") == 0))
                s.backend = RawInput_CreateEvdevBackend();
            break;
        }
    }
    // The empty backend is the fallback, so this function never returns null.
    if (!s.backend) s.backend = std::make_unique<EmptyBackend>();
    return s.backend.get();
}

HANDLE RawInput_DeviceHandle(uint64_t key) {
    RawInputState& s = S();
    auto it = s.handles.find(key);
    // The same key always maps to the same handle.
    if (it != s.handles.end()) return it->second;
    // Handles come from a counter that only grows, so a handle is never given to a second key.
    HANDLE h = (HANDLE)s.next_handle++;
    s.handles[key] = h;
    return h;
}

namespace {

uint64_t Id(HRAWINPUT h) {
    return (uint64_t)(uintptr_t)h;
}

// Records already taken from the queue and never released go once 1024 newer ones exist.
void Expire(uint64_t newest) {
    RawInputState& s = S();
    // A record qualifies when its id is at least kExpiry below newest: with newest 2000, id 976
    // qualifies and 977 does not. The loop ends at the first record that does not qualify.
    for (auto it = s.records.begin(); it != s.records.end() && it->first + kExpiry <= newest;) {
        // A record still waiting in the queue is kept whatever its age.
        if (it->second.pending) {
            ++it;
            continue;
        }
        it = s.records.erase(it);
    }
}

}  // namespace

uint64_t RawInput_AddRecord(std::vector<uint8_t> bytes, uint64_t device_key, bool motion_only, bool pending) {
    RawInputState& s = S();
    // Ids come from a counter that only grows, so a released id never returns.
    uint64_t id = s.next_record++;
    RawInputRecord& r = s.records[id];
    r.bytes = std::move(bytes);
    r.device_key = device_key;
    r.motion_only = motion_only;
    r.pending = pending;
    if (pending) ++s.pending;
    // Expiry runs as each record is added, so age is counted in ids, not in time.
    Expire(id);
    return id;
}

std::vector<uint8_t> RawInput_MouseRecord(HANDLE device, int32_t dx, int32_t dy, USHORT flags,
                                          int16_t wheel) {
    RAWINPUT input = {};
    input.header.dwType = RIM_TYPEMOUSE;
    // dwSize covers only the header and the mouse part, which is exactly the byte count copied out
    // below.
    input.header.dwSize = sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE);
    input.header.hDevice = device;
    input.header.wParam = RIM_INPUT;
    input.data.mouse.usFlags = MOUSE_MOVE_RELATIVE;
    input.data.mouse.usButtonFlags = flags;
    if (wheel) {
        input.data.mouse.usButtonFlags |= RI_MOUSE_WHEEL;
        // A negative wheel delta keeps its bit pattern in the unsigned field; for example, -120 is
        // stored as 65416.
        input.data.mouse.usButtonData = (USHORT)wheel;
    }
    input.data.mouse.lLastX = dx;
    input.data.mouse.lLastY = dy;
    std::vector<uint8_t> bytes(input.header.dwSize);
    std::memcpy(bytes.data(), &input, bytes.size());
    return bytes;
}

namespace {

int32_t AddCounts(int32_t a, int32_t b) {
    int64_t sum = (int64_t)a + b;
    // The sum is clamped to the int32 range instead of wrapping, so a long run of merged motion
    // keeps its sign.
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return (int32_t)sum;
}

// Adds a motion-only report to its device's last waiting record when both are motion only.
bool Merge(const RawInputReport& report) {
    RawInputState& s = S();
    auto last = s.last_record.find(report.device_key);
    if (last == s.last_record.end()) return false;
    auto it = s.records.find(last->second);
    // Only a record that is still waiting and is motion-only takes more motion; otherwise the
    // caller adds a new record.
    if (it == s.records.end() || !it->second.pending || !it->second.motion_only) return false;
    RAWINPUT input;
    // The record is raw bytes, so it is copied into a RAWINPUT, changed and copied back.
    std::memcpy(&input, it->second.bytes.data(), sizeof(input));
    input.data.mouse.lLastX = AddCounts(input.data.mouse.lLastX, report.dx);
    input.data.mouse.lLastY = AddCounts(input.data.mouse.lLastY, report.dy);
    std::memcpy(it->second.bytes.data(), &input, sizeof(input));
    return true;
}

}  // namespace

// ---- Calls ----

UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count, UINT entry_size) {
    RawInputState& s = S();
    ++s.calls.device_list;
    // A missing count or a wrong entry size fails before any injected failure is applied.
    if (!count || entry_size != sizeof(RAWINPUTDEVICELIST)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return (UINT)-1;
    }
    // fail_count breaks only the count query (null list), and fail_list breaks only the fill.
    if ((!list && s.fail_count) || (list && s.fail_list)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return (UINT)-1;
    }
    std::vector<RawInputDevice> devices;
    RawInput_Backend()->ListDevices(devices);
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
        list[i].hDevice = RawInput_DeviceHandle(devices[i].key);
        list[i].dwType = devices[i].type;
    }
    return needed;
}

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size) {
    RawInputState& s = S();
    ++s.calls.register_devices;
    if (s.fail_register) {
        SetLastError(s.fail_register);
        return FALSE;
    }
    // Only one entry is accepted: the generic-desktop mouse (usage page 1, usage 2) with no flags
    // and no target window.
    if (!devices || count != 1 || size != sizeof(RAWINPUTDEVICE) || devices->usUsagePage != 1 ||
        devices->usUsage != 2 || devices->dwFlags != 0 || devices->hwndTarget) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The backend is told only on the first successful registration; repeat calls just return
    // TRUE.
    if (!s.registered) RawInput_Backend()->SetRegistered(true);
    s.registered = true;
    return TRUE;
}

UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT header_size) {
    RawInputState& s = S();
    ++s.calls.read_data;
    if (command != RID_INPUT || !size || header_size != sizeof(RAWINPUTHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return (UINT)-1;
    }
    auto it = s.records.find(Id(input));
    // A handle that was released or has expired, or was never issued, gives ERROR_INVALID_HANDLE.
    if (it == s.records.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return (UINT)-1;
    }
    const UINT length = (UINT)it->second.bytes.size();
    // A null data pointer is a size query: it stores the record length and returns 0.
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
    RawInputState& s = S();
    if (action != SPI_GETMOUSESPEED || !param || s.speed_fails) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *(int*)param = s.mouse_speed;
    return TRUE;
}

// ---- Pump ----

void RawInput_Pump(bool focused, RawInputQueueFn queue, void* context) {
    RawInputState& s = S();
    // Pumping alone never chooses a backend; nothing is polled until a backend exists or
    // registration has happened.
    if (!s.chosen && !s.registered) return;  // nothing asked for raw input yet
    std::vector<RawInputReport> reports;
    RawInput_Backend()->Poll(reports);
    // Reports are still drained while unregistered or unfocused, then dropped, so they do not pile
    // up for later.
    if (!s.registered || !focused) return;
    for (const RawInputReport& r : reports) {
        const bool motion_only = r.button_flags == 0 && r.wheel == 0;
        // Merge is only tried once 4096 records are waiting. If Merge fails, a new record is added
        // even past that count.
        if (motion_only && s.pending >= kMaxPending && Merge(r)) continue;
        HANDLE device = RawInput_DeviceHandle(r.device_key);
        uint64_t id = RawInput_AddRecord(RawInput_MouseRecord(device, r.dx, r.dy, r.button_flags, r.wheel),
                                         r.device_key, motion_only, true);
        // This remembers each device's newest record, which Merge looks up.
        s.last_record[r.device_key] = id;
        queue((HRAWINPUT)(uintptr_t)id, context);
    }
}

void RawInput_Delivered(HRAWINPUT record) {
    RawInputState& s = S();
    auto it = s.records.find(Id(record));
    // Only the first delivery lowers the waiting count; repeat deliveries and unknown ids change
    // nothing.
    if (it == s.records.end() || !it->second.pending) return;
    it->second.pending = false;
    --s.pending;
}

void RawInput_Release(HRAWINPUT record) {
    RawInputState& s = S();
    auto it = s.records.find(Id(record));
    if (it == s.records.end()) return;
    // Releasing a record that was never delivered still lowers the waiting count, so the count
    // stays equal to the records still waiting.
    if (it->second.pending) --s.pending;
    s.records.erase(it);
}
