// InputImpXInput: up to four XInput pads read once a frame into the key-state and analog
// tables (pad n uses codes 800 + 64 n ...), with button changes sent straight to the program,
// and rumble driven by the analog values the program writes to 840/841 + 64 n.
#include "input/input.h"

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "sys/xinput/xinput.h"

namespace {

const struct {
    WORD bit;
    int control;
} kPadButtons[] = {
    {XINPUT_GAMEPAD_DPAD_UP, ZN_GAMEPAD_DPAD_UP},
    {XINPUT_GAMEPAD_DPAD_DOWN, ZN_GAMEPAD_DPAD_DOWN},
    {XINPUT_GAMEPAD_DPAD_LEFT, ZN_GAMEPAD_DPAD_LEFT},
    {XINPUT_GAMEPAD_DPAD_RIGHT, ZN_GAMEPAD_DPAD_RIGHT},
    {XINPUT_GAMEPAD_START, ZN_GAMEPAD_BUTTON_START},
    {XINPUT_GAMEPAD_BACK, ZN_GAMEPAD_BUTTON_BACK},
    {XINPUT_GAMEPAD_LEFT_THUMB, ZN_GAMEPAD_BUTTON_LEFT_THUMB},
    {XINPUT_GAMEPAD_RIGHT_THUMB, ZN_GAMEPAD_BUTTON_RIGHT_THUMB},
    {XINPUT_GAMEPAD_LEFT_SHOULDER, ZN_GAMEPAD_BUTTON_LEFT_SHOULDER},
    {XINPUT_GAMEPAD_RIGHT_SHOULDER, ZN_GAMEPAD_BUTTON_RIGHT_SHOULDER},
    {XINPUT_GAMEPAD_A, ZN_GAMEPAD_BUTTON_A},
    {XINPUT_GAMEPAD_B, ZN_GAMEPAD_BUTTON_B},
    {XINPUT_GAMEPAD_X, ZN_GAMEPAD_BUTTON_X},
    {XINPUT_GAMEPAD_Y, ZN_GAMEPAD_BUTTON_Y},
};

// All in float: 51/255 must stay at 0.2f and not count as a pull.
constexpr float kTriggerPress = 0.2f;
constexpr float kStickDeadZone = 0.2f;
constexpr float kStickPress = 0.4f;

float Stick(SHORT raw) {
    return (float)raw / 32768.0f;
}

float DeadZoned(SHORT raw) {
    const float v = Stick(raw);
    float d = std::fabs(v) - kStickDeadZone;
    d = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
    return (v < 0.0f ? -1.0f : 1.0f) * d / 0.8f;
}

// A program value in 0..1 to a motor speed; outside values and NaN are clamped, not wrapped.
WORD MotorSpeed(float value) {
    if (!(value > 0.0f)) return 0;
    if (value > 1.0f) value = 1.0f;
    return (WORD)ZNI_FloatToInt((double)(value * 65535.0f));
}

class InputImpXInput final : public InputImp {
   public:
    bool IsAvailable() override { return true; }
    const char* GetName() override { return "XInput"; }
    bool Initialize(znCoreState* core) override {
        state_ = ZNI_SharedGroups(core);
        keys_ = ZNI_InputGroups(core);
        std::memset(pads_, 0, sizeof(pads_));
        std::memset(results_, 0, sizeof(results_));
        std::memset(vibration_, 0, sizeof(vibration_));
        return true;
    }
    void Shutdown() override {}
    void SetActive(bool) override {}
    void Update() override;
    void EndFrame() override {}
    const char* CallExtension(const char*, const char*) override { return nullptr; }

   private:
    void ButtonChange(int code, uint32_t now);
    void UpdatePad(int n);

    znSharedState* state_ = nullptr;
    znInputState* keys_ = nullptr;
    XINPUT_STATE pads_[XUSER_MAX_COUNT] = {};
    DWORD results_[XUSER_MAX_COUNT] = {};
    XINPUT_VIBRATION vibration_[XUSER_MAX_COUNT] = {};
};

// Stores the word and tells the program about an up/down change at once, bypassing the queue.
// Before Init the program hears nothing: a control held at start only sets its word.
void InputImpXInput::ButtonChange(int code, uint32_t now) {
    znInterface* zn = state_->engine;
    const uint32_t old = keys_->key_states[code];
    zn->SetKey(code, now);
    if ((old == 0) == (now == 0)) return;
    znProgram* program = state_->program;
    if (!program || !program->Event || !state_->program_initialised) return;
    znEvent event = {};
    event.type = now ? ZN_EVENT_KEY_DOWN : ZN_EVENT_KEY_UP;
    event.key.code = code;
    program->Event(event);
}

void InputImpXInput::UpdatePad(int n) {
    znInterface* zn = state_->engine;
    const int base = ZN_GAMEPAD(n, 0);
    XINPUT_STATE& pad = pads_[n];
    results_[n] = XInputGetState((DWORD)n, &pad);
    const bool connected = results_[n] == ERROR_SUCCESS && pad.dwPacketNumber > 0;
    zn->SetKey(base + ZN_GAMEPAD_CONNECTED, connected ? 1 : 0);
    if (!connected) return;  // the other codes keep their last values

    const XINPUT_GAMEPAD& g = pad.Gamepad;
    const float lt = (float)g.bLeftTrigger / 255.0f;
    const float rt = (float)g.bRightTrigger / 255.0f;
    zn->SetAnalog(base + ZN_GAMEPAD_LEFT_TRIGGER, lt);
    zn->SetAnalog(base + ZN_GAMEPAD_RIGHT_TRIGGER, rt);
    ButtonChange(base + ZN_GAMEPAD_LEFT_TRIGGER, lt > kTriggerPress ? 1 : 0);
    ButtonChange(base + ZN_GAMEPAD_RIGHT_TRIGGER, rt > kTriggerPress ? 1 : 0);

    for (const auto& b : kPadButtons) ButtonChange(base + b.control, (g.wButtons & b.bit) ? 3 : 0);

    // y is negated so that down is positive; only left x has a dead zone.
    const float sticks[4] = {DeadZoned(g.sThumbLX), -Stick(g.sThumbLY), Stick(g.sThumbRX),
                             -Stick(g.sThumbRY)};
    for (int i = 0; i < 4; ++i) zn->SetAnalog(base + ZN_GAMEPAD_LEFT_THUMB_X + i, sticks[i]);
    for (int i = 0; i < 4; ++i)
        ButtonChange(base + ZN_GAMEPAD_LEFT_THUMB_X + i, std::fabs(sticks[i]) > kStickPress ? 3 : 0);
}

void InputImpXInput::Update() {
    if (!state_ || !state_->engine) return;
    for (int n = 0; n < (int)XUSER_MAX_COUNT; ++n) UpdatePad(n);
    znInterface* zn = state_->engine;
    for (int n = 0; n < (int)XUSER_MAX_COUNT; ++n) {
        if (results_[n] != ERROR_SUCCESS) continue;
        vibration_[n].wLeftMotorSpeed = MotorSpeed(zn->GetAnalog(ZN_GAMEPAD(n, ZN_GAMEPAD_VIBRATION_LEFT)));
        vibration_[n].wRightMotorSpeed = MotorSpeed(zn->GetAnalog(ZN_GAMEPAD(n, ZN_GAMEPAD_VIBRATION_RIGHT)));
        XInputSetState((DWORD)n, &vibration_[n]);
    }
}

}  // namespace

InputImp* ZNI_GetInputImpXInput() {
    static InputImpXInput xinput;
    return &xinput;
}
