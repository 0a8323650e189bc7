// The developer console overlay: the console key, typed input and command history, the
// slide animation and drawing through the engine table's drawing entries.
#include "core/core_console.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "core/core_engine_call.h"
#include "core/core_log.h"
#include "core/core_shared.h"
#include "core/core_string.h"
#include "core/core_thread.h"

namespace {

// Longest text the input line holds, one byte short of the buffer so the terminator always fits:
// SetInputLine ignores texts of 511 bytes or more, and InsertText stops once 511 bytes are there.
constexpr int INPUT_MAX = ZN_CONSOLE_INPUT_SIZE - 1;
// Size of the buffer a filtered line is highlighted into; lines of 512 bytes or more are drawn
// without the highlight.
constexpr int HIGHLIGHT_SIZE = 512;

// Null until the engine's dispatch is wired in; SendCommand then calls the program's Event itself.
znDispatchEventFunction console_dispatch = nullptr;
znFirstPoolFontFunction first_pool_font = nullptr;
// Read only by Draw, for the pointer position while the scroll bar is dragged.
const uint32_t* console_key_states = nullptr;

// Typed and pasted bytes: printable ASCII only (32..127).
bool Accepted(int8_t byte) {
    // Through the signed cast, bytes 128..255 become negative and fail the test, so every high
    // byte is dropped along with control bytes.
    return byte > 31;
}

// Only A..Z are folded, so command matching ignores case without depending on the locale.
char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct LevelColor {
    float r, g, b;
};
// Colour per log level 0..7; Draw uses the ZN_LOG_ERROR entry for any level of 8 or more.
const LevelColor level_colors[8] = {
    {1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},
};

}  // namespace

void ZNI_SetConsoleDispatcher(znDispatchEventFunction dispatch) {
    console_dispatch = dispatch;
}

void ZNI_SetConsoleFontPool(znFirstPoolFontFunction first_font) {
    first_pool_font = first_font;
}

void ZNI_SetConsoleKeyStates(const uint32_t* key_states) {
    console_key_states = key_states;
}

// ---- Commands --------------------------------------------------------------------------
void znConsole::SetInputLine(const char* text) {
    // Null clears the line; a text too long for the buffer leaves both input and cursor unchanged;
    // otherwise the cursor goes to the end of the new text.
    if (!text) {
        input[0] = 0;
        cursor = 0;
        return;
    }
    int length = StrLen(text);
    if (length < INPUT_MAX) {
        StrCopy(input, text);
        cursor = length;
    }
}

// Answers the first registered name whose first StrLen(prefix) bytes match the prefix, ignoring
// case, so an empty prefix answers the first command; for example "SH" finds "show".
const char* znConsole::FindCommand(const char* prefix) const {
    if (!prefix) {
        return nullptr;
    }
    int length = StrLen(prefix);
    for (int i = 0; i < commands.count; ++i) {
        const char* name = commands.data[i];
        if (StrLen(name) < length) {
            continue;
        }
        int k = 0;
        while (k < length && ToLowerAscii(name[k]) == ToLowerAscii(prefix[k])) {
            ++k;
        }
        if (k == length) {
            return name;
        }
    }
    return nullptr;
}

void znConsole::AddCommand(const char* name) {
    // FindCommand matches by prefix, so besides case-insensitive duplicates this also refuses a
    // name that starts an earlier one: "sh" after "show" is never added.
    if (!name || FindCommand(name)) {
        return;
    }
    commands.Append(StrDup(name));
}

// ---- Events ----------------------------------------------------------------------------
bool znConsole::ToggleOnKey(const znEvent* event) {
    // Character events compare only the low byte, and only for keys below 256; key-down events
    // compare the whole code.
    bool is_key = (event->type == ZN_EVENT_CHARACTER && toggle_key < 256 &&
                   event->ch.character == static_cast<uint8_t>(toggle_key)) ||
                  (event->type == ZN_EVENT_KEY_DOWN && event->key.code == toggle_key);
    if (!is_key) {
        return false;
    }
    // Before the console has started, the key still counts as taken but the console stays closed.
    if (!started) {
        open = 0;
        return true;
    }
    open = !open;
    // The open state is mirrored into the program's parameters.
    if (zn_shared.program) {
        zn_shared.program->parameters.console_open = open;
    }
    return true;
}

bool znConsole::FilterEvent(const znEvent* event, int* answer) {
    if (ToggleOnKey(event)) {
        *answer = 0;
        return true;
    }
    // Console-command events pass through even while open, so a sent command reaches the program;
    // once started, HandleKey answers 1, so all other input is kept from the program.
    if (open && event->type != ZN_EVENT_CONSOLE_COMMAND) {
        int result = HandleKey(event);
        if (result != 0) {
            *answer = result;
            return true;
        }
    }
    return false;
}

void znConsole::InsertText(const char* text) {
    for (const char* p = text; p && *p; ++p) {
        int length = StrLen(input);
        if (length >= INPUT_MAX) {
            return;
        }
        if (!Accepted(static_cast<int8_t>(*p))) {
            continue;
        }
        // Shifts the tail right by one, starting at the terminator; for example "ac" with the
        // cursor at 1 and "b" inserted moves the nul to 3 and 'c' to 2, giving "abc" with the
        // cursor at 2.
        for (int i = length; i >= cursor; --i) {
            input[i + 1] = input[i];
        }
        input[cursor++] = *p;
    }
}

void znConsole::SendCommand() {
    // The typed text is only ever an argument, never a format.
    ZN_LogEx(ZN_LOG_INFO, "%s\n", input);
    // While browsing, the newest history entry is the draft saved by the first Up press; it is
    // dropped so only sent texts stay in history.
    if (history_browsing && history.count > 0) {
        free(history.data[history.count - 1]);
        history.RemoveAt(history.count - 1);
    }
    history_browsing = 0;
    history.Append(StrDup(input));
    // One past the newest entry, so the next Up starts at the newest.
    history_index = history.count;
    znEvent command{};
    command.type = ZN_EVENT_CONSOLE_COMMAND;
    // Points into the input buffer, which is cleared right after dispatch, so the text is valid
    // only during the call.
    command.console.command = input;
    if (console_dispatch) {
        console_dispatch(&command);
    } else if (zn_shared.program && zn_shared.program->Event) {
        zn_shared.program->Event(command);
    }
    input[0] = 0;
    cursor = 0;
}

int znConsole::HandleKey(const znEvent* event) {
    if (!started) {
        return 0;
    }
    znInterface* engine = zn_shared.engine;
    switch (event->type) {
        case ZN_EVENT_CHARACTER: {
            int8_t c = static_cast<int8_t>(event->ch.character);
            if (c == '\b') {
                // Backspace removes the byte before the cursor by shifting the tail, terminator
                // included, one place left.
                if (cursor > 0) {
                    int length = StrLen(input);
                    for (int i = cursor - 1; i < length; ++i) {
                        input[i] = input[i + 1];
                    }
                    --cursor;
                }
            } else if (c == '\r') {
                SendCommand();
            } else if (Accepted(c)) {
                char one[2] = {static_cast<char>(c), 0};
                InsertText(one);
            }
            break;
        }
        case ZN_EVENT_KEY_DOWN: {
            int code = event->key.code;
            int length = StrLen(input);
            switch (code) {
                case ZN_KEY_HOME:
                    cursor = 0;
                    break;
                case ZN_KEY_END:
                    cursor = length;
                    break;
                case ZN_KEY_LEFT:
                    if (cursor > 0) --cursor;
                    break;
                case ZN_KEY_RIGHT:
                    if (cursor < length) ++cursor;
                    break;
                case ZN_KEY_PAGEUP:
                    // Page keys move four lines; Draw clamps scroll to the line count.
                    scroll += 4;
                    break;
                case ZN_KEY_PAGEDOWN:
                    scroll -= 4;
                    break;
                case ZN_KEY_TAB:
                    // Tab completes a command only when Tab is not itself the console key.
                    if (toggle_key != ZN_KEY_TAB) {
                        const char* found = FindCommand(input);
                        if (found) {
                            SetInputLine(found);
                        }
                    }
                    break;
                default:
                    break;
            }
            // Runs for every key-down. The first Up saves the draft as the newest entry. With
            // ["a","b"], index 2 and draft "c", history becomes ["a","b","c"], index 1 shows "b"
            // and leaves index 0. Down shows history[index] and steps forward modulo the count.
            if (history.count > 0) {
                if (code == ZN_KEY_UP) {
                    if (!history_browsing) {
                        history.Append(StrDup(input));
                        history_browsing = 1;
                        if (history_index > 0) {
                            --history_index;
                        }
                    }
                    SetInputLine(history.data[history_index]);
                    if (history_index > 0) {
                        history_index = (history_index - 1) % history.count;
                    }
                } else if (code == ZN_KEY_DOWN && history_index < history.count) {
                    SetInputLine(history.data[history_index]);
                    history_index = (history_index + 1) % history.count;
                }
            }
            bool control =
                (ZNI_AskEngine(engine, &znInterface::GetKey, 0u, ZN_KEY_CONTROL) & ZN_KEYSTATE_DOWN) != 0;
            // Any key going down with Control up re-arms the paste, so a held Ctrl+V pastes once.
            if (!control) {
                paste_armed = 1;
            } else if (code == ZN_KEY_V && paste_armed) {
                paste_armed = 0;
                const char* clip =
                    ZNI_AskEngine(engine, &znInterface::Extension, static_cast<const char*>(nullptr),
                                  "Clipboard_GetText", nullptr);
                InsertText(clip);
            } else if (code == ZN_KEY_C) {
                // All kept lines are joined under PRINT because other threads append lines; the
                // clipboard call comes after the lock is released.
                std::string all;
                {
                    ZNI_ScopedLock print(ZN_LOCK_PRINT);
                    for (int i = 0; i < lines.count; ++i) {
                        all += lines.data[i].text ? lines.data[i].text : "";
                    }
                }
                ZNI_CallEngine(engine, &znInterface::Extension, "Clipboard_SetText", all.c_str());
            }
            break;
        }
        case ZN_EVENT_MOUSE_WHEEL:
            // 120 wheel units make one line, so 240 scrolls two lines and smaller deltas scroll
            // none.
            scroll += event->pointer.wheel / 120;
            break;
        default:
            break;
    }
    return 1;
}

// ---- Animation -------------------------------------------------------------------------
void znConsole::Animate(float dt) {
    if (!started) {
        return;
    }
    // At four units a second a full open or close takes 0.25 s; slide is clamped to 0..1 and blink
    // wraps each second.
    slide += open ? 4.0f * dt : -4.0f * dt;
    slide = slide < 0.0f ? 0.0f : slide > 1.0f ? 1.0f : slide;
    blink += dt;
    if (blink > 1.0f) {
        blink -= 1.0f;
    }
}

// ---- Drawing ---------------------------------------------------------------------------
void znConsole::Draw(int width, int height) {
    znInterface* engine = zn_shared.engine;
    if (!started || slide <= 0.0f || !engine) {
        return;
    }
    // The font is looked up once; when it is missing or has zero height the pool's first font is
    // used, and a null result is retried on the next frame.
    if (!font) {
        font = engine->GetFont("core/console.mft");
        if ((!font || font->height == 0) && first_pool_font) {
            font = first_pool_font();
        }
    }
    const float W = static_cast<float>(width);
    // Eases the slide: slide 0.5 gives a ≈ 0.707.
    const float a = sinf(slide * 3.14159265f * 0.5f);
    engine->SetTextAlignment(0);
    engine->SetTextWrapWidth(0);
    engine->SetTextTransform(1, 1, 0);
    engine->SetColor(1, 1, 1);
    const int lh = font && font->height ? font->height : 16;
    // The console covers 80% of the screen. With height 600 and lh 16, fully open gives full 480,
    // bottom 480 and vh (480-16-2) = 462.
    const int full = static_cast<int>(height * 0.8f);
    const int vh = static_cast<int>((full - lh - 2) * a);
    const float bottom = full * a;

    // Held until Draw returns, since other threads append lines.
    ZNI_ScopedLock print(ZN_LOCK_PRINT);
    // A non-empty input line filters the lines to those containing it, and n counts the matches.
    const char* filter = input[0] ? input : nullptr;
    int n = lines.count;
    if (filter) {
        n = 0;
        for (int i = 0; i < lines.count; ++i) {
            n += StrContains(lines.data[i].text, filter) ? 1 : 0;
        }
    }
    const int visible = vh / lh;
    // No lines: the thumb fills the track. No height yet: no thumb and no dragging.
    float f = n > 0 ? static_cast<float>(visible) / static_cast<float>(n) : 1.0f;
    f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    const int thumb = static_cast<int>(vh * f);

    bool left_down =
        (ZNI_AskEngine(engine, &znInterface::GetKey, 0u, ZN_MOUSE_BUTTON_LEFT) & ZN_KEYSTATE_DOWN) != 0;
    // A press within 58 pixels of the right edge sets scroll from the pointer's height, top
    // meaning oldest: with vh 462, n 1000 and y 231, scroll becomes 500.
    if (left_down && n > 0 && vh > 0 && console_key_states) {
        // Read straight from the table: GetKey would consume the program's hit bit.
        int x = static_cast<int32_t>(console_key_states[ZN_MOUSE_X]);
        int y = static_cast<int32_t>(console_key_states[ZN_MOUSE_Y]);
        if (x >= width - 58) {
            scroll = static_cast<int>((1.0f - static_cast<float>(y) / static_cast<float>(vh)) * n);
        }
    }
    // With fewer lines than fit, n - visible is negative and the next clamp brings scroll back to
    // 0.
    if (scroll > n - visible) {
        scroll = n - visible;
    }
    if (scroll < 0) {
        scroll = 0;
    }

    engine->SetBlendMode(0);
    engine->SetColor(0.2f, 0.3f, 0.5f);
    engine->SetAlpha(0.6f * a);
    engine->FillRectangle(0, 0, W, bottom);
    engine->SetAlpha(0.9f * a);
    engine->FillRectangle(W - 8, 0, 8, static_cast<float>(vh));
    engine->SetAlpha(a);
    engine->SetColor(1, 1, 1);
    engine->FillRectangle(0, bottom, W, 2);
    engine->FillRectangle(W - 8, 0, 1, static_cast<float>(vh));
    if (vh > 0) {
        // The thumb rises from the bottom as scroll grows: scroll 500 of n 1000 with vh 462 moves
        // it up 231 pixels.
        int offset = n > 0 ? scroll * vh / n : 0;
        engine->SetColor(0.5f, 0.6f, 0.9f);
        engine->FillRectangle(W - 7, static_cast<float>((vh - thumb) - offset - 1), 7,
                              static_cast<float>(thumb + 1));
    }
    engine->SetColor(1, 1, 1);

    // Without a named font only the panel and scroll bar are drawn.
    if (!font || !font->name) {
        return;
    }

    const int step = font->line_height;
    const int yi = static_cast<int>(bottom) - step;
    engine->SetAlpha(a);
    engine->DrawText(font, 10, static_cast<float>(yi + 1), "%s", input);
    // The caret sits after the width of the first cursor bytes, past a 10-pixel margin, and fades
    // with blink.
    const int caret_x = static_cast<int>(engine->GetTextWidth(font, "%.*s", cursor, input) + 10.0f);
    engine->SetAlpha((1.0f - blink) * a);
    engine->FillRectangle(static_cast<float>(caret_x), static_cast<float>(yi), 2, static_cast<float>(lh - 3));
    engine->SetAlpha(0.75f * a);
    engine->FillRectangle(0, static_cast<float>(yi - 2), W, 1);

    engine->SetAlpha(a);
    int y = yi - 2 - step;
    char marked[HIGHLIGHT_SIZE];
    znString markup = filter ? znString::Format("|#1199ff|%s|#ffffff|", filter) : znString();
    // Drawn upward from just above the input line, newest first, skipping scroll lines from the
    // newest kept line, until y passes the top.
    for (int i = lines.count - scroll - 1; i >= 0 && y >= 0; --i) {
        const znConsoleLine& line = lines.data[i];
        if (filter && !StrContains(line.text, filter)) {
            continue;
        }
        const LevelColor& color = level_colors[line.level < 8 ? line.level : static_cast<int>(ZN_LOG_ERROR)];
        engine->SetColor(color.r, color.g, color.b);
        // The number, time and thread prefix is drawn at 90% scale; the text starts 10 pixels past
        // the scaled prefix width, so w 40 gives tx 156.
        engine->SetTextTransform(0.9f, 0.9f, 0);
        const float ly = static_cast<float>(y + 2);
        engine->DrawText(font, 10, ly, "#%.4d: ", line.number);
        engine->DrawText(font, 60, ly, "[%.2d:%.2d]", line.hour, line.minute);
        float w = engine->DrawText(font, 110, ly, "[%s]>", line.thread ? line.thread : "");
        engine->SetTextTransform(1, 1, 0);
        const float tx = static_cast<float>(static_cast<int>(110 + 0.9f * w) + 10);
        const char* shown = line.text;
        // A line too long for the highlight buffer is drawn as it is.
        if (filter && StrLen(line.text) < HIGHLIGHT_SIZE) {
            // The filter text is replaced by the markup built above, which wraps it in colour
            // switches, and the result is written into the marked buffer.
            shown = StrReplaceInto(HIGHLIGHT_SIZE, line.text, filter, markup.text, marked);
        }
        engine->DrawText(font, tx, static_cast<float>(y), "%s", shown ? shown : "");
        y -= step;
    }
    engine->SetColor(1, 1, 1);
}
