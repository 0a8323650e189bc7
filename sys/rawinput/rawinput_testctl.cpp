// Test control of the raw-input stand-in (built into the test-control library only).
#include "sys/rawinput/rawinput_testctl.h"

#include "sys/rawinput/rawinput_internal.h"

// Assigning a fresh state destroys the old backend through its unique_ptr. This happens without
// calling SetRegistered(false) first.
void RawInputTest_Reset() {
    RawInput_State() = RawInputState();
}

// Deselects events on a registered backend before dropping it. Clearing chosen and registered lets
// the next backend lookup make its choice again using asked and display.
void RawInputTest_UseBackend(RawInputTestBackend backend, const char* display) {
    RawInputState& s = RawInput_State();
    if (s.backend && s.registered) s.backend->SetRegistered(false);
    s.backend.reset();
    s.chosen = false;
    s.registered = false;
    s.asked = backend;
    // A null display is stored as an empty string. RawInput_CreateXI2Backend refuses an empty
    // name.
    s.display = display ? display : "";
}

void RawInputTest_IncludeXTest(bool on) {
    RawInput_State().include_xtest = on;
}

void RawInputTest_SetDevices(const std::vector<RawInputTestDevice>& devices) {
    RawInputState& s = RawInput_State();
    s.scripted.clear();
    for (const RawInputTestDevice& d : devices) s.scripted.push_back({d.key, d.type});
}

HANDLE RawInputTest_DeviceHandle(uint64_t key) {
    return RawInput_DeviceHandle(key);
}

// Like a real device, an injected report is lost while nothing is registered. It is not kept for
// later.
void RawInputTest_Inject(uint64_t device_key, int32_t dx, int32_t dy, USHORT button_flags, int16_t wheel) {
    if (!RawInput_State().registered) return;  // a device reports to nobody
    RawInput_State().injected.push_back({device_key, dx, dy, button_flags, wheel});
}

// Device key 0 and not pending, so the record does not count toward RawInputTest_PendingRecords.
HRAWINPUT RawInputTest_MakeRecord(const void* bytes, size_t size) {
    std::vector<uint8_t> copy((const uint8_t*)bytes, (const uint8_t*)bytes + size);
    return (HRAWINPUT)(uintptr_t)RawInput_AddRecord(std::move(copy), 0, false, false);
}

// Builds the same bytes the pump would build, using the handle the device list would show for this
// key.
HRAWINPUT RawInputTest_MakeMouseRecord(uint64_t device_key, int32_t dx, int32_t dy, USHORT button_flags) {
    return (HRAWINPUT)(uintptr_t)RawInput_AddRecord(
        RawInput_MouseRecord(RawInput_DeviceHandle(device_key), dx, dy, button_flags, 0), device_key, false,
        false);
}

// Has the same effect as DefWindowProc on WM_INPUT: the record is gone.
void RawInputTest_ExpireRecord(HRAWINPUT record) {
    RawInput_Release(record);
}

// Setting a speed also clears any failure set earlier by RawInputTest_FailMouseSpeed.
void RawInputTest_SetMouseSpeed(int speed) {
    RawInput_State().mouse_speed = speed;
    RawInput_State().speed_fails = false;
}

void RawInputTest_FailMouseSpeed() {
    RawInput_State().speed_fails = true;
}

void RawInputTest_FailCount(bool on) {
    RawInput_State().fail_count = on;
}

void RawInputTest_FailList(bool on) {
    RawInput_State().fail_list = on;
}

void RawInputTest_FailRegister(DWORD error) {
    RawInput_State().fail_register = error;
}

void RawInputTest_FailSizeQuery(bool on) {
    RawInput_State().fail_size_query = on;
}

// Returns a copy of the counters, so later calls do not change the value already returned.
RawInputTestCalls RawInputTest_Calls() {
    return RawInput_State().calls;
}

size_t RawInputTest_PendingRecords() {
    return RawInput_State().pending;
}

bool RawInputTest_Registered() {
    return RawInput_State().registered;
}

// Each key goes through RawInput_DeviceHandle, so these handles match the ones the device list
// hands out for the same keys.
std::vector<HANDLE> RawInputTest_XTestPointers() {
    std::vector<uint64_t> keys;
    RawInput_Backend()->ListXTestPointers(keys);
    std::vector<HANDLE> out;
    for (uint64_t key : keys) out.push_back(RawInput_DeviceHandle(key));
    return out;
}
