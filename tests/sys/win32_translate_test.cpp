// SDL events to window messages, through the recording backend's injected events.
#include <SDL.h>

#include <cstring>
#include <string>

#include "tests/sys/win32_window_fixture.h"

namespace {

class Win32Translate : public Win32WindowTest {
   protected:
    // Clearing ProcCalls after creating and focusing the window keeps those calls out of each
    // test's record.
    void SetUp() override {
        Win32WindowTest::SetUp();
        window = Create();
        SetFocus(window);
        ProcCalls().clear();
    }

    // Builds an SDL key event addressed to the window by its id. The pressed or released state
    // follows from the event type.
    void Key(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event e = {};
        e.type = type;
        e.key.windowID = Win32Test_WindowId(window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        Win32Test_InjectEvent(e);
    }

    // Copies at most size-1 bytes; the zeroed event supplies the terminator.
    void Text(const char* text) {
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = Win32Test_WindowId(window);
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        Win32Test_InjectEvent(e);
    }

    void WindowEvent(Uint8 event, int data1 = 0, int data2 = 0) {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = Win32Test_WindowId(window);
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        Win32Test_InjectEvent(e);
    }

    // SDL drop events carry a heap string that the receiver releases with SDL_free, so the file
    // name is allocated with SDL_strdup to match.
    void Drop(Uint32 type, const char* file = nullptr) {
        SDL_Event e = {};
        e.type = type;
        e.drop.windowID = Win32Test_WindowId(window);
        e.drop.file = file ? SDL_strdup(file) : nullptr;
        Win32Test_InjectEvent(e);
    }

    // Messages as the main loop sees them: each one translated, in queue order.
    std::vector<MSG> Loop() {
        std::vector<MSG> out;
        MSG msg;
        // Each message is translated before the next peek, so any WM_CHAR that TranslateMessage
        // posts is read straight after its key message. The tests below depend on that order.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            GetMessage(&msg, nullptr, 0, 0);
            TranslateMessage(&msg);
            out.push_back(msg);
        }
        return out;
    }

    HWND window = nullptr;
};

}  // namespace

TEST_F(Win32Translate, ScancodeTable) {
    struct Case {
        SDL_Scancode scancode;
        UINT key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 'A'},           {SDL_SCANCODE_Z, 'Z'},
        {SDL_SCANCODE_0, '0'},           {SDL_SCANCODE_1, '1'},
        {SDL_SCANCODE_9, '9'},           {SDL_SCANCODE_SPACE, 32},
        {SDL_SCANCODE_BACKSPACE, 8},     {SDL_SCANCODE_TAB, 9},
        {SDL_SCANCODE_RETURN, 13},       {SDL_SCANCODE_ESCAPE, 27},
        {SDL_SCANCODE_PAUSE, 19},        {SDL_SCANCODE_CAPSLOCK, 20},
        {SDL_SCANCODE_CLEAR, 12},        {SDL_SCANCODE_SELECT, 41},
        {SDL_SCANCODE_HELP, 47},         {SDL_SCANCODE_F1, 112},
        {SDL_SCANCODE_F10, 121},         {SDL_SCANCODE_F12, 123},
        {SDL_SCANCODE_LSHIFT, 16},       {SDL_SCANCODE_RSHIFT, 16},
        {SDL_SCANCODE_LCTRL, 17},        {SDL_SCANCODE_RCTRL, 17},
        {SDL_SCANCODE_LALT, 18},         {SDL_SCANCODE_RALT, 18},
        {SDL_SCANCODE_PAGEUP, 33},       {SDL_SCANCODE_PAGEDOWN, 34},
        {SDL_SCANCODE_END, 35},          {SDL_SCANCODE_HOME, 36},
        {SDL_SCANCODE_LEFT, 37},         {SDL_SCANCODE_UP, 38},
        {SDL_SCANCODE_RIGHT, 39},        {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_INSERT, 45},       {SDL_SCANCODE_DELETE, 46},
        {SDL_SCANCODE_KP_0, 96},         {SDL_SCANCODE_KP_9, 105},
        {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
        {SDL_SCANCODE_KP_MINUS, 109},    {SDL_SCANCODE_KP_PERIOD, 110},
        {SDL_SCANCODE_KP_DIVIDE, 111},   {SDL_SCANCODE_KP_ENTER, 13},
        {SDL_SCANCODE_SEMICOLON, 0xBA},  {SDL_SCANCODE_EQUALS, 0xBB},
        {SDL_SCANCODE_COMMA, 0xBC},      {SDL_SCANCODE_MINUS, 0xBD},
        {SDL_SCANCODE_PERIOD, 0xBE},     {SDL_SCANCODE_SLASH, 0xBF},
        {SDL_SCANCODE_GRAVE, 0xC0},      {SDL_SCANCODE_LEFTBRACKET, 0xDB},
        {SDL_SCANCODE_BACKSLASH, 0xDC},  {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
        {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0},  {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Win32_VirtualKeyFromScancode(c.scancode), c.key) << c.scancode;
    // A negative scancode and SDL_NUM_SCANCODES, which is one past the last valid code, both map
    // to 0.
    EXPECT_EQ(Win32_VirtualKeyFromScancode(-1), 0u);
    EXPECT_EQ(Win32_VirtualKeyFromScancode(SDL_NUM_SCANCODES), 0u);

    // Through the queue: down and up carry the key; keys without one give nothing.
    Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    Key(SDL_KEYUP, SDL_SCANCODE_LEFT);
    // NUMLOCKCLEAR maps to 0, so it yields no message and only the Left down and up arrive.
    Key(SDL_KEYDOWN, SDL_SCANCODE_NUMLOCKCLEAR);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].message, WM_KEYDOWN);
    EXPECT_EQ(msgs[0].wParam, (WPARAM)VK_LEFT);
    EXPECT_EQ(msgs[0].hwnd, window);
    EXPECT_EQ(msgs[1].message, WM_KEYUP);
}

// Backspace, Tab, Return and Escape give a character equal to their key code, repeats included.
// Ctrl plus a letter gives the letter's position: A is 1 and Z is 'Z' - 'A' + 1 = 26.
TEST_F(Win32Translate, CharactersForControlKeysFollowTheirKeyDown) {
    Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE);
    Key(SDL_KEYDOWN, SDL_SCANCODE_TAB);
    Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE, 1);  // repeats too
    Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL);
    Key(SDL_KEYDOWN, SDL_SCANCODE_Z, KMOD_RCTRL);
    Key(SDL_KEYDOWN, SDL_SCANCODE_A);  // plain letters come from text input, not here
    auto msgs = Loop();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const MSG& m : msgs) got.push_back({m.message, m.wParam});
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, 8},   {WM_CHAR, 8},     {WM_KEYDOWN, 9},   {WM_CHAR, 9},     {WM_KEYDOWN, 13},
        {WM_CHAR, 13},     {WM_KEYDOWN, 27}, {WM_CHAR, 27},     {WM_KEYDOWN, 27}, {WM_CHAR, 27},
        {WM_KEYDOWN, 'A'}, {WM_CHAR, 1},     {WM_KEYDOWN, 'Z'}, {WM_CHAR, 26},    {WM_KEYDOWN, 'A'},
    };
    EXPECT_EQ(got, expected);
}

// Code points above 255 are dropped. Bytes C2 A7 decode to ((0xC2 & 0x1F) << 6) | (0xA7 & 0x3F) =
// 0xA7, which is kept. The three-byte euro sign decodes above 255 and gives nothing, so 5 code
// points yield 3 messages.
TEST_F(Win32Translate, TextGivesCharactersUpTo255) {
    Text(
        "a\xC2\xA7\xE2\x82\xAC"
        "b");  // a, section sign, euro sign, b
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].wParam, (WPARAM)'a');
    EXPECT_EQ(msgs[1].wParam, (WPARAM)0xA7);
    EXPECT_EQ(msgs[2].wParam, (WPARAM)'b');
    for (const MSG& m : msgs) EXPECT_EQ(m.message, WM_CHAR);
}

// Alt's own down is a system key, and so is any key pressed with Alt in its modifiers. The Alt
// release is one too, even without the modifier. F10 (121) is a system key on its own, but F9
// (120) is not.
TEST_F(Win32Translate, SystemKeysWhileAltHeldAndForF10) {
    Key(SDL_KEYDOWN, SDL_SCANCODE_LALT);
    Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    Key(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT);
    Key(SDL_KEYUP, SDL_SCANCODE_LALT);  // the release no longer has Alt in its modifiers
    Key(SDL_KEYDOWN, SDL_SCANCODE_F10);
    Key(SDL_KEYUP, SDL_SCANCODE_F10);
    Key(SDL_KEYDOWN, SDL_SCANCODE_F9);
    auto msgs = Loop();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const MSG& m : msgs) got.push_back({m.message, m.wParam});
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_SYSKEYDOWN, 18},  {WM_SYSKEYDOWN, 13}, {WM_SYSKEYUP, 13}, {WM_SYSKEYUP, 18},
        {WM_SYSKEYDOWN, 121}, {WM_SYSKEYUP, 121},  {WM_KEYDOWN, 120},
    };
    EXPECT_EQ(got, expected);  // and Alt+Enter gives no character
}

// A repeat is a second WM_KEYDOWN. Bit 30 of lParam tells it apart from the first press.
TEST_F(Win32Translate, RepeatIsAnotherKeyDown) {
    Key(SDL_KEYDOWN, SDL_SCANCODE_W);
    Key(SDL_KEYDOWN, SDL_SCANCODE_W, KMOD_NONE, 1);
    Key(SDL_KEYUP, SDL_SCANCODE_W);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].message, WM_KEYDOWN);
    EXPECT_EQ(msgs[1].message, WM_KEYDOWN);
    EXPECT_NE(msgs[1].lParam & (1 << 30), 0);  // previous state: down
    EXPECT_EQ(msgs[2].message, WM_KEYUP);
}

// Positions are packed with x in the low 16 bits and y in the high 16 bits, e.g. 300 | 200 << 16.
// Negative coordinates clamp to 0, which gives an lParam of 0. The six button events at (10, 20)
// follow in order.
TEST_F(Win32Translate, MouseMessagesCarryClampedPositions) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = Win32Test_WindowId(window);
    e.motion.x = 300;
    e.motion.y = 200;
    Win32Test_InjectEvent(e);
    e.motion.x = -5;
    e.motion.y = -7;
    Win32Test_InjectEvent(e);
    struct Button {
        Uint8 button;
        Uint32 type;
        UINT message;
    };
    const Button buttons[] = {
        {SDL_BUTTON_LEFT, SDL_MOUSEBUTTONDOWN, WM_LBUTTONDOWN},
        {SDL_BUTTON_LEFT, SDL_MOUSEBUTTONUP, WM_LBUTTONUP},
        {SDL_BUTTON_RIGHT, SDL_MOUSEBUTTONDOWN, WM_RBUTTONDOWN},
        {SDL_BUTTON_RIGHT, SDL_MOUSEBUTTONUP, WM_RBUTTONUP},
        {SDL_BUTTON_MIDDLE, SDL_MOUSEBUTTONDOWN, WM_MBUTTONDOWN},
        {SDL_BUTTON_MIDDLE, SDL_MOUSEBUTTONUP, WM_MBUTTONUP},
    };
    for (const Button& b : buttons) {
        SDL_Event press = {};
        press.type = b.type;
        press.button.windowID = Win32Test_WindowId(window);
        press.button.button = b.button;
        press.button.x = 10;
        press.button.y = 20;
        Win32Test_InjectEvent(press);
    }
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 8u);
    EXPECT_EQ(msgs[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(msgs[0].lParam, 300 | 200 << 16);
    EXPECT_EQ(msgs[1].lParam, 0);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(msgs[i + 2].message, buttons[i].message);
        EXPECT_EQ(msgs[i + 2].lParam, 10 | 20 << 16);
    }
}

// The high word of wParam is y × 120, read as signed 16-bit, so y = -1 gives -120 and y = 2 gives
// 240. A flipped wheel negates it, so y = 1 gives -120. lParam comes from the position set by
// Win32Test_SetMousePosition, not from the event.
TEST_F(Win32Translate, WheelNotchesAre120) {
    Win32Test_SetMousePosition(40, 30);
    for (Sint32 y : {1, -1, 2}) {
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = Win32Test_WindowId(window);
        e.wheel.y = y;
        Win32Test_InjectEvent(e);
    }
    SDL_Event flipped = {};
    flipped.type = SDL_MOUSEWHEEL;
    flipped.wheel.windowID = Win32Test_WindowId(window);
    flipped.wheel.y = 1;
    flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    Win32Test_InjectEvent(flipped);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 4u);
    const int expected[] = {120, -120, 240, -120};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(msgs[i].message, WM_MOUSEWHEEL);
        EXPECT_EQ((int16_t)(msgs[i].wParam >> 16), expected[i]);
        EXPECT_EQ(msgs[i].lParam, 40 | 30 << 16);
    }
}

// Nine events give seven messages: the repeated focus gain and SDL_QUIT give none. Maximized
// reports the window's size, 800 × 600 here. Minimized is an inactivation with 1 in the high word
// of wParam.
TEST_F(Win32Translate, WindowEvents) {
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    WindowEvent(SDL_WINDOWEVENT_MAXIMIZED);
    WindowEvent(SDL_WINDOWEVENT_RESIZED, 640, 480);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);  // already active: nothing
    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    WindowEvent(SDL_WINDOWEVENT_EXPOSED);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    Win32Test_InjectEvent(quit);
    auto msgs = Drain();
    struct Expect {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
    };
    const Expect expected[] = {
        {WM_CLOSE, 0, 0},
        {WM_SIZE, SIZE_MAXIMIZED, 800 | 600 << 16},
        {WM_SIZE, SIZE_RESTORED, 640 | 480 << 16},
        {WM_ACTIVATE, WA_INACTIVE, 0},
        {WM_ACTIVATE, WA_ACTIVE, 0},
        {WM_ACTIVATE, WA_INACTIVE | 1 << 16, 0},
        {WM_PAINT, 0, 0},
    };
    ASSERT_EQ(msgs.size(), std::size(expected));
    for (size_t i = 0; i < msgs.size(); ++i) {
        EXPECT_EQ(msgs[i].message, expected[i].message) << i;
        EXPECT_EQ(msgs[i].wParam, expected[i].wparam) << i;
        EXPECT_EQ(msgs[i].lParam, expected[i].lparam) << i;
    }
}

// Until DragAcceptFiles is called, a whole drop gives nothing. After it, a begin..complete group
// gives a single WM_DROPFILES holding only the first file, at the mouse position set beforehand.
TEST_F(Win32Translate, DropsGiveOneMessageForTheFirstFile) {
    Drop(SDL_DROPBEGIN);
    Drop(SDL_DROPFILE, "/tmp/ignored.png");
    Drop(SDL_DROPCOMPLETE);
    EXPECT_TRUE(Drain().empty());  // drops are off until DragAcceptFiles

    DragAcceptFiles(window, TRUE);
    Win32Test_SetMousePosition(12, 34);
    Drop(SDL_DROPBEGIN);
    Drop(SDL_DROPFILE, "/tmp/first.png");
    Drop(SDL_DROPFILE, "/tmp/second.png");
    Drop(SDL_DROPCOMPLETE);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // The second file and the completion add no further message.
    EXPECT_FALSE(PeekMessage(nullptr, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_EQ(msg.message, WM_DROPFILES);
    HDROP drop = (HDROP)msg.wParam;

    char path[512];
    // 0xFFFFFFFF asks for the file count. A file query returns the characters copied, without the
    // terminator: "/tmp/first.png" is 14. A 5-byte buffer takes 4 characters plus NUL. An index
    // past the last file gives 0.
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 1u);
    EXPECT_EQ(DragQueryFile(drop, 0, path, sizeof(path)), 14u);
    EXPECT_STREQ(path, "/tmp/first.png");
    EXPECT_EQ(DragQueryFile(drop, 1, path, sizeof(path)), 0u);
    char small[5];
    EXPECT_EQ(DragQueryFile(drop, 0, small, sizeof(small)), 4u);
    EXPECT_STREQ(small, "/tmp");
    POINT point = {};
    EXPECT_TRUE(DragQueryPoint(drop, &point));
    EXPECT_EQ(point.x, 12);
    EXPECT_EQ(point.y, 34);

    // The drop is released once its message has been handled.
    DispatchMessage(&msg);
    EXPECT_EQ(DragQueryFile(drop, 0, path, sizeof(path)), 0u);
}

// A 701-character path is returned as its first 511 characters, with 511 as the length. The
// message is dispatched afterwards so the drop is released.
TEST_F(Win32Translate, LongDroppedPathIsCutAt511) {
    DragAcceptFiles(window, TRUE);
    std::string long_path = "/" + std::string(700, 'x');
    Drop(SDL_DROPFILE, long_path.c_str());
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    char path[512];
    EXPECT_EQ(DragQueryFile((HDROP)msg.wParam, 0, path, sizeof(path)), 511u);
    EXPECT_EQ(std::string(path), long_path.substr(0, 511));
    DispatchMessage(&msg);
}
