// Key names used by configuration files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "input/input_keynames.h"

namespace {

TEST(KeyNames, Table) {
    const struct {
        const char* name;
        int code;
    } rows[] = {
        {"a", 65},
        {"Z", 90},
        {"7", 55},
        {"0", 48},
        {"ab", 0},
        {"back", 0},
        {"BACK", 8},
        {"BACKSPACE", 8},
        {"NUMPAD9", 105},
        {"CLEAR", 12},
        {"SELECT", 41},
        {"HELP", 47},
        {"SEPARATOR", 108},
        {"DIVIDE", 111},
        {"MENU", 300},
        {"MOUSE_BUTTON_LEFT", 510},
        {"MOUSE_BUTTON_RIGHT", 511},
        {"MOUSE_BUTTON_7", 517},
        {"MOUSE_WHEEL", 507},
        {"VOLUME_DOWN", 1633},
        {"GAMEPAD_2_BUTTON_A", 954},
        {"GAMEPAD_4_BUTTON_A", 0},
        {"GAMEPAD_1_LEFT_THUMB_Y", 869},
        {"GAMEPAD_0_DPAD_UP", 810},
        {"GAMEPAD_0_RIGHT_TRIGGER", 802},
        {"GAMEPAD_3_DPAD_RIGHT", 1005},
        {"GAMEPAD_x_BUTTON_A", 826},  // the pad number reads as a decimal: "x" is 0
        {"GAMEPAD_1_", 0},
        {"GAMEPAD_1_button_a", 0},
        {"GAMEPAD_", 0},
        {"GAMEPAD_1_NOTHING", 0},
        {"F1", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ZNI_KeyCodeFromName(row.name), row.code) << (row.name ? row.name : "null");

    // A short pad name from a file is never read past its end: an exactly sized heap copy.
    const char text[] = "GAMEPAD_1";
    std::unique_ptr<char[]> exact(new char[sizeof(text)]);
    std::memcpy(exact.get(), text, sizeof(text));
    EXPECT_EQ(ZNI_KeyCodeFromName(exact.get()), 0);
}

}  // namespace
