// Raw input for several mice through the injected backend: registration, records, motion and
// malformed records, without a window.
#include <climits>
#include <cmath>
#include <cstring>

#include "input/input.h"
#include "sys/rawinput/rawinput_testctl.h"
#include "sys/win32/win32_module_testctl.h"
#include "tests/input/input_fixture.h"

namespace {

using inputtest::Events;
using inputtest::Received;

// Device ids given to RawInputTest_SetDevices. Listed in this order, they become the engine's
// mouse 1 and mouse 2.
constexpr uint64_t kMouse1 = 11, kMouse2 = 12;

class RawInput : public inputtest::InputTest {
   protected:
    // Clears the failure switches and the engine's raw-input state, so each test starts
    // unregistered with raw_input_gate 0. TearDown undoes the same things.
    void SetUp() override {
        InputTest::SetUp();
        RawInputTest_Reset();
        RawInputTest_UseBackend(RawInputTestBackend::Injected);
        Win32Test_FailModuleLoad(nullptr);
        Win32Test_FailModuleExport(nullptr, nullptr);
        ZNI_ClearRawInputState();
    }
    void TearDown() override {
        ZNI_ClearRawInputState();
        Win32Test_FailModuleLoad(nullptr);
        Win32Test_FailModuleExport(nullptr, nullptr);
        RawInputTest_Reset();
    }
    // Two mice listed first and second, registered.
    void TwoMice() {
        // The refresh must succeed here. Clearing the events afterwards leaves each test only what
        // its own records raise.
        RawInputTest_SetDevices({{kMouse1, RIM_TYPEMOUSE}, {kMouse2, RIM_TYPEMOUSE}});
        ASSERT_TRUE(ZNI_RefreshRawInputDevices());
        Events().clear();
    }
    // An expected pointer event whose wheel and prev fields stay 0, as RecordEvent stores them.
    static Received Pointer(uint32_t type, int index, int x, int y, int button = 0) {
        Received r = {};
        r.type = type;
        r.index = index;
        r.x = x;
        r.y = y;
        r.button = button;
        return r;
    }
};

TEST_F(RawInput, RefreshOutcomes) {
    // The keyboard between the mice is not counted: 2 mice are logged, the gate opens, and a
    // record from kMouse2 is handled with 1.
    RawInputTest_SetDevices({{kMouse1, RIM_TYPEMOUSE}, {5, RIM_TYPEKEYBOARD}, {kMouse2, RIM_TYPEMOUSE}});
    EXPECT_TRUE(ZNI_RefreshRawInputDevices());
    EXPECT_TRUE(LoggedPart("Raw Input Register device successful: 2 mice devices found."));
    EXPECT_EQ(zn_core.raw_input_gate, 1);
    EXPECT_EQ(ZNI_HandleRawInput(RawInputTest_MakeMouseRecord(kMouse2, 0, 0)), 1);

    // A refresh without a clear answers at once.
    RawInputTestCalls before = RawInputTest_Calls();
    // Without a clear in between, the second refresh makes no device-list or registration call.
    EXPECT_TRUE(ZNI_RefreshRawInputDevices());
    RawInputTestCalls after = RawInputTest_Calls();
    EXPECT_EQ(after.device_list, before.device_list);
    EXPECT_EQ(after.register_devices, before.register_devices);

    // Only the first 10 entries are looked at.
    std::vector<RawInputTestDevice> twelve;
    // Ten keyboards take the first 10 entries, so both mice in 11th and 12th place are skipped.
    // The log shows 0 mice, and kMouse1's record answers 0.
    for (uint64_t k = 1; k <= 10; ++k) twelve.push_back({100 + k, RIM_TYPEKEYBOARD});
    twelve.push_back({kMouse1, RIM_TYPEMOUSE});
    twelve.push_back({kMouse2, RIM_TYPEMOUSE});
    RawInputTest_SetDevices(twelve);
    ZNI_ClearRawInputState();
    EXPECT_EQ(zn_core.raw_input_gate, 0);
    EXPECT_TRUE(ZNI_RefreshRawInputDevices());
    EXPECT_TRUE(LoggedPart("Raw Input Register device successful: 0 mice devices found."));
    EXPECT_EQ(ZNI_HandleRawInput(RawInputTest_MakeMouseRecord(kMouse1, 1, 1)), 0);
}

TEST_F(RawInput, RefreshFailuresLeaveNothing) {
    RawInputTest_SetDevices({{kMouse1, RIM_TYPEMOUSE}});
    const struct {
        const char* what;
        void (*fail)(bool on);
    } failures[] = {
        {"load", [](bool on) { Win32Test_FailModuleLoad(on ? "USER32.DLL" : nullptr); }},
        {"lookup",
         [](bool on) {
             Win32Test_FailModuleExport(on ? "user32.dll" : nullptr, on ? "GetRawInputData" : nullptr);
         }},
        {"count", RawInputTest_FailCount},
        {"fetch", RawInputTest_FailList},
    };
    // Load, export lookup, device count and device list each make the refresh fail, with the gate
    // still 0, nothing registered and records answered 0. The switch is turned off before the
    // checks so the next case starts clean.
    for (const auto& f : failures) {
        ZNI_ClearRawInputState();
        f.fail(true);
        EXPECT_FALSE(ZNI_RefreshRawInputDevices()) << f.what;
        f.fail(false);
        EXPECT_EQ(zn_core.raw_input_gate, 0) << f.what;
        EXPECT_FALSE(RawInputTest_Registered()) << f.what;
        EXPECT_EQ(ZNI_HandleRawInput(RawInputTest_MakeMouseRecord(kMouse1, 1, 0)), 0) << f.what;
    }
    // Mouse 1's reported key stays 0, since no ignored record touched it.
    EXPECT_EQ(Key(ZN_RAW_MOUSE(1, ZN_RAW_MOUSE_REPORTED)), 0u);

    // A refused registration logs the error and keeps the calls: the next refresh answers at
    // once.
    ZNI_ClearRawInputState();
    // The refusal code 0x57 is logged as eight hex digits; the line is accepted with or without a
    // trailing newline.
    RawInputTest_FailRegister(0x57);
    EXPECT_FALSE(ZNI_RefreshRawInputDevices());
    EXPECT_TRUE(Logged("RegisterRawInputDevices_f failed: 0x00000057\n") ||
                Logged("RegisterRawInputDevices_f failed: 0x00000057"));
    EXPECT_EQ(zn_core.raw_input_gate, 0);
    RawInputTest_FailRegister(0);
    // Once registration is allowed again, the same state refreshes successfully.
    EXPECT_TRUE(ZNI_RefreshRawInputDevices());
}

TEST_F(RawInput, ButtonsOfTheSecondMouse) {
    TwoMice();
    // Mouse 2's pointer is preset to (30, 40); its button events carry that position, since this
    // record has no motion.
    zn_core.analog_values[564] = 30.0f;  // mouse 2's pointer
    zn_core.key_states[564] = 30;
    zn_core.key_states[565] = 40;
    zn_core.analog_values[565] = 40.0f;
    // A left down sets keys 570 and 578 to 3 and raises a type 2 event, then a type 6 event with
    // button 510.
    EXPECT_EQ(ZNI_HandleRawInput(RawInputTest_MakeMouseRecord(kMouse2, 0, 0, RI_MOUSE_LEFT_BUTTON_DOWN)), 1);
    EXPECT_EQ(Key(570), 3u);
    EXPECT_EQ(Key(578), 3u);
    EXPECT_EQ(Events(), (std::vector<Received>{Pointer(2, 2, 30, 40), Pointer(6, 2, 30, 40, 510)}));

    Events().clear();
    // The matching up clears 570 and ends with a type 5 event for button 510.
    EXPECT_EQ(ZNI_HandleRawInput(RawInputTest_MakeMouseRecord(kMouse2, 0, 0, RI_MOUSE_LEFT_BUTTON_UP)), 1);
    EXPECT_EQ(Key(570), 0u);
    EXPECT_EQ(Events().back(), Pointer(5, 2, 30, 40, 510));

    // Downs before ups, buttons 1 to 5 in each.
    Events().clear();
    const USHORT flags = RI_MOUSE_LEFT_BUTTON_UP | RI_MOUSE_BUTTON_5_DOWN | RI_MOUSE_RIGHT_BUTTON_DOWN |
                         RI_MOUSE_BUTTON_4_UP | RI_MOUSE_MIDDLE_BUTTON_DOWN;
    EXPECT_EQ(ZNI_HandleRawInput(RawInputTest_MakeMouseRecord(kMouse2, 0, 0, flags)), 1);
    EXPECT_EQ(Events(), (std::vector<Received>{Pointer(2, 2, 30, 40), Pointer(6, 2, 30, 40, 511),
                                               Pointer(6, 2, 30, 40, 512), Pointer(6, 2, 30, 40, 514),
                                               Pointer(5, 2, 30, 40, 510), Pointer(5, 2, 30, 40, 513)}));
    // The downs set 571 and 574 to 3, and the up of the button at 573 leaves it 0.
    EXPECT_EQ(Key(571), 3u);
    EXPECT_EQ(Key(574), 3u);
    EXPECT_EQ(Key(573), 0u);
    EXPECT_EQ(Key(550), 0u);  // mouse 1 untouched
}

TEST_F(RawInput, MotionFollowsTheGainCurveAndStopsAtTheEdges) {
    TwoMice();
    const struct {
        int speed;
        float start;
        int32_t count;
        float end;
    } rows[] = {
        {10, 100.0f, 1, 100.875f},     {10, 100.0f, 16, 124.0f},        {10, 100.0f, -16, 76.0f},
        {20, 100.0f, 1, 101.75f},      {10, 790.0f, 16, 800.0f},        {10, 100.0f, -2000, 0.0f},
        {10, 100.0f, INT32_MIN, 0.0f}, {10, 100.0f, INT32_MAX, 800.0f},
    };
    for (const auto& row : rows) {
        RawInputTest_SetMouseSpeed(row.speed);
        // At speed 10, one count moves 0.875 and 16 counts move 24 (1.5 each). Speed 20 doubles
        // one count to 1.75. x stops at 0 and at the width of 800, even for INT32_MIN and
        // INT32_MAX.
        zn_core.analog_values[544] = row.start;
        Events().clear();
        EXPECT_EQ(ZNI_HandleRawInput(RawInputTest_MakeMouseRecord(kMouse1, row.count, 0)), 1);
        EXPECT_NEAR(Analog(544), row.end, 1e-4) << row.count << " at speed " << row.speed;
        // The key holds the truncated position, and code 540 holds the raw count both as an
        // integer and as a float.
        EXPECT_EQ(Key(544), (uint32_t)(int32_t)row.end) << row.count;
        EXPECT_EQ(Key(540), (uint32_t)row.count);
        EXPECT_EQ(Analog(540), (float)row.count);
        EXPECT_EQ(Events(), std::vector<Received>{Pointer(2, 1, (int32_t)row.end, 0)}) << row.count;
    }
    // y stops at the program's height; a failed speed query counts as 10.
    RawInputTest_FailMouseSpeed();
    // 590 + 24 would give 614; y stops at the height of 600, while the raw key 541 still holds 16.
    zn_core.analog_values[545] = 590.0f;
    ZNI_HandleRawInput(RawInputTest_MakeMouseRecord(kMouse1, 0, 16));
    EXPECT_EQ(Analog(545), 600.0f);
    EXPECT_EQ(Key(541), 16u);
    EXPECT_EQ(Key(545), 600u);
}

TEST_F(RawInput, ReadingThePointerLeavesTheNextEventExact) {
    TwoMice();
    zn_core.analog_values[544] = 100.0f;
    ZNI_HandleRawInput(RawInputTest_MakeMouseRecord(kMouse1, 1, -1));  // x 100.875, raw y -1
    // The integer key shows 100 while the analog value is 100.875.
    EXPECT_EQ(inputtest::InputTest::Key(544), 100u);
    // Reading a code twice gives the same value, so a read changes no state.
    for (int code : {544, 545, 540, 541}) {
        uint32_t first = ZN_GetKey(code);
        EXPECT_EQ(ZN_GetKey(code), first) << code;
    }
    // The raw y of -1 reads back as an unsigned 0xFFFFFFFF.
    EXPECT_EQ(ZN_GetKey(541), 0xFFFFFFFFu);
    zn_core.analog_values[544] = 101.0f;
    zn_core.key_states[544] = 101;
    ZN_GetKey(544);
    Events().clear();
    ZNI_HandleRawInput(RawInputTest_MakeMouseRecord(kMouse1, 0, 0, RI_MOUSE_LEFT_BUTTON_DOWN));
    ASSERT_EQ(Events().size(), 2u);
    // After the position is set to 101 and read, the next button event reports x as exactly 101.
    EXPECT_EQ(Events()[1].x, 101);
}

TEST_F(RawInput, RecordsThatCannotBeReadChangeNothing) {
    TwoMice();
    // A well-formed mouse record from kMouse1. Each case below breaks one thing in it, its size or
    // its device.
    RAWINPUT good = {};
    good.header.dwType = RIM_TYPEMOUSE;
    good.header.dwSize = sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE);
    good.header.hDevice = RawInputTest_DeviceHandle(kMouse1);
    good.data.mouse.lLastX = 5;
    good.data.mouse.usButtonFlags = RI_MOUSE_LEFT_BUTTON_DOWN;

    RAWINPUT header_only = good;
    header_only.header.dwSize = sizeof(RAWINPUTHEADER);
    RAWINPUT half = good;
    half.header.dwSize = sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE) / 2;
    RAWINPUT disagreeing = good;
    disagreeing.header.dwSize = sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE) + 4;
    RAWINPUT stranger = good;
    stranger.header.hDevice = RawInputTest_DeviceHandle(99);

    HRAWINPUT expired = RawInputTest_MakeRecord(&good, good.header.dwSize);
    RawInputTest_ExpireRecord(expired);
    const struct {
        const char* what;
        HRAWINPUT record;
        bool fail_size_query;
    } cases[] = {
        {"size query fails", RawInputTest_MakeRecord(&good, good.header.dwSize), true},
        {"size 0", RawInputTest_MakeRecord(&good, 0), false},
        {"header only", RawInputTest_MakeRecord(&header_only, sizeof(RAWINPUTHEADER)), false},
        {"half a mouse", RawInputTest_MakeRecord(&half, half.header.dwSize), false},
        {"dwSize disagrees", RawInputTest_MakeRecord(&disagreeing, good.header.dwSize), false},
        {"expired", expired, false},
        {"unknown device", RawInputTest_MakeRecord(&stranger, good.header.dwSize), false},
    };
    // Each case must answer 0. The size-query failure is switched off after every case so it
    // cannot reach the next one.
    for (const auto& c : cases) {
        RawInputTest_FailSizeQuery(c.fail_size_query);
        EXPECT_EQ(ZNI_HandleRawInput(c.record), 0) << c.what;
        RawInputTest_FailSizeQuery(false);
    }
    // Nothing in the first 40 raw-mouse codes moved, and no event was raised.
    for (int code = ZN_RAW_MOUSE_FIRST; code < ZN_RAW_MOUSE_FIRST + 40; ++code) {
        EXPECT_EQ(Key(code), 0u) << code;
        EXPECT_EQ(Analog(code), 0.0f) << code;
    }
    EXPECT_TRUE(Events().empty());

    // A record of another type answers 1 and does nothing.
    RAWINPUT keyboard = good;
    keyboard.header.dwType = RIM_TYPEKEYBOARD;
    // The keyboard record is from the same known device, yet key 550 stays 0 and no event is
    // raised.
    EXPECT_EQ(ZNI_HandleRawInput(RawInputTest_MakeRecord(&keyboard, good.header.dwSize)), 1);
    EXPECT_EQ(Key(550), 0u);
    EXPECT_TRUE(Events().empty());
}

}  // namespace
