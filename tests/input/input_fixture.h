// Shared set-up of the input tests: an engine state whose table holds the key-state entries, and
// a recording program whose Event keeps what it received.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "input/input_keys.h"
#include "tests/fixtures/engine_state.h"

namespace inputtest {

struct Received {
    uint32_t type;
    int code;   // key events
    int index;  // pointer events
    int x, y, button, wheel, prev_x, prev_y;
    bool operator==(const Received&) const = default;
};

inline std::vector<Received>& Events() {
    static std::vector<Received> events;
    return events;
}

inline int RecordEvent(znEvent e) {
    Received r = {};
    r.type = e.type;
    if (e.type == ZN_EVENT_KEY_DOWN || e.type == ZN_EVENT_KEY_UP) {
        r.code = e.key.code;
    } else {
        r.index = e.pointer.index;
        r.x = e.pointer.x;
        r.y = e.pointer.y;
        r.button = e.pointer.button;
        r.wheel = e.pointer.wheel;
        r.prev_x = e.pointer.prev_x;
        r.prev_y = e.pointer.prev_y;
    }
    Events().push_back(r);
    return 0;
}

inline znProgram& Program() {
    static znProgram program;
    return program;
}

// The engine state with the key-state entries, the recording program bound and initialised.
class InputTest : public ::testing::Test {
   protected:
    znInterface table;

    void SetUp() override {
        zntest::ResetEngineState(table, [](znInterface& t) {
            t.GetKey = ZN_GetKey;
            t.SetKey = ZN_SetKey;
            t.GetAnalog = ZN_GetAnalog;
            t.SetAnalog = ZN_SetAnalog;
        });
        zn_core.console_enabled = 1;  // keeps log lines
        zn_console.Open();
        Events().clear();
        Program() = znProgram{};
        Program().parameters.width = 800;
        Program().parameters.height = 600;
        Program().Event = RecordEvent;
        zn_core.program = &Program();
        zn_core.program_initialised = 1;
    }
    // Whether a kept log line is exactly text.
    static bool Logged(const char* text) {
        for (const auto& line : zntest::ConsoleLines())
            if (line == text) return true;
        return false;
    }
    static bool LoggedPart(const char* text) {
        for (const auto& line : zntest::ConsoleLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static uint32_t Key(int code) { return zn_core.key_states[code]; }
    static float Analog(int code) { return zn_core.analog_values[code]; }
};

}  // namespace inputtest
