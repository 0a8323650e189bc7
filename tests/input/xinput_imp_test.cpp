// InputImpXInput: Update over virtual pads into the key-state and analog tables, pad events
// straight to the program, and rumble from the program's analog values.
#include <SDL.h>

#include <cmath>
#include <limits>

#include "core/core_init.h"
#include "input/input_imp.h"
#include "sys/xinput/xinput_testctl.h"
#include "tests/core/log_fixture.h"
#include "tests/input/input_fixture.h"

namespace {

using inputtest::Events;
using inputtest::Received;

// Each case starts from InputTest's setup plus an initialised XInput imp, and ends by resetting
// the virtual pads and test controls, so no pad or rumble carries into the next case.
class XInputImp : public inputtest::InputTest {
   protected:
    // Fetched per fixture object; OperationsAndRegistration checks that each call returns the same
    // object.
    InputImp* imp = ZNI_GetInputImpXInput();
    void SetUp() override {
        InputTest::SetUp();
        // Initialize must succeed before any Update; ASSERT stops the case inside SetUp if it
        // fails.
        ASSERT_TRUE(imp->Initialize(&zn_core));
    }
    void TearDown() override { XInputTest_Reset(); }
};

// Arguments follow XINPUT_GAMEPAD's field order and default to zero, so a case names only the
// fields up to the last one it sets.
XINPUT_GAMEPAD G(WORD buttons = 0, BYTE lt = 0, BYTE rt = 0, SHORT lx = 0, SHORT ly = 0, SHORT rx = 0,
                 SHORT ry = 0) {
    return XINPUT_GAMEPAD{buttons, lt, rt, lx, ly, rx, ry};
}

// Builds an expected event with only type and code set; every other field is value-initialised to
// zero.
Received KeyEvent(uint32_t type, int code) {
    Received r = {};
    r.type = type;
    r.code = code;
    return r;
}

TEST_F(XInputImp, OperationsAndRegistration) {
    EXPECT_TRUE(imp->IsAvailable());
    EXPECT_STREQ(imp->GetName(), "XInput");
    EXPECT_EQ(imp->CallExtension("RawInput", "Refresh"), nullptr);
    EXPECT_EQ(ZNI_GetInputImpXInput(), imp);  // one object

    // Zeroing the count first makes the registered imp land at index 0 as the only entry.
    zn_core.input_imp_count = 0;
    ZNI_RegisterXInputImp();
    ASSERT_EQ(zn_core.input_imp_count, 1);
    EXPECT_EQ(zn_core.input_imps[0], imp);
    EXPECT_TRUE(LoggedPart("Using static XInput InputImp."));
    EXPECT_FALSE(LoggedPart("not supported"));
}

TEST_F(XInputImp, UpdateTable) {
    int pad = XInputTest_AttachPad();
    ASSERT_NE(pad, 0);
    imp->Update();
    // The first Update after attaching sets code 800 to 1 but sends nothing.
    EXPECT_EQ(Key(800), 1u);  // plugged in: no event
    EXPECT_TRUE(Events().empty());

    struct Case {
        const char* what;
        XINPUT_GAMEPAD pad;
        int code;  // the code whose state and analog value are checked
        uint32_t state;
        float analog;  // NaN: not checked
        std::vector<Received> events;
    };
    // NaN marks an analog value as unchecked; the loop tests it with isnan because NaN never
    // compares equal.
    const float none = std::numeric_limits<float>::quiet_NaN();
    // {buttons, left trigger, right trigger, left x, left y, right x, right y}
    const Case cases[] = {
        {"A", G(XINPUT_GAMEPAD_A), 826, 3, none, {KeyEvent(8, 826)}},
        {"A released", G(), 826, 0, none, {KeyEvent(9, 826)}},
        {"trigger 51", G(0, 51), 801, 0, 0.2f, {}},
        {"trigger 52", G(0, 52), 801, 1, 52 / 255.0f, {KeyEvent(8, 801)}},
        {"trigger 0", G(), 801, 0, 0.0f, {KeyEvent(9, 801)}},
        {"left x 32767", G(0, 0, 0, 32767), 804, 3, 0.99996185f, {KeyEvent(8, 804)}},
        {"left x 6553", G(0, 0, 0, 6553), 804, 0, 0.0f, {KeyEvent(9, 804)}},
        {"left x -16384", G(0, 0, 0, -16384), 804, 0, -0.375f, {}},
        {"left x -32768", G(0, 0, 0, -32768), 804, 3, -1.0f, {KeyEvent(8, 804)}},
        {"right y up half", G(0, 0, 0, 0, 0, 0, 16384), 807, 3, -0.5f, {KeyEvent(9, 804), KeyEvent(8, 807)}},
        {"left y down",
         G(0, 0, 0, 0, -32767),
         805,
         3,
         32767 / 32768.0f,
         {KeyEvent(8, 805), KeyEvent(9, 807)}},
    };
    // Cases run in order on one pad, and each depends on the state the one before left: "A
    // released" sees a release event only because "A" pressed it, and "left x -32768" sends a
    // press because "left x -16384" left 804 at 0.
    for (const Case& c : cases) {
        Events().clear();
        XInputTest_SetGamepad(pad, c.pad);
        imp->Update();
        EXPECT_EQ(Key(c.code), c.state) << c.what;
        if (!std::isnan(c.analog)) {
            // Trigger 51 yields 51 / 255 = 0.2 with state 0 while 52 yields state 1, so the
            // trigger's press point lies between them; left x -16384 is half of full scale, and
            // the expected -0.375 equals (0.5 - 0.2) / 0.8.
            EXPECT_EQ(Analog(c.code), c.analog) << c.what;
        }
        // Events must match in order too: in "right y up half" the release of 804 comes before the
        // press of 807 within one Update. Type 8 goes with presses and 9 with releases throughout.
        EXPECT_EQ(Events(), c.events) << c.what;
    }
}

TEST_F(XInputImp, SecondPadIsOffsetBy64AndDetachKeepsCodes) {
    int p0 = XInputTest_AttachPad();
    int p1 = XInputTest_AttachPad();
    ASSERT_NE(p1, 0);
    // This Update sees both pads connected, so the A press below is the only event after it.
    imp->Update();
    XINPUT_GAMEPAD a = {};
    a.wButtons = XINPUT_GAMEPAD_A;
    XInputTest_SetGamepad(p1, a);
    imp->Update();
    // Pad 1 shifts every code by 64, so A reads 890 instead of 826.
    EXPECT_EQ(Key(890), 3u);
    EXPECT_EQ(Events(), std::vector<Received>{KeyEvent(8, 890)});

    // Pulled with A held: connection drops, the rest stays, no event, no rumble for it.
    zn_core.analog_values[ZN_GAMEPAD(1, ZN_GAMEPAD_VIBRATION_LEFT)] = 1.0f;
    Events().clear();
    XInputTest_DetachPad(p1);
    imp->Update();
    // 864 is 800 + 64, pad 1's connection code.
    EXPECT_EQ(Key(864), 0u);
    EXPECT_EQ(Key(890), 3u);
    EXPECT_TRUE(Events().empty());
    // Pad 0 is untouched by pad 1's removal.
    EXPECT_EQ(Key(800), 1u);
    EXPECT_NE(p0, 0);
}

TEST_F(XInputImp, RumbleSpeedsAreClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float left, right;
        WORD low, high;
    } rows[] = {
        {0.5f, 1.0f, 32767, 65535},
        {1.5f, -0.2f, 65535, 0},
        {nan, 1.0001f, 0, 65535},
        {0.0f, 0.0f, 0, 0},
    };
    int pad = XInputTest_AttachPad();
    ASSERT_NE(pad, 0);
    for (const auto& row : rows) {
        // Each row's left value goes to 840 and is checked as the low speed, its right value to
        // 841 as the high speed: 0.5 gives 32767, the truncation of 0.5 * 65535 = 32767.5, values
        // above 1 give 65535, and negatives and NaN give 0.
        zn_core.analog_values[840] = row.left;
        zn_core.analog_values[841] = row.right;
        imp->Update();
        XInputTestRumble r = XInputTest_Rumble(pad);
        EXPECT_EQ(r.low, row.low) << row.left;
        EXPECT_EQ(r.high, row.high) << row.right;
    }
}

// Three program states are checked in turn on one pad: not initialised, initialised with no Event
// callback, and no program at all; in each the key table still follows the pad.
TEST_F(XInputImp, StatesWithoutAProgramOrEventAndBeforeInit) {
    int pad = XInputTest_AttachPad();
    ASSERT_NE(pad, 0);
    XINPUT_GAMEPAD a = {};
    a.wButtons = XINPUT_GAMEPAD_A;
    XInputTest_SetGamepad(pad, a);

    zn_core.program_initialised = 0;  // before Init: states only
    imp->Update();
    EXPECT_EQ(Key(826), 3u);
    EXPECT_TRUE(Events().empty());

    zn_core.program_initialised = 1;
    // With no Event callback the release of A must still clear code 826.
    inputtest::Program().Event = nullptr;
    XInputTest_SetGamepad(pad, XINPUT_GAMEPAD{});
    imp->Update();
    EXPECT_EQ(Key(826), 0u);

    // With no program, A pressed again still sets 826 and no event is recorded.
    zn_core.program = nullptr;
    XInputTest_SetGamepad(pad, a);
    imp->Update();
    EXPECT_EQ(Key(826), 3u);
    EXPECT_TRUE(Events().empty());
}

}  // namespace
