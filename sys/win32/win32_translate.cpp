// SDL2 events to window messages: virtual keys from a scancode table, system-key messages while
// Alt is held and for F10, WM_CHAR for text code points 1-255, mouse positions clamped to the
// 16-bit lParam halves, the wheel in 120ths, window events, and one WM_DROPFILES per drop.
#include <array>
#include <cstring>

#include "sys/win32/win32_utf8.h"
#include "sys/win32/win32_window_internal.h"

namespace {

// Turns each SDL2 event into at most one queued window message for the HWND record it concerns;
// text input is the exception and can queue one WM_CHAR per code point. Win32_TranslateEvent
// dispatches by event type to the key, text, window and drop helpers, and handles mouse events
// inline. Most helpers pick the window through Target, which falls back to the newest window when
// the event's id matches none, while window events need an exact match. Keys go through the
// compile-time KEY_TABLE built from KEY_MAPPINGS, and drop events share the file-level drop_taken
// flag.
struct KeyMapping {
    SDL_Scancode scancode;
    UINT key;
};

// Physical key to virtual key. Keys not listed produce no message.
constexpr KeyMapping KEY_MAPPINGS[] = {
    {SDL_SCANCODE_A, 'A'},
    {SDL_SCANCODE_B, 'B'},
    {SDL_SCANCODE_C, 'C'},
    {SDL_SCANCODE_D, 'D'},
    {SDL_SCANCODE_E, 'E'},
    {SDL_SCANCODE_F, 'F'},
    {SDL_SCANCODE_G, 'G'},
    {SDL_SCANCODE_H, 'H'},
    {SDL_SCANCODE_I, 'I'},
    {SDL_SCANCODE_J, 'J'},
    {SDL_SCANCODE_K, 'K'},
    {SDL_SCANCODE_L, 'L'},
    {SDL_SCANCODE_M, 'M'},
    {SDL_SCANCODE_N, 'N'},
    {SDL_SCANCODE_O, 'O'},
    {SDL_SCANCODE_P, 'P'},
    {SDL_SCANCODE_Q, 'Q'},
    {SDL_SCANCODE_R, 'R'},
    {SDL_SCANCODE_S, 'S'},
    {SDL_SCANCODE_T, 'T'},
    {SDL_SCANCODE_U, 'U'},
    {SDL_SCANCODE_V, 'V'},
    {SDL_SCANCODE_W, 'W'},
    {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_Y, 'Y'},
    {SDL_SCANCODE_Z, 'Z'},
    {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_1, '1'},
    {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'},
    {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_F1, VK_F1},
    {SDL_SCANCODE_F2, VK_F1 + 1},
    {SDL_SCANCODE_F3, VK_F1 + 2},
    {SDL_SCANCODE_F4, VK_F1 + 3},
    {SDL_SCANCODE_F5, VK_F1 + 4},
    {SDL_SCANCODE_F6, VK_F1 + 5},
    {SDL_SCANCODE_F7, VK_F1 + 6},
    {SDL_SCANCODE_F8, VK_F1 + 7},
    {SDL_SCANCODE_F9, VK_F1 + 8},
    {SDL_SCANCODE_F10, VK_F10},
    {SDL_SCANCODE_F11, VK_F1 + 10},
    {SDL_SCANCODE_F12, VK_F12},
    // Modifiers: either side gives the same key.
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_RALT, VK_MENU},
    // Navigation.
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_CLEAR, VK_CLEAR},
    {SDL_SCANCODE_SELECT, VK_SELECT},
    {SDL_SCANCODE_HELP, VK_HELP},
    // Keypad; its Enter is the main Enter.
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_COMMA, VK_SEPARATOR},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    // OEM keys, by their US-layout position.
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// Runs at compile time: every scancode starts at 0, meaning no key, and each mapping writes its
// virtual key. The key is narrowed to a byte, which holds every value in the list; the largest is
// 0xE2.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> BuildKeyTable() {
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    for (const KeyMapping& m : KEY_MAPPINGS) table[m.scancode] = (uint8_t)m.key;
    return table;
}

// Indexed directly by scancode through Win32_VirtualKeyFromScancode, so a lookup is one bounds
// check and one array read.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> KEY_TABLE = BuildKeyTable();

// A drop of several files gives one message, for the first.
bool drop_taken = false;

// KMOD_CTRL, KMOD_ALT and KMOD_SHIFT each cover both sides, so either Ctrl key sets the same
// WIN32_MOD_CTRL bit.
DWORD Modifiers(Uint16 mod) {
    DWORD bits = 0;
    if (mod & KMOD_CTRL) bits |= WIN32_MOD_CTRL;
    if (mod & KMOD_ALT) bits |= WIN32_MOD_ALT;
    if (mod & KMOD_SHIFT) bits |= WIN32_MOD_SHIFT;
    return bits;
}

// Clamps each coordinate to 0..65535 before packing x into the low and y into the high 16 bits, so
// a negative value cannot spill sign bits into the other half. Example: (100, 200) gives
// 0x00C80064, and (-5, 70000) gives 0xFFFF0000.
LPARAM PackPoint(int x, int y) {
    x = x < 0 ? 0 : (x > 0xFFFF ? 0xFFFF : x);
    y = y < 0 ? 0 : (y > 0xFFFF ? 0xFFFF : y);
    return (LPARAM)((uint32_t)x | ((uint32_t)y << 16));
}

// Only left, right and middle are reported; other SDL buttons set no MK_ flag.
WPARAM ButtonFlags(Uint32 state) {
    WPARAM flags = 0;
    if (state & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (state & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (state & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    return flags;
}

// Falls back to the most recently created window when the id matches no record; the result is null
// only when no window exists.
HWND Target(Uint32 window_id) {
    HWND window = Win32_WindowFromBackendId(window_id);
    return window ? window : Win32_LatestWindow();
}

// An unmapped scancode (table value 0) or a missing target queues nothing, and this applies to
// both the press and the release.
void TranslateKey(const SDL_KeyboardEvent& key) {
    HWND window = Target(key.windowID);
    UINT vk = Win32_VirtualKeyFromScancode(key.keysym.scancode);
    if (!window || !vk) return;
    DWORD mods = Modifiers(key.keysym.mod);
    // Any key pressed with Alt held, Alt itself and F10 use the WM_SYS messages, as the system
    // does; every other key uses WM_KEYDOWN and WM_KEYUP.
    bool system = (mods & WIN32_MOD_ALT) || vk == VK_MENU || vk == VK_F10;
    bool down = key.type == SDL_KEYDOWN;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // lParam as the system builds it: repeat count, scancode, Alt, previous state, transition.
    uint32_t lparam = 1u | ((uint32_t)(key.keysym.scancode & 0xFF) << 16);
    // Bit 29 is the context code, which is set while Alt is down.
    if (mods & WIN32_MOD_ALT) lparam |= 1u << 29;
    // Bit 30 is the previous key state: set for a repeat, which was already down, and for every
    // release.
    if (key.repeat || !down) lparam |= 1u << 30;
    // Bit 31 marks a release. Example: releasing A (SDL scancode 4) with no modifiers gives
    // 0xC0040001.
    if (!down) lparam |= 1u << 31;
    Win32_QueueMessage(window, message, vk, (LPARAM)lparam, mods);
}

void TranslateText(const SDL_TextInputEvent& text) {
    HWND window = Target(text.windowID);
    if (!window) return;
    // Code points above 255 have no character message.
    char bytes[sizeof(text.text) + 1] = {};
    // The buffer is one byte longer than the event's text, so it stays terminated even when every
    // source byte is used; both strlen and the decoder's continuation scan rely on that.
    std::memcpy(bytes, text.text, sizeof(text.text));
    int length = (int)std::strlen(bytes);
    // Below length, DecodeUtf8Char always advances pos past at least the lead byte, so the loop
    // ends. A truncated sequence gives 0, which the range test below skips.
    for (int pos = 0; pos < length;) {
        uint32_t code = DecodeUtf8Char(bytes, &pos);
        // Example: typing é (U+00E9, bytes C3 A9) queues WM_CHAR 0xE9, while the euro sign
        // (U+20AC) queues nothing.
        if (code >= 1 && code <= 255) Win32_QueueMessage(window, WM_CHAR, code, 1);
    }
}

// Needs an exact id match, unlike the other translators, so events for unknown ids are dropped
// rather than sent to the newest window.
void TranslateWindowEvent(const SDL_WindowEvent& event) {
    HWND window = Win32_WindowFromBackendId(event.windowID);
    if (!window) return;
    int width = 0;
    int height = 0;
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Win32_QueueMessage(window, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // Starts from the client size derived from the stored outer size, then overwrites it
            // with SDL's current size when the record has an SDL window. The pair is clamped and
            // packed as the new client size.
            Win32_ClientSize(window, &width, &height);
            if (window->sdl_window) SDL_GetWindowSize(window->sdl_window, &width, &height);
            Win32_QueueMessage(window, WM_SIZE, SIZE_MAXIMIZED, PackPoint(width, height));
            break;
        case SDL_WINDOWEVENT_RESIZED:
            // data1 and data2 carry the new width and height, which are sent as a restored size.
            Win32_QueueMessage(window, WM_SIZE, SIZE_RESTORED, PackPoint(event.data1, event.data2));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Skipped when the window is already active, so a window that ActivateOnce activated
            // synchronously gets no second WM_ACTIVATE when SDL's focus event arrives.
            if (window->active) break;
            window->active = true;
            Win32_QueueMessage(window, WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            // Focus loss and minimizing deactivate only a window marked active, so each
            // deactivation matches an earlier activation.
            if (!window->active) break;
            window->active = false;
            // Minimizing puts 1 in the high word of wParam, the flag for a minimized window.
            Win32_QueueMessage(
                window, WM_ACTIVATE,
                event.event == SDL_WINDOWEVENT_MINIMIZED ? (WA_INACTIVE | 1u << 16) : WA_INACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // Each exposure queues its own WM_PAINT, with no region.
            Win32_QueueMessage(window, WM_PAINT, 0, 0);
            break;
        default:
            break;
    }
}

// Begin and complete events clear drop_taken. Only the first file between them that lands on a
// window accepting drops becomes a WM_DROPFILES; later files and dropped text give no message.
void TranslateDrop(const SDL_DropEvent& drop) {
    switch (drop.type) {
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE:
            drop_taken = false;
            break;
        case SDL_DROPFILE: {
            HWND window = Target(drop.windowID);
            if (window && window->accepts_drops && !drop_taken && drop.file) {
                drop_taken = true;
                Win32_QueueMessage(window, WM_DROPFILES, (WPARAM)Win32_CreateDrop(drop.file), 0);
            }
            break;
        }
        default:
            break;
    }
    // The SDL-allocated path is freed for every drop event, including the one just passed to
    // Win32_CreateDrop, so nothing may keep drop.file past this call.
    if (drop.file) SDL_free(drop.file);
}

}  // namespace

// Returns 0 both for out-of-range values and for scancodes absent from KEY_MAPPINGS; TranslateKey
// treats 0 as no key.
UINT Win32_VirtualKeyFromScancode(int scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return KEY_TABLE[scancode];
}

void Win32_TranslateEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(event.key);
            break;
        case SDL_TEXTINPUT:
            TranslateText(event.text);
            break;
        case SDL_MOUSEMOTION: {
            HWND window = Target(event.motion.windowID);
            if (window) {
                Win32_QueueMessage(window, WM_MOUSEMOVE, ButtonFlags(event.motion.state),
                                   PackPoint(event.motion.x, event.motion.y));
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            HWND window = Target(event.button.windowID);
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            UINT message = 0;
            // Any other button leaves message at 0 and queues nothing.
            if (event.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            if (event.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            if (event.button.button == SDL_BUTTON_MIDDLE) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            if (window && message) {
                // Button flags come from SDL's mouse state at translation time, not from the event
                // itself.
                Win32_QueueMessage(window, message, ButtonFlags(SDL_GetMouseState(nullptr, nullptr)),
                                   PackPoint(event.button.x, event.button.y));
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            HWND window = Target(event.wheel.windowID);
            // A horizontal-only scroll (y == 0) queues nothing.
            if (!window || event.wheel.y == 0) break;
            // A flipped wheel reverses the sign so the delta follows the physical direction. Each
            // notch is WHEEL_DELTA, or 120.
            int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            int delta = notches * WHEEL_DELTA;
            // Clamps to a signed 16-bit value, the range of the high word. Example: 300 notches
            // give 36000, which is sent as 32767.
            delta = delta > 32767 ? 32767 : (delta < -32768 ? -32768 : delta);
            int x = 0;
            int y = 0;
            Win32_Backend()->MousePosition(window, &x, &y);
            // The delta goes into the high word and the button flags stay 0. Example: -1 notch
            // gives -120, which is 0xFF88 as 16 bits, so wParam is 0xFF880000. The position comes
            // from the backend, not from the event.
            Win32_QueueMessage(window, WM_MOUSEWHEEL, (WPARAM)((uint32_t)(uint16_t)(int16_t)delta << 16),
                               PackPoint(x, y));
            break;
        }
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(event.window);
            break;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE:
            TranslateDrop(event.drop);
            break;
        default:
            break;  // SDL_QUIT among others: the window's close request is the only way out
    }
}
