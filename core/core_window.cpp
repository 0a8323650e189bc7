// Window, window procedure and cursors.
#include "core/core_window.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core_event.h"
#include "core/core_frame.h"
#include "core/core_init.h"
#include "core/core_log.h"
#include "core/core_state.h"
#include "input/input.h"
#include "render/render.h"

namespace {

const char* const kWindowClassName = "ZanthWindowClass";
constexpr int kIconResource = 102;
constexpr int kCursorSlots = 32;

struct CursorEntry {
    char* name;
    HCURSOR cursor;
};

CursorEntry zn_cursors[kCursorSlots];

// The last dropped file and where it was dropped.
char zn_drop_path[512];
char zn_drop_position[512];

// Window pixels of the last mouse message: the wheel is posted from here, since the key-state
// words already hold mapped program coordinates.
int zn_mouse_window_x = 0;
int zn_mouse_window_y = 0;

// Splits a message parameter into its two 16-bit halves, unsigned; for example, lparam 0x012C00C8
// gives a low word of 200 (x) and a high word of 300 (y).
WORD LowWord(uintptr_t v) {
    return (WORD)(v & 0xFFFF);
}
WORD HighWord(uintptr_t v) {
    return (WORD)((v >> 16) & 0xFFFF);
}

// Runs on every ZNI_CreateWindow call that finds no window. The class sends every message of the
// window to ZNI_WindowProc, and the small icon reuses the large one.
void RegisterWindowClass() {
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ZNI_WindowProc;
    wc.hInstance = zn_core.instance;
    wc.hIcon = LoadIcon(zn_core.instance, MAKEINTRESOURCE(kIconResource));
    wc.hIconSm = wc.hIcon;
    wc.hbrBackground = (HBRUSH)(uintptr_t)6;  // window colour index + 1
    wc.lpszClassName = kWindowClassName;
    RegisterClassEx(&wc);  // a second registration answers 0 and keeps the first
}

// A copy of the program's parameters with another window mode, as a re-initialisation request.
void RequestWindowMode(bool windowed) {
    // Only the window mode differs from the current parameters; zn_core.program->parameters itself
    // is not touched here.
    znParameters request = zn_core.program->parameters;
    request.windowed = windowed ? 1 : 0;
    zn_core.engine->ReinitializeWithParameters(request);
}

void PostMouseButton(int type, int16_t code, LPARAM lparam) {
    // The position is stored before posting, so later wheel events and ZNI_GetLastMousePosition
    // use the spot of this button message.
    zn_mouse_window_x = LowWord((uintptr_t)lparam);
    zn_mouse_window_y = HighWord((uintptr_t)lparam);
    ZNI_PostPointerEventXY(type, code, (float)zn_mouse_window_x, (float)zn_mouse_window_y);
}

LRESULT HandleDroppedFiles(HDROP drop) {
    // Both buffers are cleared first, so a drop whose first file cannot be read leaves empty
    // strings and sends no message.
    zn_drop_path[0] = '\0';
    zn_drop_position[0] = '\0';
    POINT point = {};
    DragQueryPoint(drop, &point);
    std::snprintf(zn_drop_position, sizeof(zn_drop_position), "%d,%d", (int)point.x, (int)point.y);
    // Only the first dropped file is read, and a path longer than the buffer is cut; the next line
    // forces the terminator in either case.
    DragQueryFile(drop, 0, zn_drop_path, sizeof(zn_drop_path));
    zn_drop_path[sizeof(zn_drop_path) - 1] = '\0';
    if (zn_drop_path[0]) {
        ZN_Log("Dropped file '%s'", zn_drop_path);
        // The log line shows the path with backslashes, and the message gets the same path with
        // forward slashes.
        for (char* c = zn_drop_path; *c; ++c)
            if (*c == '\\') *c = '/';
        ZNI_DispatchNamedMessage("FILE_DRAGGED", zn_drop_path, zn_drop_position);
    }
    return 0;
}

}  // namespace

// ------------------------------------------------------------------ creation

bool ZNI_CreateWindow() {
    // A second call only logs and reports success; it leaves the existing window unchanged.
    if (zn_core.window) {
        ZN_LogEx(ZN_LOG_SYSTEM, "Window already created.\n");
        return true;
    }
    RegisterWindowClass();

    const int w = zn_video_mode.width;
    const int h = zn_video_mode.height;
    // A size the device cannot draw is refused before any window exists; the frame sums below are
    // taken in 64 bits and then fit an int.
    const int32_t limit = ZNI_LargestDrawableSize();
    if (w > limit || h > limit) {
        ZN_LogEx(ZN_LOG_ERROR, "Window size %dx%d is larger than the device can draw (%d).", w, h, limit);
        ZN_Log("! Zanth FAILED to Create Window.\n");
        return false;
    }
    // For example, a 800x600 mode with frames of 4 and a caption of 23 gives an outer size of
    // 808x631.
    const int64_t fx = GetSystemMetrics(SM_CXFRAME);
    const int64_t fy = GetSystemMetrics(SM_CYFRAME);
    const int64_t c = GetSystemMetrics(SM_CYCAPTION);
    const int screen_w = GetSystemMetrics(SM_CXSCREEN);
    const int screen_h = GetSystemMetrics(SM_CYSCREEN);
    const int outer_w = static_cast<int>(w + 2 * fx);
    const int outer_h = static_cast<int>(c + h + 2 * fy);

    // Both sides must be under the limits for the first style; 640x400 is not under 640 in width,
    // so it takes the second.
    DWORD style = (w < 640 && h < 480) ? 0xCA0000u : 0xCB0000u;
    const bool windowed = zn_video_mode.windowed != 0;
    // The title field need not be terminated.
    char title[sizeof(zn_core.program->title) + 1];
    std::snprintf(title, sizeof(title), "%.*s", (int)sizeof(zn_core.program->title),
                  zn_core.program ? zn_core.program->title : "");
    HWND window;
    if (windowed) {
        // A windowed mode that does not fit strictly inside the screen becomes a borderless popup;
        // a 1920-wide mode on a 1920-wide screen counts as not fitting.
        if (screen_w <= w || screen_h <= h) style = WS_POPUP;
        window = CreateWindowEx(0x40100u, kWindowClassName, title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                outer_w, outer_h, nullptr, nullptr, zn_core.instance, nullptr);
    } else {
        // Fullscreen windows sit at 0,0 at exactly the mode size, with no frame added.
        window = CreateWindowEx(0x40000u, kWindowClassName, title, 0x80000008u, 0, 0, w, h, nullptr, nullptr,
                                zn_core.instance, nullptr);
    }
    if (!window) {
        ZN_Log("! Zanth FAILED to Create Window.\n");
        return false;
    }
    // The handle is stored only after creation has succeeded.
    zn_core.window = window;

    if (windowed) {
        // The outer size is computed again from the chosen style and the window is centred. With a
        // 1920x1080 screen and a 816x639 rectangle, x is 552 and y is 220. A window taller than
        // the screen moves up by a further half caption: y of -10 with a caption of 23 becomes
        // -21.
        RECT rect = {0, 0, w, h};
        AdjustWindowRect(&rect, style, FALSE);
        const int rw = rect.right - rect.left;
        const int rh = rect.bottom - rect.top;
        const int x = static_cast<int>((static_cast<int64_t>(screen_w) - rw) / 2);
        int64_t y = (static_cast<int64_t>(screen_h) - rh) / 2;
        if (y < 0) y -= c / 2;
        MoveWindow(window, x, static_cast<int>(y), rw, rh, TRUE);
    }
    SetFocus(window);
    SetForegroundWindow(window);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetFocus(window);
    ZN_Log("= Zanth Created Window (%dx%d).\n", w, h);
    // Drops are accepted only in developer mode, so WM_DROPFILES arrives only then.
    if (zn_core.developer_mode) DragAcceptFiles(window, TRUE);
    return true;
}

void ZNI_DestroyWindow() {
    if (!zn_core.window) return;
    ZN_LogEx(ZN_LOG_SYSTEM, "Zanth Destroying Window.\n");
    HWND window = zn_core.window;
    // The handle is cleared before DestroyWindow, so a repeat call, or code reached from the
    // destroy messages, finds no window.
    zn_core.window = nullptr;
    DestroyWindow(window);
}

// ------------------------------------------------------------------ activation and keys

void ZNI_ClearKeyStates() {
    // Goes through the engine's SetKey; codes from 255 upward keep their states.
    for (int code = 0; code <= 254; ++code) zn_core.engine->SetKey(code, ZN_KEYSTATE_UP);
}

void SetWindowActive(bool active) {
    // Nothing happens when the activity is unchanged, so a repeated activation sends no second
    // event and does not clear the keys again.
    if ((zn_core.window_active != 0) == active) return;
    zn_core.window_active = active ? 1 : 0;
    // The event byte is 0 on activation and 1 on loss. No event is sent once quitting has begun.
    if (!ZNI_IsQuitting()) ZNI_DispatchByteEvent(ZN_EVENT_ACTIVATION, active ? 0 : 1);
    if (zn_core.renderer && zn_core.renderer_ready) zn_core.renderer->SetActive(active);
    for (int i = 0; i < zn_core.input_imp_count; ++i) zn_core.input_imps[i]->SetActive(active);
    // Clearing the keys means a key released while the window was inactive does not stay down.
    ZNI_ClearKeyStates();
}

void ZNI_GetLastMousePosition(int* x, int* y) {
    *x = zn_mouse_window_x;
    *y = zn_mouse_window_y;
}

// ------------------------------------------------------------------ window procedure

LRESULT ZNI_WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            // Maximising is turned into a request for fullscreen, and the message does not reach
            // DefWindowProc.
            if (wparam == SIZE_MAXIMIZED && zn_core.engine) {
                ZN_LogEx(ZN_LOG_SYSTEM, "Window maximized: size %dx%d..\n", LowWord((uintptr_t)lparam),
                         HighWord((uintptr_t)lparam));
                if (zn_core.program) RequestWindowMode(false);
                return 0;
            }
            break;
        case WM_ACTIVATE:
            // The window counts as active when the low word names an activation and the high word
            // shows it is not minimised; the message then goes on to DefWindowProc.
            if (zn_core.engine) SetWindowActive(LowWord(wparam) != 0 && HighWord(wparam) == 0);
            break;
        case WM_PAINT:
            // The area is marked valid without drawing, so Windows stops sending WM_PAINT for it.
            ValidateRect(window, nullptr);
            return 0;
        case WM_CLOSE:
            // The program can refuse the close. Otherwise only the quit flag is set; DefWindowProc
            // is skipped, so the window is not destroyed here.
            if (ZNI_DispatchTypeEvent(ZN_EVENT_CLOSE) == ZN_EVENT_REFUSE_CLOSE) return 0;
            ZNI_SetQuitFlag();
            return 1;
        case WM_ERASEBKGND:
            return 1;
        case WM_KEYDOWN:
            // The key state is set before the event is posted, so the program's handler already
            // sees the key down.
            ZN_SetKey((int)wparam, ZN_KEYSTATE_PRESSED);
            ZNI_PostKeyEvent(ZN_EVENT_KEY_DOWN, (int)wparam);
            return 0;
        case WM_KEYUP:
            ZN_SetKey((int)wparam, ZN_KEYSTATE_UP);
            ZNI_PostKeyEvent(ZN_EVENT_KEY_UP, (int)wparam);
            return 0;
        case WM_CHAR:
            // Only the low byte of the character code reaches the program.
            ZNI_DispatchByteEvent(ZN_EVENT_CHARACTER, (uint8_t)(wparam & 0xFF));
            return 0;
        case WM_SYSKEYDOWN:
            ZN_SetKey((int)wparam, ZN_KEYSTATE_PRESSED);
            if (wparam == VK_MENU) return 0;  // keeps Alt from opening the system menu
            // Alt+Enter switches between windowed and fullscreen, based on the program's current
            // setting.
            if (wparam == VK_RETURN) {
                if (zn_core.program) RequestWindowMode(!zn_core.program->parameters.windowed);
                return 0;
            }
            break;
        case WM_SYSKEYUP:
            ZN_SetKey((int)wparam, ZN_KEYSTATE_UP);
            if (wparam == VK_MENU) return 0;
            break;
        case WM_MOUSEMOVE:
            zn_mouse_window_x = LowWord((uintptr_t)lparam);
            zn_mouse_window_y = HighWord((uintptr_t)lparam);
            ZNI_PostPointerEventXY(ZN_EVENT_POINTER_MOVE, 0, (float)zn_mouse_window_x,
                                   (float)zn_mouse_window_y);
            break;
        case WM_INPUT:
            // Raw mouse records count only with the multi-mouse feature and an open gate; every
            // record then goes to the default procedure, which releases it.
            if (zn_core.program && zn_core.program->parameters.multi_touch && zn_core.raw_input_gate)
                ZNI_HandleRawInput((HRAWINPUT)lparam);
            return DefWindowProc(window, message, wparam, lparam);
        case WM_LBUTTONDOWN:
            PostMouseButton(ZN_EVENT_POINTER_DOWN, ZN_MOUSE_BUTTON_0, lparam);
            // In developer mode, a left click with Space held asks the renderer for
            // SupportedResolutions and then brings the window forward again.
            if (zn_core.developer_mode && zn_core.key_states[ZN_KEY_SPACE] != ZN_KEYSTATE_UP) {
                zn_core.engine->Extension("Renderer", "SupportedResolutions");
                SetForegroundWindow(window);
                SetActiveWindow(window);
            }
            break;
        case WM_LBUTTONUP:
            PostMouseButton(ZN_EVENT_POINTER_UP, ZN_MOUSE_BUTTON_0, lparam);
            break;
        case WM_RBUTTONDOWN:
            // The right button is button 0 plus 1, and the middle button is button 0 plus 2.
            PostMouseButton(ZN_EVENT_POINTER_DOWN, ZN_MOUSE_BUTTON_0 + 1, lparam);
            break;
        case WM_RBUTTONUP:
            PostMouseButton(ZN_EVENT_POINTER_UP, ZN_MOUSE_BUTTON_0 + 1, lparam);
            break;
        case WM_MBUTTONDOWN:
            PostMouseButton(ZN_EVENT_POINTER_DOWN, ZN_MOUSE_BUTTON_0 + 2, lparam);
            break;
        case WM_MBUTTONUP:
            PostMouseButton(ZN_EVENT_POINTER_UP, ZN_MOUSE_BUTTON_0 + 2, lparam);
            break;
        case WM_MOUSEWHEEL: {
            // The delta is the signed high word, 120 per notch. It is added to the wheel word in
            // two's complement, so two notches down (-240) lower the total by 240.
            const int16_t delta = (int16_t)HighWord(wparam);
            ZNI_PostWheelEvent((float)zn_mouse_window_x, (float)zn_mouse_window_y, delta);
            zn_core.key_states[ZN_MOUSE_WHEEL] += (uint32_t)(int32_t)delta;
            break;
        }
        case WM_DROPFILES:
            return HandleDroppedFiles((HDROP)wparam);
        default:
            break;
    }
    return DefWindowProc(window, message, wparam, lparam);
}

// ------------------------------------------------------------------ cursors

namespace {

// Pairs the name the program uses with the system cursor id it loads.
struct CursorName {
    const char* name;
    const char* id;
};

}  // namespace

void ZNI_InitCursors() {
    static const CursorName kCursors[] = {
        {"ARROW", IDC_ARROW},       {"FINGER_POINT", IDC_HAND}, {"IBEAM", IDC_IBEAM},
        {"WAIT", IDC_WAIT},         {"CROSS", IDC_CROSS},       {"UPARROW", IDC_UPARROW},
        {"SIZENWSE", IDC_SIZENWSE}, {"SIZENESW", IDC_SIZENESW}, {"SIZEWE", IDC_SIZEWE},
        {"SIZENS", IDC_SIZENS},     {"SIZEALL", IDC_SIZEALL},   {"NO", IDC_NO},
        {"HELP", IDC_HELP},
    };
    // Names from an earlier call are freed and every slot is emptied, so the table starts over
    // each time.
    for (CursorEntry& entry : zn_cursors) {
        std::free(entry.name);
        entry = CursorEntry{};
    }
    int i = 0;
    for (const CursorName& c : kCursors) {
        // The 13 names are copied into slots 0 to 12; the remaining slots stay empty.
        zn_cursors[i].name = strdup(c.name);
        zn_cursors[i].cursor = LoadCursor(nullptr, c.id);
        ++i;
    }
}

void ZN_SetMouseCursor(const char* name) {
    // A hidden cursor setting, a null name or the name "NULL" each remove the cursor.
    if (zn_core.hide_cursor || !name || std::strcmp(name, "NULL") == 0) {
        SetCursor(nullptr);
        return;
    }
    for (const CursorEntry& entry : zn_cursors) {
        // The first empty slot ends the search, since the slots are filled from the start.
        if (!entry.name) break;
        if (std::strcmp(entry.name, name) == 0) {
            SetCursor(entry.cursor);
            return;
        }
    }
    // Unknown names show the arrow; before the table exists there is no arrow either.
    if (std::strcmp(name, "ARROW") != 0) zn_core.engine->SetMouseCursor("ARROW");
}
