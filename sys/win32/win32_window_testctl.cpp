// Recording backend of the window stand-in, for tests: no display; every call is recorded, the
// screen size and mouse position are set by the test, and SDL events come from an injected
// queue. Also the test-control entry points of win32_window_testctl.h. Tests only.
#include "sys/win32/win32_window_testctl.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "sys/win32/win32_window_internal.h"

namespace {

// Stands in for SDL video without a display. Create and move calls go into the public vectors, and
// every other recorded call goes through Note. Inject and the poll and wait calls share the event
// deque under events_lock, and the condition variable wakes a WaitEvent that is blocked.
class RecordingBackend final : public Win32Backend {
   public:
    bool Start() override { return true; }

    bool DesktopSize(int* width, int* height) override {
        *width = screen_width;
        *height = screen_height;
        return true;
    }

    // The call is recorded before the failure check, so a failed create still shows in
    // create_calls. fail_next_create resets itself, so only one create fails.
    bool CreateNativeWindow(HWND window, const Win32WindowShape& shape) override {
        Win32TestCreateCall call;
        call.ex_style = window->ex_style;
        call.title = window->title;
        call.style = window->style;
        call.x = window->x;
        call.y = window->y;
        call.width = window->width;
        call.height = window->height;
        call.client_width = shape.client_width;
        call.client_height = shape.client_height;
        call.decorated = shape.decorated;
        call.resizable = shape.resizable;
        call.default_position = shape.default_position;
        create_calls.push_back(call);
        if (fail_next_create) {
            fail_next_create = false;
            return false;
        }
        // Pre-incrementing from 0 makes the first id 1, so 0 never names a recording window.
        window->backend_id = ++last_id;
        return true;
    }

    void DestroyNativeWindow(HWND) override {}

    void PlaceNativeWindow(HWND window, int client_x, int client_y, int client_width, int client_height,
                           bool repaint) override {
        // The outer fields are read from the window record at the time of the call; the client
        // fields come from the arguments.
        move_calls.push_back({window->x, window->y, window->width, window->height, repaint ? TRUE : FALSE,
                              client_x, client_y, client_width, client_height});
    }

    void ShowNativeWindow(HWND, int) override {}
    void RaiseNativeWindow(HWND) override {}
    void SetDropsEnabled(bool enabled) override { drops_enabled = enabled; }

    void MousePosition(HWND, int* x, int* y) override {
        *x = mouse_x;
        *y = mouse_y;
    }

    void* LoadSystemCursor(int cursor_id) override {
        // Any non-null token; the id is what the record shows.
        return reinterpret_cast<void*>((uintptr_t)cursor_id);
    }

    void ShowSystemCursor(void* cursor, int cursor_id) override {
        Note(cursor ? "SetCursor " + std::to_string(cursor_id) : std::string("SetCursor hidden"));
    }

    // Never blocks: an empty deque answers false at once.
    bool PollEvent(SDL_Event* event) override {
        std::lock_guard<std::mutex> hold(events_lock);
        if (events.empty()) return false;
        *event = events.front();
        events.pop_front();
        return true;
    }

    bool WaitEvent(SDL_Event* event, int timeout_ms) override {
        std::unique_lock<std::mutex> hold(events_lock);
        // Returns when an event arrives or the timeout passes. With a timeout of 0 it only checks
        // the predicate once.
        events_ready.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                              [this] { return !events.empty(); });
        // Covers the timeout case, where the predicate was still false.
        if (events.empty()) return false;
        *event = events.front();
        events.pop_front();
        return true;
    }

    void Note(const std::string& call) override { calls.push_back(call); }
    void NoteDefWindowProc(const MSG& msg) override { def_messages.push_back(msg); }

    void Inject(const SDL_Event& event) {
        {
            std::lock_guard<std::mutex> hold(events_lock);
            events.push_back(event);
        }
        // Notifies after the lock is released, so the woken waiter does not block again on the
        // mutex.
        events_ready.notify_all();
    }

    int screen_width = 1920;
    int screen_height = 1080;
    int mouse_x = 0;
    int mouse_y = 0;
    bool fail_next_create = false;
    bool drops_enabled = false;
    uint32_t last_id = 0;
    std::vector<Win32TestCreateCall> create_calls;
    std::vector<Win32TestMoveCall> move_calls;
    std::vector<std::string> calls;
    std::vector<MSG> def_messages;

   private:
    std::mutex events_lock;
    std::condition_variable events_ready;
    std::deque<SDL_Event> events;
};

// Set only by Win32Test_UseRecordingBackend; nothing here deletes it.
RecordingBackend* recording = nullptr;

// Installs the recording backend on first use, so any test-control call switches backends if no
// test did so yet.
RecordingBackend* Recorder() {
    if (!recording) Win32Test_UseRecordingBackend();
    return recording;
}

}  // namespace

// The backend is handed to Win32_SetBackend before the pointer is kept here.
void Win32Test_UseRecordingBackend() {
    auto* backend = new RecordingBackend();
    Win32_SetBackend(backend);
    recording = backend;
}

// last_id is not reset, so window ids keep counting across clears.
void Win32Test_ClearRecord() {
    RecordingBackend* r = Recorder();
    r->create_calls.clear();
    r->move_calls.clear();
    r->calls.clear();
    r->def_messages.clear();
}

void Win32Test_SetScreenSize(int width, int height) {
    Recorder()->screen_width = width;
    Recorder()->screen_height = height;
}

void Win32Test_SetMousePosition(int x, int y) {
    Recorder()->mouse_x = x;
    Recorder()->mouse_y = y;
}

void Win32Test_FailNextCreateWindow() {
    Recorder()->fail_next_create = true;
}

// Goes straight to the message queue rather than the backend, so the recording backend is not
// started. lPrivate travels as the modifier bits.
void Win32Test_InjectMessage(const MSG& msg) {
    Win32_QueueMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam, msg.lPrivate);
}

void Win32Test_InjectEvent(const SDL_Event& event) {
    Recorder()->Inject(event);
}

// Answers 0 for a handle that is not a live window, which no recording window uses as an id.
uint32_t Win32Test_WindowId(HWND window) {
    return Win32_IsWindow(window) ? window->backend_id : 0;
}

Win32TestClass Win32Test_GetClass(const char* name) {
    const Win32Class* c = Win32_FindClass(name);
    // An unregistered name answers registered false with null pointers and an empty name.
    if (!c) return {false, 0, nullptr, nullptr, ""};
    return {true, c->style, c->proc, c->brush, c->name};
}

// These accessors return copies, so later calls do not change a vector a test already holds.
std::vector<Win32TestCreateCall> Win32Test_CreateCalls() {
    return Recorder()->create_calls;
}
std::vector<Win32TestMoveCall> Win32Test_MoveCalls() {
    return Recorder()->move_calls;
}
std::vector<std::string> Win32Test_Calls() {
    return Recorder()->calls;
}
std::vector<MSG> Win32Test_DefWindowProcMessages() {
    return Recorder()->def_messages;
}
bool Win32Test_DropsEnabled() {
    return Recorder()->drops_enabled;
}
