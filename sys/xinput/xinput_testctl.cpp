// Test control of the XInput stand-in: virtual pads on SDL's virtual joystick driver, with a
// rumble callback that records what the driver receives.
#include "sys/xinput/xinput_testctl.h"

#include <map>
#include <memory>

#include "sys/xinput/xinput_internal.h"

namespace {

struct VirtualPad {
    SDL_JoystickID instance = -1;
    SDL_Joystick* joystick = nullptr;  // our own handle, for setting its controls
    XInputTestRumble rumble = {};
};

// Pads keyed by the ids XInputTest_AttachPad hands out; unique_ptr keeps each VirtualPad at one
// address, which SDL holds as the rumble callback's userdata.
std::map<int, std::unique_ptr<VirtualPad>> pads;
// Ids start at 1 and are never reused, so 0 stays free to mean failure.
int next_pad = 1;

// Called by SDL's virtual joystick driver with the VirtualPad passed as userdata in
// XInputTest_AttachPad; it keeps only the last low and high speeds, counts every call, and answers
// 0 so SDL sees the rumble succeed.
int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high) {
    auto* pad = static_cast<VirtualPad*>(userdata);
    pad->rumble.low = low;
    pad->rumble.high = high;
    ++pad->rumble.calls;
    return 0;
}

VirtualPad* Find(int pad) {
    auto it = pads.find(pad);
    return it == pads.end() ? nullptr : it->second.get();
}

// Device indices shift as joysticks come and go, so the index is looked up from the instance id on
// each call; -1 when no attached device has it.
int DeviceIndex(SDL_JoystickID instance) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
    return -1;
}

// The raw value of a virtual trigger axis that SDL maps onto t in 0..32767.
int TriggerRaw(int t) {
    int raw = (int)((int64_t)t * 65535 / 32767) - 32768;
    // Integer division in both directions can miss by a step, so neighbours are tried against
    // SDL's forward mapping. Example: t = 65 gives a first guess of -32638, which maps back to 64;
    // -32637 maps to 65 and is returned.
    for (int r = raw - 2; r <= raw + 2; ++r) {
        if (r < -32768 || r > 32767) continue;
        if ((int)((int64_t)(r + 32768) * 32767 / 65535) == t) return r;
    }
    return raw;
}

// The SDL trigger value whose byte is b (the stand-in rounds t * 255 / 32767 to nearest).
int TriggerFromByte(int b) {
    // Starting about 200 below the estimate finds the smallest t that rounds to b: b = 0 skips the
    // negatives and takes t = 0 (16383 / 32767 is 0); b = 1 needs t * 255 of at least 16384, so t
    // = 65.
    for (int t = b * 32767 / 255 - 200; t <= 32767; ++t) {
        if (t < 0) continue;
        if ((t * 255 + 16383) / 32767 == b) return t;
    }
    return 32767;
}

// SDL's y grows downward and XINPUT's upward, so the value is negated; -32768 has no positive
// Sint16 and becomes 32767.
int SdlY(int y) {
    return y == -32768 ? 32767 : -y;
}

}  // namespace

int XInputTest_AttachPad() {
    // Starts the XInput layer's SDL subsystem first; without it no pad is attached and 0 is
    // answered.
    if (!XInput_Start()) return 0;
    auto pad = std::make_unique<VirtualPad>();
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Every controller button and axis is declared, so each SDL_GameControllerButton or Axis value
    // is also the virtual joystick's own button or axis index.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Virtual pad";
    desc.userdata = pad.get();
    desc.Rumble = RecordRumble;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return 0;
    pad->instance = SDL_JoystickGetDeviceInstanceID(index);
    pad->joystick = SDL_JoystickOpen(index);
    // Without a handle the setters cannot reach the device, so the attached joystick is detached
    // again.
    if (!pad->joystick) {
        SDL_JoystickDetachVirtual(index);
        return 0;
    }
    // A trigger axis at raw 0 maps to 16383, about half pressed; -32768 maps to 0, and
    // SDL_JoystickUpdate applies it before any read.
    SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    SDL_JoystickUpdate();
    int id = next_pad++;
    pads[id] = std::move(pad);
    return id;
}

void XInputTest_DetachPad(int id) {
    VirtualPad* pad = Find(id);
    if (!pad) return;
    // The index is found while the device is still attached; the handle is closed before the
    // device is detached.
    int index = DeviceIndex(pad->instance);
    if (pad->joystick) SDL_JoystickClose(pad->joystick);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    pads.erase(id);
}

int XInputTest_PadIndex(int id) {
    VirtualPad* pad = Find(id);
    if (!pad) return -1;
    // Polls first so the slot reflects a pad attached or detached since the last poll.
    XInput_Poll();
    return XInput_IndexOfInstance(pad->instance);
}

void XInputTest_SetButton(int id, int button, bool down) {
    VirtualPad* pad = Find(id);
    if (pad) SDL_JoystickSetVirtualButton(pad->joystick, button, down ? 1 : 0);
}

void XInputTest_SetAxis(int id, int axis, int value) {
    VirtualPad* pad = Find(id);
    if (pad) SDL_JoystickSetVirtualAxis(pad->joystick, axis, (Sint16)value);
}

void XInputTest_SetGamepad(int id, const XINPUT_GAMEPAD& g) {
    // Every mapped button is set, released ones too, so bits left by an earlier record are
    // cleared.
    for (const auto& b : kXInputButtons) XInputTest_SetButton(id, b.button, (g.wButtons & b.bit) != 0);
    // Byte to smallest SDL trigger value, then to the raw axis value SDL maps onto it: byte 1
    // becomes 65, then -32637.
    XInputTest_SetAxis(id, SDL_CONTROLLER_AXIS_TRIGGERLEFT, TriggerRaw(TriggerFromByte(g.bLeftTrigger)));
    XInputTest_SetAxis(id, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TriggerRaw(TriggerFromByte(g.bRightTrigger)));
    XInputTest_SetAxis(id, SDL_CONTROLLER_AXIS_LEFTX, g.sThumbLX);
    XInputTest_SetAxis(id, SDL_CONTROLLER_AXIS_LEFTY, SdlY(g.sThumbLY));
    XInputTest_SetAxis(id, SDL_CONTROLLER_AXIS_RIGHTX, g.sThumbRX);
    XInputTest_SetAxis(id, SDL_CONTROLLER_AXIS_RIGHTY, SdlY(g.sThumbRY));
}

XInputTestRumble XInputTest_Rumble(int id) {
    VirtualPad* pad = Find(id);
    // An unknown id reads as no rumble and no calls.
    return pad ? pad->rumble : XInputTestRumble{};
}

void XInputTest_SetPacketNumber(DWORD user_index, DWORD packet) {
    XInput_SetPacketNumber(user_index, packet);
}

void XInputTest_Reset() {
    while (!pads.empty()) XInputTest_DetachPad(pads.begin()->first);
    // Runs after every pad is detached, each through XInputTest_DetachPad so its handle is closed
    // first.
    XInput_Stop();
}
