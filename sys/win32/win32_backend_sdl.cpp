// SDL2 backend of the window stand-in: starts SDL video (the user's SDL_VIDEODRIVER, else the
// default driver with a display, else "offscreen"), makes one SDL window per HWND with the
// client size, and gives system cursors. Windows carry the OpenGL flag for the Direct3D 8
// stand-in; a driver without GL still gets a plain window.
#include <cstdio>
#include <cstdlib>

#include "sys/win32/win32_base.h"
#include "sys/win32/win32_sdl.h"
#include "sys/win32/win32_window_internal.h"

namespace {

class SDLBackend final : public Win32Backend {
   public:
    // Frees each cached cursor. It quits video only if Start succeeded, so a failed start leaves
    // SDL untouched.
    ~SDLBackend() override {
        for (SDL_Cursor*& cursor : cursors) {
            if (cursor) SDL_FreeCursor(cursor);
            cursor = nullptr;
        }
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Runs its body at most once. Later calls return the first result, so a failed start is never
    // retried.
    bool Start() override {
        if (tried) return started;
        tried = true;
        // Signals are ours; SDL must not turn Ctrl+C into SDL_QUIT.
        Win32_InstallSignalHandlers();
        SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");

        // A driver the user named gets exactly one attempt, with no offscreen fallback.
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        bool has_display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        Win32_LibraryThreadScope video_threads;
        if (asked && *asked) {
            started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        } else {
            // Without a user-named driver, the default driver is tried only when DISPLAY or
            // WAYLAND_DISPLAY is set. Offscreen is the fallback, so a machine with neither
            // variable goes straight to offscreen.
            if (has_display) started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            if (!started) {
                SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
                started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            }
        }
        if (!started) {
            std::fprintf(stderr, "win32: no video driver could start (asked for '%s'): %s\n",
                         asked && *asked ? asked : "default", SDL_GetError());
            return false;
        }
        // Drop events stay off until SetDropsEnabled turns them on. SDL_DROPTEXT stays off because
        // SetDropsEnabled never changes it.
        SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
        SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
        SDL_EventState(SDL_DROPBEGIN, SDL_DISABLE);
        SDL_EventState(SDL_DROPCOMPLETE, SDL_DISABLE);
        // Starting text input makes SDL deliver text-input events as well as key events.
        SDL_StartTextInput();
        // Message boxes owned by our window get its SDL window as parent.
        Win32_SetWindowResolver([](HWND window) -> void* { return Win32_GetSDLWindow(window); });
        return true;
    }

    // Reads display 0 only. Returns false before a successful start.
    bool DesktopSize(int* width, int* height) override {
        SDL_DisplayMode mode;
        if (!started || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
        *width = mode.w;
        *height = mode.h;
        return true;
    }

    // Windows are created hidden, and ShowNativeWindow shows them later. A client size of 0 or
    // less becomes 1.
    bool CreateNativeWindow(HWND window, const Win32WindowShape& shape) override {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (!shape.decorated) flags |= SDL_WINDOW_BORDERLESS;
        if (shape.resizable) flags |= SDL_WINDOW_RESIZABLE;
        // With default_position set, SDL chooses where the window goes and shape.x/y are ignored.
        int x = shape.default_position ? (int)SDL_WINDOWPOS_UNDEFINED : shape.x;
        int y = shape.default_position ? (int)SDL_WINDOWPOS_UNDEFINED : shape.y;
        int width = shape.client_width > 0 ? shape.client_width : 1;
        int height = shape.client_height > 0 ? shape.client_height : 1;
        // The Direct3D 8 stand-in draws into its own buffers and only copies colour to the
        // window, so the window's surface has no depth or stencil memory.
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        // A GL window may start the GL driver, whose threads live as long as the display.
        Win32_LibraryThreadScope driver_threads;
        SDL_Window* native =
            SDL_CreateWindow(window->title.c_str(), x, y, width, height, flags | SDL_WINDOW_OPENGL);
        // The second attempt differs from the first only in leaving out SDL_WINDOW_OPENGL.
        if (!native) native = SDL_CreateWindow(window->title.c_str(), x, y, width, height, flags);
        if (!native) {
            std::fprintf(stderr, "win32: window '%s' (%dx%d) not created: %s\n", window->title.c_str(), width,
                         height, SDL_GetError());
            return false;
        }
        window->sdl_window = native;
        // The SDL window id is kept next to the pointer, besides the handle itself.
        window->backend_id = SDL_GetWindowID(native);
        return true;
    }

    void DestroyNativeWindow(HWND window) override {
        if (window->sdl_window) SDL_DestroyWindow(window->sdl_window);
        // Clearing the pointer turns later place, show, raise and destroy calls on this HWND into
        // no-ops.
        window->sdl_window = nullptr;
    }

    // Sizes of 0 or less become 1, as at creation. The trailing bool is ignored.
    void PlaceNativeWindow(HWND window, int client_x, int client_y, int client_width, int client_height,
                           bool) override {
        if (!window->sdl_window) return;
        SDL_SetWindowSize(window->sdl_window, client_width > 0 ? client_width : 1,
                          client_height > 0 ? client_height : 1);
        SDL_SetWindowPosition(window->sdl_window, client_x, client_y);
    }

    // SW_HIDE only hides the window. SW_RESTORE un-minimizes it first and then shows it. Every
    // other command just shows it.
    void ShowNativeWindow(HWND window, int command) override {
        if (!window->sdl_window) return;
        if (command == SW_HIDE) {
            SDL_HideWindow(window->sdl_window);
            return;
        }
        if (command == SW_RESTORE) SDL_RestoreWindow(window->sdl_window);
        SDL_ShowWindow(window->sdl_window);
    }

    void RaiseNativeWindow(HWND window) override {
        if (window->sdl_window) SDL_RaiseWindow(window->sdl_window);
    }

    // Switches file drops and their begin/complete events as a group. Text drops are left
    // disabled.
    void SetDropsEnabled(bool enabled) override {
        int state = enabled ? SDL_ENABLE : SDL_DISABLE;
        SDL_EventState(SDL_DROPFILE, state);
        SDL_EventState(SDL_DROPBEGIN, state);
        SDL_EventState(SDL_DROPCOMPLETE, state);
    }

    // Returns coordinates relative to the window. If this window has mouse focus, SDL's state is
    // already window-relative. Otherwise the window's position is subtracted from the global
    // position, so global (500, 300) with the window at (100, 50) gives (400, 250). Before start
    // the result is (0, 0).
    void MousePosition(HWND window, int* x, int* y) override {
        *x = 0;
        *y = 0;
        if (!started) return;
        // SDL keeps the position relative to the window with mouse focus.
        SDL_Window* focus = SDL_GetMouseFocus();
        if (focus && focus == window->sdl_window) {
            SDL_GetMouseState(x, y);
            return;
        }
        int global_x = 0;
        int global_y = 0;
        int window_x = 0;
        int window_y = 0;
        SDL_GetGlobalMouseState(&global_x, &global_y);
        if (window->sdl_window) SDL_GetWindowPosition(window->sdl_window, &window_x, &window_y);
        *x = global_x - window_x;
        *y = global_y - window_y;
    }

    // An id not in the table returns null without starting video. Three ids share SDL's arrow
    // cursor and so share one cache slot.
    void* LoadSystemCursor(int cursor_id) override {
        SDL_SystemCursor id;
        switch (cursor_id) {
            case 32512:
                id = SDL_SYSTEM_CURSOR_ARROW;
                break;
            case 32513:
                id = SDL_SYSTEM_CURSOR_IBEAM;
                break;
            case 32514:
                id = SDL_SYSTEM_CURSOR_WAIT;
                break;
            case 32515:
                id = SDL_SYSTEM_CURSOR_CROSSHAIR;
                break;
            case 32516:
                id = SDL_SYSTEM_CURSOR_ARROW;
                break;  // no up-arrow in SDL
            case 32642:
                id = SDL_SYSTEM_CURSOR_SIZENWSE;
                break;
            case 32643:
                id = SDL_SYSTEM_CURSOR_SIZENESW;
                break;
            case 32644:
                id = SDL_SYSTEM_CURSOR_SIZEWE;
                break;
            case 32645:
                id = SDL_SYSTEM_CURSOR_SIZENS;
                break;
            case 32646:
                id = SDL_SYSTEM_CURSOR_SIZEALL;
                break;
            case 32648:
                id = SDL_SYSTEM_CURSOR_NO;
                break;
            case 32649:
                id = SDL_SYSTEM_CURSOR_HAND;
                break;
            case 32651:
                id = SDL_SYSTEM_CURSOR_ARROW;
                break;  // no help cursor in SDL
            default:
                return nullptr;
        }
        // Video starts lazily, so asking for a cursor is enough to start it.
        if (!Start()) return nullptr;
        // Each SDL cursor is created once and freed in the destructor. If creation fails the slot
        // stays null and creation is tried again on the next call.
        if (!cursors[id]) cursors[id] = SDL_CreateSystemCursor(id);
        return cursors[id];
    }

    // A null cursor hides the pointer. The int argument is ignored.
    void ShowSystemCursor(void* cursor, int) override {
        if (!started) return;
        if (!cursor) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_SetCursor((SDL_Cursor*)cursor);
        SDL_ShowCursor(SDL_ENABLE);
    }

    // Before start there are never any events.
    bool PollEvent(SDL_Event* event) override { return started && SDL_PollEvent(event) == 1; }

    // Without video it still sleeps the whole timeout, so a caller's wait loop does not spin.
    bool WaitEvent(SDL_Event* event, int timeout_ms) override {
        if (!started) {
            SDL_Delay((Uint32)timeout_ms);
            return false;
        }
        return SDL_WaitEventTimeout(event, timeout_ms) == 1;
    }

    // This backend records nothing for notes or for DefWindowProc calls.
    void Note(const std::string&) override {}
    void NoteDefWindowProc(const MSG&) override {}

   private:
    // tried marks that Start has run. started holds its result.
    bool tried = false;
    bool started = false;
    // Indexed by SDL_SystemCursor. An entry is null until that cursor is first requested.
    SDL_Cursor* cursors[SDL_NUM_SYSTEM_CURSORS] = {};
};

}  // namespace

// Returns a new backend each time. Video does not start until Start or a cursor request.
Win32Backend* Win32_CreateSDLBackend() {
    return new SDLBackend();
}
