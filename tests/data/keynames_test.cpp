// Key names used by configuration files.
#include <gtest/gtest.h>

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
        {"ab", 0},
        {"back", 0},
        {"BACK", 8},
        {"BACKSPACE", 8},
        {"NUMPAD9", 105},
        {"DIVIDE", 111},
        {"MENU", 300},
        {"MOUSE_BUTTON_LEFT", 510},
        {"MOUSE_BUTTON_7", 517},
        {"VOLUME_DOWN", 1633},
        {"GAMEPAD_2_BUTTON_A", 954},
        {"GAMEPAD_4_BUTTON_A", 0},
        {"GAMEPAD_1_LEFT_THUMB_Y", 869},
        {"GAMEPAD_0_DPAD_UP", 810},
        {"GAMEPAD_", 0},
        {"GAMEPAD_1_NOTHING", 0},
        {"F1", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ZNI_KeyCodeFromName(row.name), row.code) << (row.name ? row.name : "null");
}

}  // namespace
