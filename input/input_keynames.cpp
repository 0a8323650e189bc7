// The key-name table, tried in order (the first match wins), and the gamepad names
// "GAMEPAD_<n>_<control>" with n from 0 to 3.
#include "input/input_keynames.h"

#include <cstdlib>

#include "core/core.h"

namespace {

struct KeyName {
    const char* name;
    int code;
};

// Names map to codes one way only: BACK and BACKSPACE both give 8, so a code has no single name.
// Find stops at the first match, and no code in these tables is 0, which lets 0 mean unknown.
const KeyName kKeys[] = {
    {"BACK", 8},       {"BACKSPACE", 8}, {"TAB", 9},        {"CLEAR", 12},    {"RETURN", 13},
    {"SHIFT", 16},     {"CONTROL", 17},  {"ALT", 18},       {"ESCAPE", 27},   {"SPACE", 32},
    {"PAGEUP", 33},    {"PAGEDOWN", 34}, {"END", 35},       {"HOME", 36},     {"LEFT", 37},
    {"UP", 38},        {"RIGHT", 39},    {"DOWN", 40},      {"SELECT", 41},   {"INSERT", 45},
    {"DELETE", 46},    {"HELP", 47},     {"NUMPAD0", 96},   {"NUMPAD1", 97},  {"NUMPAD2", 98},
    {"NUMPAD3", 99},   {"NUMPAD4", 100}, {"NUMPAD5", 101},  {"NUMPAD6", 102}, {"NUMPAD7", 103},
    {"NUMPAD8", 104},  {"NUMPAD9", 105}, {"MULTIPLY", 106}, {"ADD", 107},     {"SEPARATOR", 108},
    {"SUBTRACT", 109}, {"DECIMAL", 110}, {"DIVIDE", 111},
};

// After the single characters.
const KeyName kLaterKeys[] = {
    {"MENU", 300},
    {"MOUSE_X", 504},
    {"MOUSE_Y", 505},
    {"MOUSE_Z", 506},
    {"MOUSE_WHEEL", 507},
    {"MOUSE_BUTTON_0", 510},
    {"MOUSE_BUTTON_LEFT", 510},
    {"MOUSE_BUTTON_1", 511},
    {"MOUSE_BUTTON_RIGHT", 511},
    {"MOUSE_BUTTON_2", 512},
    {"MOUSE_BUTTON_3", 513},
    {"MOUSE_BUTTON_4", 514},
    {"MOUSE_BUTTON_5", 515},
    {"MOUSE_BUTTON_6", 516},
    {"MOUSE_BUTTON_7", 517},
    {"ACCELEROMETER_X", 1610},
    {"ACCELEROMETER_Y", 1611},
    {"ACCELEROMETER_Z", 1612},
    {"VOLUME_UP", 1632},
    {"VOLUME_DOWN", 1633},
};

// Pad 0's codes; pad n adds 64 * n.
const KeyName kPadControls[] = {
    {"LEFT_TRIGGER", 801},
    {"RIGHT_TRIGGER", 802},
    {"LEFT_THUMB_X", 804},
    {"LEFT_THUMB_Y", 805},
    {"RIGHT_THUMB_X", 806},
    {"RIGHT_THUMB_Y", 807},
    {"DPAD_UP", 810},
    {"DPAD_DOWN", 811},
    {"DPAD_LEFT", 812},
    {"DPAD_RIGHT", 813},
    {"BUTTON_START", 820},
    {"BUTTON_BACK", 821},
    {"BUTTON_LEFT_THUMB", 822},
    {"BUTTON_RIGHT_THUMB", 823},
    {"BUTTON_LEFT_SHOULDER", 824},
    {"BUTTON_RIGHT_SHOULDER", 825},
    {"BUTTON_A", 826},
    {"BUTTON_B", 827},
    {"BUTTON_X", 828},
    {"BUTTON_Y", 829},
};

// A linear, case-sensitive scan of a whole table that answers the matching entry's code or 0.
template <size_t N>
int Find(const KeyName (&table)[N], const char* name) {
    for (const KeyName& k : table)
        if (StrEquals(k.name, name)) return k.code;
    return 0;
}

// The control name is read from offset 10, just past "GAMEPAD_", one digit and its underscore, so
// only one-digit pad numbers work: "GAMEPAD_2_BUTTON_A" gives pad 2 and control 826, so the code
// is 826 + 128 = 954, while "GAMEPAD_02_BUTTON_A" looks up "_BUTTON_A" and answers 0.
int GamepadCode(const char* name) {
    // The length test keeps name + 10 inside the text.
    if (!StrStartsWith(name, "GAMEPAD_") || StrLen(name) < 10) return 0;
    char item[127];
    if (!GetDelimitedItem(name, "_", item, sizeof(item), 1) || !item[0]) return 0;
    int pad = atoi(item);
    if (pad < 0 || pad > 3) return 0;
    int code = Find(kPadControls, name + 10);
    return code ? code + 64 * pad : 0;
}

}  // namespace

// Tables are tried in order: named keys, single characters, later names, then the gamepad form;
// null answers 0 before any lookup.
int ZNI_KeyCodeFromName(const char* name) {
    if (!name) return 0;
    int code = Find(kKeys, name);
    if (code) return code;
    // A single letter or digit is its own upper-case character code: "a" and "A" both give 65 and
    // "5" gives 53. Any other single character matches nothing later and ends as 0.
    if (name[0] && !name[1]) {
        char c = name[0];
        if (c >= '0' && c <= '9') return c;
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if (c >= 'A' && c <= 'Z') return c;
    }
    code = Find(kLaterKeys, name);
    if (code) return code;
    return GamepadCode(name);
}
