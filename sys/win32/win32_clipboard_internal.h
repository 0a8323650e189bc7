// State shared by the clipboard stand-in and its test controls.
#pragma once

#include <optional>
#include <string>

struct Win32ClipboardState {
    bool open = false;
    void* answered = nullptr;  // block handed out by GetClipboardData, freed on close or empty
    // Test controls
    bool scripted = false;
    std::optional<std::string> script_text;
    bool script_unterminated = false;
    bool not_headless = false;
    int fail_open = 0;
    int fail_alloc = 0;
    int opens = 0;
    int closes = 0;
    int live_blocks = 0;
    int sdl_calls = 0;
};

Win32ClipboardState& Win32_Clipboard();
