// The developer console: the console key, typed input, history, clipboard, commands,
// animation and drawing against a recording table.
#include <algorithm>
#include <cmath>

#include "log_fixture.h"

namespace {

using namespace logtest;

// ---- Fakes: GetKey, Extension, dispatcher, fonts and drawing ---------------------------
uint32_t control_state = 0;
// FakeGetKey reports this for code 510, the left button in the drag tests; control_state serves
// code 17.
uint32_t mouse_left_state = 0;
// Every code passed to GetKey, so a test can tell which keys the console polled.
std::vector<int> keys_read;
std::string clipboard_in;
std::string clipboard_out;
std::vector<std::string> commands_seen;
// Each drawing call as one string, with numbers printed by Num in %g form (800, 0.4).
std::vector<std::string> calls;
znFont console_font{};
znFont pool_font{};

// Only Control (17) and code 510 report a state; every other key reads as up.
uint32_t FakeGetKey(int code) {
    keys_read.push_back(code);
    return code == 17 ? control_state : code == 510 ? mouse_left_state : 0;
}

// GetText hands back clipboard_in's buffer, SetText stores its argument in clipboard_out, and any
// other name gives null.
const char* FakeExtension(const char* name, const char* argument) {
    if (std::string(name) == "Clipboard_GetText") {
        return clipboard_in.c_str();
    }
    if (std::string(name) == "Clipboard_SetText") {
        clipboard_out = argument;
    }
    return nullptr;
}

// Records the command text of each console command event; every event returns 0.
int FakeDispatch(const znEvent* event) {
    if (event->type == ZN_EVENT_CONSOLE_COMMAND) {
        commands_seen.push_back(event->console.command);
    }
    return 0;
}

std::string Num(float v) {
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return text;
}

void Record(const std::string& call) {
    calls.push_back(call);
}

znFont* FakeGetFont(const char*) {
    return &console_font;
}
znFont* FakePoolFont() {
    return &pool_font;
}
void FakeSetColor(float r, float g, float b) {
    Record("color " + Num(r) + " " + Num(g) + " " + Num(b));
}
void FakeSetAlpha(float a) {
    Record("alpha " + Num(a));
}
void FakeSetBlendMode(int mode) {
    Record("blend " + std::to_string(mode));
}
void FakeFill(float x, float y, float w, float h) {
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h));
    Record("rect " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h));
}
void FakeTextAlignment(int) {}
void FakeWrapWidth(float) {}
void FakeTextTransform(float, float, float) {}
// Each character counts as 10 units wide, and FakeTextWidth uses the same rule, so positions in
// the expected strings follow from text lengths.
float FakeDrawText(znFont*, float x, float y, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Record("text " + Num(x) + " " + Num(y) + " " + text);
    return 10.0f * static_cast<float>(strlen(text));
}
float FakeTextWidth(znFont*, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return 10.0f * static_cast<float>(strlen(text));
}

class Console : public Runtime {
   protected:
    // The fakes read file-scope state, so it is cleared before each test; a fresh program makes
    // parameters.console_open start at 0.
    void SetUp() override {
        Runtime::SetUp();
        control_state = 0;
        mouse_left_state = 0;
        keys_read.clear();
        clipboard_in.clear();
        clipboard_out.clear();
        commands_seen.clear();
        calls.clear();
        znInterface& t = Table();
        t.GetKey = FakeGetKey;
        t.Extension = FakeExtension;
        t.GetFont = FakeGetFont;
        t.SetColor = FakeSetColor;
        t.SetAlpha = FakeSetAlpha;
        t.SetBlendMode = FakeSetBlendMode;
        t.FillRectangle = FakeFill;
        t.SetTextAlignment = FakeTextAlignment;
        t.SetTextWrapWidth = FakeWrapWidth;
        t.SetTextTransform = FakeTextTransform;
        t.DrawText = FakeDrawText;
        t.GetTextWidth = FakeTextWidth;
        ZNI_SetConsoleDispatcher(FakeDispatch);
        ZNI_SetConsoleFontPool(FakePoolFont);
        program_ = znProgram{};
        zn_core.program = &program_;
        OpenLog(false);
    }
    // The dispatcher and font pool are unset so no later test reaches this file's fakes.
    void TearDown() override {
        ZNI_SetConsoleDispatcher(nullptr);
        ZNI_SetConsoleFontPool(nullptr);
        Runtime::TearDown();
    }

    static znEvent Char(uint8_t c) {
        znEvent e{};
        e.type = ZN_EVENT_CHARACTER;
        e.ch.character = c;
        return e;
    }
    static znEvent KeyDown(int code) {
        znEvent e{};
        e.type = ZN_EVENT_KEY_DOWN;
        e.key.code = code;
        return e;
    }
    // Each byte becomes a character event; the result is not checked because some steps send bytes
    // the console refuses.
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) {
            znEvent e = Char(static_cast<uint8_t>(*p));
            zn_console.HandleKey(&e);
        }
    }
    void Key(int code) {
        znEvent e = KeyDown(code);
        // Key-downs sent while editing are expected to be consumed.
        EXPECT_EQ(zn_console.HandleKey(&e), 1);
    }
};

TEST_F(Console, ConsoleKeyTogglesAndIsConsumed) {
    int answer = -1;
    znEvent toggle = Char(0xA7);
    EXPECT_TRUE(zn_console.FilterEvent(&toggle, &answer));
    // The toggle is consumed with answer 0; the console opens and copies its state into the
    // program's parameters.
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(zn_console.open, 1);
    EXPECT_EQ(program_.parameters.console_open, 1);

    // While open, every other event is the console's; console commands pass.
    znEvent key = KeyDown('A');
    EXPECT_TRUE(zn_console.FilterEvent(&key, &answer));
    // Answer 1 here, unlike for the toggle itself.
    EXPECT_EQ(answer, 1);
    znEvent command{};
    command.type = ZN_EVENT_CONSOLE_COMMAND;
    // Commands are the one event type let through while open.
    EXPECT_FALSE(zn_console.FilterEvent(&command, &answer));

    zn_console.toggle_key = 112;  // F1 as a key code
    znEvent f1 = KeyDown(112);
    EXPECT_TRUE(zn_console.FilterEvent(&f1, &answer));
    // F1 closes it, and once closed, unrelated keys are no longer filtered.
    EXPECT_EQ(zn_console.open, 0);
    EXPECT_EQ(program_.parameters.console_open, 0);
    znEvent other = KeyDown('A');
    EXPECT_FALSE(zn_console.FilterEvent(&other, &answer));

    // A key code above 127 (MENU) is matched whole.
    zn_console.toggle_key = 300;
    znEvent menu = KeyDown(300);
    EXPECT_TRUE(zn_console.ToggleOnKey(&menu));
    // 300 & 0xFF is 44; neither a key-down nor a character of 44 counts as the toggle.
    znEvent comma = KeyDown(300 & 0xFF);
    EXPECT_FALSE(zn_console.ToggleOnKey(&comma));
    znEvent comma_char{};
    comma_char.type = ZN_EVENT_CHARACTER;
    comma_char.ch.character = 300 & 0xFF;
    EXPECT_FALSE(zn_console.ToggleOnKey(&comma_char));
    EXPECT_TRUE(zn_console.FilterEvent(&menu, &answer));  // back to closed

    // A key-down of 0xA7 is not the default key: codes compare sign-extended (-89).
    zn_console.toggle_key = ZN_DEFAULT_CONSOLE_KEY;
    znEvent a7 = KeyDown(0xA7);
    EXPECT_FALSE(zn_console.ToggleOnKey(&a7));

    // Disabled: the key is swallowed and only closes.
    zn_console.started = 0;
    zn_console.open = 1;
    EXPECT_TRUE(zn_console.FilterEvent(&toggle, &answer));
    EXPECT_EQ(zn_console.open, 0);
    EXPECT_TRUE(zn_console.FilterEvent(&toggle, &answer));
    EXPECT_EQ(zn_console.open, 0);
}

TEST_F(Console, EditingKeys) {
    struct Step {
        const char* typed;  // characters first
        int key;            // then a key-down (0: none)
        const char* input;
        int cursor;
    };
    const Step steps[] = {
        {"helo", 0, "helo", 4},
        {"", 37, "helo", 3},  // Left
        {"l", 0, "hello", 4},
        {"", 35, "hello", 5},                // End
        {"\x08", 0, "hell", 4},              // Backspace
        {"", 36, "hell", 0},                 // Home
        {"\x08", 0, "hell", 0},              // Backspace at the start
        {"", 37, "hell", 0},                 // Left at the start
        {"\xC3\xA9\x01\x1F", 0, "hell", 0},  // bytes >= 0x80 and control bytes refused
        {"", 39, "hell", 1},                 // Right
        {"~\x7F", 0,
         "h~\x7F"
         "ell",
         3},
    };
    // Each step types its characters, then presses its key, then checks the whole line and the
    // cursor; all steps work on the same input in order.
    for (const Step& s : steps) {
        Type(s.typed);
        if (s.key) {
            Key(s.key);
        }
        EXPECT_STREQ(zn_console.input, s.input) << s.typed << " " << s.key;
        EXPECT_EQ(zn_console.cursor, s.cursor) << s.typed << " " << s.key;
    }
    // 511 characters fill the input; the extra y is dropped.
    std::string full(511, 'x');
    zn_console.SetInputLine(nullptr);
    Type(full.c_str());
    Type("y");
    EXPECT_EQ(std::string(zn_console.input), full);
    zn_console.SetInputLine(std::string(511, 'z').c_str());  // too long: ignored
    EXPECT_EQ(std::string(zn_console.input), full);

    // Page Up (33) and Page Down (34) move scroll in opposite directions; a net single Page Up
    // gives 4, and a wheel delta of -240 takes 2 back.
    Key(33);
    Key(33);
    Key(34);
    EXPECT_EQ(zn_console.scroll, 4);
    znEvent wheel{};
    wheel.type = ZN_EVENT_MOUSE_WHEEL;
    wheel.pointer.wheel = -240;
    zn_console.HandleKey(&wheel);
    EXPECT_EQ(zn_console.scroll, 2);
}

TEST_F(Console, TabCompletesTheFirstRegisteredCommand) {
    zn_console.AddCommand("SHOW");
    zn_console.AddCommand("shader");
    zn_console.AddCommand("sh");  // an existing command begins with it
    zn_console.AddCommand(nullptr);
    // Of four calls only SHOW and shader are kept: sh is a prefix of shader and null is refused.
    EXPECT_EQ(zn_console.commands.count, 2);
    EXPECT_STREQ(zn_console.FindCommand("sha"), "shader");
    // A name longer than every command finds nothing.
    EXPECT_EQ(zn_console.FindCommand("shaders"), nullptr);
    EXPECT_EQ(zn_console.FindCommand(nullptr), nullptr);
    // Matching ignores case, so sh completes to the first registered SHOW and the cursor moves to
    // its end.
    Type("sh");
    Key(9);
    EXPECT_STREQ(zn_console.input, "SHOW");
    EXPECT_EQ(zn_console.cursor, 4);
}

TEST_F(Console, ReturnSendsTheLiteralLineOnce) {
    // Format specifiers in typed text reach the log and the dispatcher literally, not as a format.
    Type("%s%n");
    Type("\r");
    EXPECT_EQ(Lines().back(), "%s%n\n");
    ASSERT_EQ(commands_seen.size(), 1u);
    EXPECT_EQ(commands_seen[0], "%s%n");
    EXPECT_STREQ(zn_console.input, "");
    EXPECT_EQ(zn_console.cursor, 0);
    ASSERT_EQ(zn_console.history.count, 1);
    EXPECT_STREQ(zn_console.history.data[0], "%s%n");
}

TEST_F(Console, HistoryBrowsing) {
    Type("one\r");
    Type("two\r");
    Type("cur");
    Key(38);  // saves "cur", shows the newest
    EXPECT_STREQ(zn_console.input, "two");
    Key(38);
    EXPECT_STREQ(zn_console.input, "one");
    // At the oldest entry the first Down leaves one showing; the next moves to two with the cursor
    // at its end.
    Key(40);
    EXPECT_STREQ(zn_console.input, "one");
    Key(40);
    EXPECT_STREQ(zn_console.input, "two");
    EXPECT_EQ(zn_console.cursor, 3);
    Type("\r");  // the saved line is dropped, the sent one kept
    // History now holds one, two, two, and the index points one past the last entry.
    ASSERT_EQ(zn_console.history.count, 3);
    EXPECT_STREQ(zn_console.history.data[2], "two");
    EXPECT_EQ(zn_console.history_index, 3);
    EXPECT_EQ(zn_console.history_browsing, 0);
}

TEST_F(Console, ControlVPastesOnceUntilRearmedAndControlCCopies) {
    clipboard_in = "ab\ncd";
    // 2 is the state the console treats as Control held.
    control_state = 2;
    Key('V');
    // A second V while Control stays down pastes nothing, and the newline in the clipboard text is
    // dropped.
    Key('V');
    EXPECT_STREQ(zn_console.input, "abcd");
    control_state = 0;
    Key('X');  // Control up re-arms
    control_state = 2;
    Key('V');
    EXPECT_STREQ(zn_console.input, "abcdabcd");

    ZN_Log("L1");
    ZN_Log("L2\n");
    // Control C copies the log text as stored: entries logged without a newline run straight into
    // the next.
    Key('C');
    EXPECT_EQ(clipboard_out, "Logging started on 2012-03-05.L1L2\n");
}

TEST_F(Console, AnimateSlidesAndBlinks) {
    zn_console.open = 1;
    // Opening advances slide by 4 per second: 0.1 s gives 0.4, and 0.5 s more clamps it at 1.
    zn_console.Animate(0.1f);
    EXPECT_FLOAT_EQ(zn_console.slide, 0.4f);
    zn_console.Animate(0.5f);
    EXPECT_FLOAT_EQ(zn_console.slide, 1.0f);
    // blink accumulates time, 0.1 + 0.5 = 0.6, and wraps past 1, so another 0.5 leaves 0.1.
    EXPECT_FLOAT_EQ(zn_console.blink, 0.6f);
    zn_console.Animate(0.5f);
    EXPECT_NEAR(zn_console.blink, 0.1f, 1e-5f);
    zn_console.open = 0;
    // Closing runs slide back at the same rate: 1 - 0.8 = 0.2, then it clamps at 0.
    zn_console.Animate(0.2f);
    EXPECT_FLOAT_EQ(zn_console.slide, 0.2f);
    zn_console.Animate(1.0f);
    EXPECT_FLOAT_EQ(zn_console.slide, 0.0f);
}

std::vector<std::string> Rects() {
    std::vector<std::string> rects;
    for (const std::string& call : calls) {
        // rfind from position 0 is a prefix test.
        if (call.rfind("rect", 0) == 0) {
            rects.push_back(call);
        }
    }
    return rects;
}

TEST_F(Console, DrawsBackgroundTrackThumbAndLines) {
    console_font = znFont{};
    console_font.name = const_cast<char*>("core/console.mft");
    console_font.height = 16;
    console_font.line_height = 18;
    for (int i = 0; i < 99; ++i) {
        ZN_Log("line %d", i);
    }
    zn_console.slide = 1.0f;  // a = 1
    zn_console.Draw(800, 600);
    // Hc = 480, vh = 462, 100 lines, visible 28, thumb = (int)(462 * 0.28) = 129.
    std::vector<std::string> rects = Rects();
    ASSERT_GE(rects.size(), 6u);
    // Background over 80% of the height, the track down to vh, a 2-unit bottom bar, the track's
    // edge line and the thumb; scrolled to the newest line, the thumb sits at the bottom, 462 -
    // 130 = 332.
    EXPECT_EQ(rects[0], "rect 0 0 800 480");
    EXPECT_EQ(rects[1], "rect 792 0 8 462");
    EXPECT_EQ(rects[2], "rect 0 480 800 2");
    EXPECT_EQ(rects[3], "rect 792 0 1 462");
    EXPECT_EQ(rects[4], "rect 793 332 7 130");
    // The empty input line is drawn at y 463, just below vh, with the zero-padded line count above
    // it.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "text 10 463 "), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "text 10 444 #0100: "), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "text 183 442 line 98"), calls.end());

    // Dragging along the right edge scrolls, reading the position without consuming it.
    mouse_left_state = 2;
    // The pointer is read from key_states: x 790 is at the right edge, and y 231 is half of 462,
    // so scroll lands on 50 of the 100 lines.
    zn_core.key_states[504] = 790;
    zn_core.key_states[505] = 231;
    keys_read.clear();
    zn_console.Draw(800, 600);
    EXPECT_EQ(zn_console.scroll, 50);
    EXPECT_EQ(std::count(keys_read.begin(), keys_read.end(), 504), 0);
    // Only the button goes through GetKey, once in this Draw.
    EXPECT_EQ(std::count(keys_read.begin(), keys_read.end(), 510), 1);
}

TEST_F(Console, DrawStaysFiniteWithNoMatchesOrNoHeight) {
    console_font = znFont{};
    console_font.name = const_cast<char*>("core/console.mft");
    console_font.height = 16;
    console_font.line_height = 18;
    mouse_left_state = 2;
    zn_core.key_states[504] = 790;
    zn_console.SetInputLine("no such text");
    zn_console.slide = 1.0f;
    zn_console.Draw(800, 600);  // n = 0: the thumb fills the track
    EXPECT_EQ(zn_console.scroll, 0);
    // With no matching lines the thumb spans the whole track, from -1 with height 463.
    EXPECT_EQ(Rects()[4], "rect 793 -1 7 463");

    calls.clear();
    zn_console.SetInputLine(nullptr);
    zn_console.slide = 0.001f;  // vh = 0 in the first frames of the slide: no thumb
    zn_console.Draw(800, 600);
    EXPECT_EQ(zn_console.scroll, 0);
    EXPECT_EQ(Rects().size(), 6u);  // four bars, caret and separator
}

TEST_F(Console, FontWithoutNameStopsAfterTheBackground) {
    console_font = znFont{};  // height 0: not found, the pool's first record is used
    pool_font = znFont{};
    zn_console.slide = 1.0f;
    zn_console.Draw(800, 600);
    EXPECT_EQ(zn_console.font, &pool_font);
    // Only the background rectangles are drawn, and no text at all.
    EXPECT_EQ(Rects().size(), 5u);
    for (const std::string& call : calls) {
        EXPECT_NE(call.rfind("text", 0), 0u) << call;
    }
}

TEST_F(Console, FilterHighlightsMatchesAndLongLinesDrawPlain) {
    console_font = znFont{};
    console_font.name = const_cast<char*>("core/console.mft");
    console_font.height = 16;
    console_font.line_height = 18;
    ZN_Log("a key b");
    std::string long_line = "key" + std::string(600, '.');
    ZN_Log("%s", long_line.c_str());
    ZN_Log("other");
    zn_console.SetInputLine("key");
    zn_console.slide = 1.0f;
    zn_console.Draw(800, 600);
    // Matching lines get the filter text wrapped in colour markup, the 603-character line is drawn
    // without markup, and lines without a match are not drawn.
    bool plain_long = false, marked = false, other = false;
    for (const std::string& call : calls) {
        plain_long |= call.find(long_line) != std::string::npos;
        marked |= call.find("a |#1199ff|key|#ffffff| b") != std::string::npos;
        other |= call.find("other") != std::string::npos;
    }
    EXPECT_TRUE(plain_long);
    EXPECT_TRUE(marked);
    EXPECT_FALSE(other);
}

}  // namespace
