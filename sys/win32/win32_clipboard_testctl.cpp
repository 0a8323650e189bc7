// Test controls of the clipboard stand-in.
#include "sys/win32/win32_clipboard_testctl.h"

#include <SDL.h>

#include "sys/win32/win32_clipboard_internal.h"

void Win32Test_ResetClipboard() {
    Win32ClipboardState& c = Win32_Clipboard();
    // Closing first, while c still records the open clipboard, lets CloseClipboard act on the
    // state it expects; the reset below would otherwise drop the open flag with nothing closed.
    if (c.open) CloseClipboard();
    // Everything else returns to its default: the script, the failure counters, the open and close
    // counts and the SDL call count.
    int live = c.live_blocks;
    c = Win32ClipboardState{};
    c.live_blocks = live;  // blocks the engine still holds stay counted
}

void Win32Test_ScriptClipboard(std::optional<std::string> text, bool unterminated) {
    Win32ClipboardState& c = Win32_Clipboard();
    c.scripted = true;
    c.script_text = std::move(text);
    c.script_unterminated = unterminated;
}

std::optional<std::string> Win32Test_ClipboardText() {
    Win32ClipboardState& c = Win32_Clipboard();
    // A scripted clipboard answers its own text, nullopt included, and SDL is never asked.
    if (c.scripted) return c.script_text;
    // Without SDL video running there is no SDL clipboard to read, so this counts as no text.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    std::optional<std::string> out;
    // A null or empty string from SDL both count as no text. SDL's string is freed in every case.
    if (text && text[0]) out = text;
    SDL_free(text);
    return out;
}

void Win32Test_ClipboardNotHeadless(bool on) {
    Win32_Clipboard().not_headless = on;
    // Only switching on starts SDL video. Switching off leaves it running.
    if (on && !SDL_WasInit(SDL_INIT_VIDEO)) SDL_InitSubSystem(SDL_INIT_VIDEO);
}

void Win32Test_FailNextOpenClipboard(int count) {
    // Stores the count as given, replacing any earlier count rather than adding to it.
    Win32_Clipboard().fail_open = count;
}

void Win32Test_FailNextGlobalAlloc(int count) {
    Win32_Clipboard().fail_alloc = count;
}

int Win32Test_ClipboardOpenCount() {
    return Win32_Clipboard().opens;
}

int Win32Test_ClipboardCloseCount() {
    return Win32_Clipboard().closes;
}

int Win32Test_LiveGlobalBlocks() {
    return Win32_Clipboard().live_blocks;
}

int Win32Test_ClipboardSdlCalls() {
    return Win32_Clipboard().sdl_calls;
}
