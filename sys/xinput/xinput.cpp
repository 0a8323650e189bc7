// XInput over SDL2 game controllers. The first four controllers in connection order each take
// the lowest free index and keep it while attached; a fifth waits for the first index freed.
// Only controllers SDL recognises as game controllers count. SDL's joystick and controller
// events are ignored, so no pad event enters the window stand-in's queue, and every
// XInputGetState polls SDL itself instead of depending on who pumps events.
#include <cstring>

#include "sys/win32/win32_base.h"
#include "sys/xinput/xinput_internal.h"

namespace {

struct PadSlot {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID instance = -1;
    DWORD packet = 0;
    XINPUT_GAMEPAD last = {};
    XINPUT_VIBRATION vibration = {};
};

bool tried = false;
bool started = false;
PadSlot slots[XUSER_MAX_COUNT];

// SDL's y grows downwards, XInput's upwards; -(-32768) does not fit and becomes 32767.
SHORT FlipY(int y) {
    return (SHORT)(y == -32768 ? 32767 : -y);
}

// SDL triggers 0..32767 to XInput's byte, rounded to nearest.
BYTE TriggerByte(int t) {
    if (t < 0) t = 0;
    return (BYTE)((t * 255 + 16383) / 32767);
}

XINPUT_GAMEPAD ReadPad(SDL_GameController* c) {
    XINPUT_GAMEPAD g = {};
    for (const auto& b : kXInputButtons)
        if (SDL_GameControllerGetButton(c, b.button)) g.wButtons |= b.bit;
    g.bLeftTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    g.bRightTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    g.sThumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    g.sThumbLY = FlipY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    g.sThumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    g.sThumbRY = FlipY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return g;
}

void Release(PadSlot& slot) {
    if (slot.controller) SDL_GameControllerClose(slot.controller);
    slot = PadSlot();
}

bool Slotted(SDL_JoystickID instance) {
    for (const PadSlot& s : slots)
        if (s.controller && s.instance == instance) return true;
    return false;
}

PadSlot* FreeSlot() {
    for (PadSlot& s : slots)
        if (!s.controller) return &s;
    return nullptr;
}

}  // namespace

bool XInput_Start() {
    if (tried) return started;
    tried = true;
    // Pads are read whatever the focus, and A/B/X/Y are positions, as XInput has them.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    {
        Win32_LibraryThreadScope pad_threads;  // SDL may watch for pads on threads of its own
        started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    if (started) {
        SDL_JoystickEventState(SDL_IGNORE);
        SDL_GameControllerEventState(SDL_IGNORE);
    }
    return started;
}

void XInput_Stop() {
    for (PadSlot& s : slots) Release(s);
    if (started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    tried = false;
    started = false;
}

void XInput_Poll() {
    if (!XInput_Start()) return;
    SDL_GameControllerUpdate();
    for (PadSlot& s : slots) {
        if (s.controller && !SDL_GameControllerGetAttached(s.controller)) Release(s);
    }
    // Device indices follow connection order, so a waiting pad takes the first index freed.
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        if (instance < 0 || Slotted(instance)) continue;
        PadSlot* slot = FreeSlot();
        if (!slot) break;
        SDL_GameController* controller = SDL_GameControllerOpen(i);
        if (!controller) continue;
        slot->controller = controller;
        slot->instance = instance;
        slot->packet = 1;
        slot->last = ReadPad(controller);
        SDL_GameControllerSetPlayerIndex(controller, (int)(slot - slots));
    }
}

int XInput_IndexOfInstance(SDL_JoystickID instance) {
    for (DWORD i = 0; i < XUSER_MAX_COUNT; ++i)
        if (slots[i].controller && slots[i].instance == instance) return (int)i;
    return -1;
}

void XInput_SetPacketNumber(DWORD user_index, DWORD packet) {
    if (user_index < XUSER_MAX_COUNT) slots[user_index].packet = packet;
}

DWORD XInputGetState(DWORD user_index, XINPUT_STATE* state) {
    if (user_index >= XUSER_MAX_COUNT || !state) return ERROR_BAD_ARGUMENTS;
    XInput_Poll();
    PadSlot& slot = slots[user_index];
    if (!slot.controller) return ERROR_DEVICE_NOT_CONNECTED;
    XINPUT_GAMEPAD now = ReadPad(slot.controller);
    if (std::memcmp(&now, &slot.last, sizeof(now)) != 0) {
        slot.last = now;
        if (++slot.packet == 0) slot.packet = 1;
    }
    state->dwPacketNumber = slot.packet;
    state->Gamepad = now;
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD user_index, XINPUT_VIBRATION* vibration) {
    if (user_index >= XUSER_MAX_COUNT || !vibration) return ERROR_BAD_ARGUMENTS;
    XInput_Poll();
    PadSlot& slot = slots[user_index];
    if (!slot.controller) return ERROR_DEVICE_NOT_CONNECTED;
    slot.vibration = *vibration;
    // SDL reaches the device only when a speed changes and otherwise extends the expiry, so a
    // call every frame holds the motors and they stop within a second once calls stop. A pad
    // without motors refuses, which XInput does not report.
    SDL_GameControllerRumble(slot.controller, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed, 1000);
    return ERROR_SUCCESS;
}
