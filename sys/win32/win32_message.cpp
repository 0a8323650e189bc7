// The message queue: PeekMessage/GetMessage pump the backend's events through the translator,
// TranslateMessage adds WM_CHAR, DispatchMessage calls the window procedure. Also the records
// behind HDROP handles. The queue is touched by the main thread and by test injection.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sys/rawinput/rawinput_internal.h"
#include "sys/win32/win32_window_internal.h"

// Record behind an HDROP handle: the one dropped path and the window that was latest when it was
// made. The handle is the record's own address.
struct HDROP__ {
    std::string path;
    HWND window;
};

namespace {

std::mutex queue_lock;
std::deque<MSG> queue;
// Owns every live drop record. An HDROP stays valid only while its record is here;
// Win32_ReleaseDrop erases it.
std::vector<std::unique_ptr<HDROP__>> drops;

// How long one wait of a blocking GetMessage lasts before the queue is looked at again.
constexpr int WAIT_SLICE_MS = 50;

// Callback for RawInput_Pump. The window argument is the focus window that Pump passed in, and the
// record rides in lParam with RIM_INPUT in wParam.
void QueueRawInput(HRAWINPUT record, void* window) {
    Win32_QueueMessage((HWND)window, WM_INPUT, RIM_INPUT, (LPARAM)(uintptr_t)record);
}

// Called before every look at the queue. It runs a pending raise first, then drains every backend
// event through the translator, then queues the raw mouse records.
void Pump() {
    Win32_InstanceRunRaise();
    Win32Backend* b = Win32_Backend();
    SDL_Event event;
    while (b->PollEvent(&event)) Win32_TranslateEvent(event);
    // Raw mouse records go to the window that has the focus, in arrival order.
    HWND focus = Win32_ActiveWindow();
    RawInput_Pump(focus != nullptr, QueueRawInput, focus);
}

// msg may be null when the caller only asks whether a message waits. Removing a WM_INPUT reports
// its record as delivered before it leaves the queue.
bool Front(MSG* msg, bool remove) {
    std::lock_guard<std::mutex> hold(queue_lock);
    if (queue.empty()) return false;
    if (msg) *msg = queue.front();
    if (remove) {
        if (queue.front().message == WM_INPUT) RawInput_Delivered((HRAWINPUT)queue.front().lParam);
        queue.pop_front();
    }
    return true;
}

// Linear search, so a released or foreign handle is rejected before anything dereferences it.
bool IsDrop(HDROP drop) {
    for (const auto& d : drops) {
        if (d.get() == drop) return true;
    }
    return false;
}

}  // namespace

// ---- Queue ----

void Win32_QueueMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD modifiers) {
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wparam;
    msg.lParam = lparam;
    // Modifier flags travel in lPrivate; TranslateMessage reads them for Ctrl letters.
    msg.lPrivate = modifiers;
    std::lock_guard<std::mutex> hold(queue_lock);
    queue.push_back(msg);
}

void Win32_QueueMessageFront(const MSG& msg) {
    std::lock_guard<std::mutex> hold(queue_lock);
    queue.push_front(msg);
}

// Drop handles are collected under the lock and released after it. WM_INPUT records are released
// here because they will never be delivered.
void Win32_ForgetWindowMessages(HWND window) {
    std::vector<HDROP> orphans;
    {
        std::lock_guard<std::mutex> hold(queue_lock);
        for (auto it = queue.begin(); it != queue.end();) {
            if (it->hwnd != window) {
                ++it;
                continue;
            }
            if (it->message == WM_DROPFILES) orphans.push_back((HDROP)it->wParam);
            if (it->message == WM_INPUT) RawInput_Release((HRAWINPUT)it->lParam);
            it = queue.erase(it);
        }
    }
    for (HDROP drop : orphans) Win32_ReleaseDrop(drop);
}

BOOL PeekMessage(MSG* msg, HWND, UINT, UINT, UINT remove) {
    Pump();
    return Front(msg, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Null msg answers -1. Each wait lasts at most 50 ms, so messages that other threads queue are
// seen within one slice. FALSE only for WM_QUIT.
BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
    if (!msg) return -1;
    Pump();
    while (!Front(msg, true)) {
        SDL_Event event;
        if (Win32_Backend()->WaitEvent(&event, WAIT_SLICE_MS)) Win32_TranslateEvent(event);
        Pump();
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_KEYUP &&
        msg->message != WM_SYSKEYUP) {
        return FALSE;
    }
    // Key-ups count as translated but never produce a character.
    if (msg->message != WM_KEYDOWN) return TRUE;
    UINT key = (UINT)msg->wParam;
    UINT character = 0;
    // Ctrl+C, for example: key 'C' (67) gives 67-65+1 = 3. Ctrl with Alt gives none. Backspace,
    // tab, return and escape use their own key code as the character.
    if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE) {
        character = key;
    } else if ((msg->lPrivate & WIN32_MOD_CTRL) && !(msg->lPrivate & WIN32_MOD_ALT) && key >= 'A' &&
               key <= 'Z') {
        character = key - 'A' + 1;
    }
    if (character) {
        // In front, so the character comes right after its key-down.
        MSG char_msg = *msg;
        char_msg.message = WM_CHAR;
        char_msg.wParam = character;
        Win32_QueueMessageFront(char_msg);
    }
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !Win32_IsWindow(msg->hwnd)) return 0;
    MSG copy = *msg;
    // A window without a procedure answers 0.
    LRESULT result = copy.hwnd->proc ? copy.hwnd->proc(copy.hwnd, copy.message, copy.wParam, copy.lParam) : 0;
    // The engine never calls DragFinish; the drop lives until its message is handled.
    if (copy.message == WM_DROPFILES) Win32_ReleaseDrop((HDROP)copy.wParam);
    return result;
}

void PostQuitMessage(int exit_code) {
    // With no window, Win32_ForgetWindowMessages for a real window never removes the quit message.
    // The exit code rides in wParam.
    Win32_QueueMessage(nullptr, WM_QUIT, (WPARAM)(intptr_t)exit_code, 0);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Default handling consumes a raw record, so it is released here. The backend is told of every
    // call, and the answer is always 0.
    if (message == WM_INPUT) RawInput_Release((HRAWINPUT)lparam);
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wparam;
    msg.lParam = lparam;
    Win32_Backend()->NoteDefWindowProc(msg);
    return 0;
}

// ---- Dropped files ----

HDROP Win32_CreateDrop(const char* path) {
    auto drop = std::make_unique<HDROP__>();
    drop->path = path ? path : "";
    drop->window = Win32_LatestWindow();
    drops.push_back(std::move(drop));
    return drops.back().get();
}

void Win32_ReleaseDrop(HDROP drop) {
    for (auto it = drops.begin(); it != drops.end(); ++it) {
        if (it->get() == drop) {
            drops.erase(it);
            return;
        }
    }
}

// A drop holds one file: index 0xFFFFFFFF counts 1, and a null buffer gets the full length.
// Otherwise at most size-1 characters are copied; a 10-character path with size 5 gives 4
// characters, a terminator and the answer 4.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
    if (!IsDrop(drop)) return 0;
    if (index == 0xFFFFFFFFu) return 1;
    if (index != 0) return 0;
    UINT length = (UINT)drop->path.size();
    if (!buffer) return length;
    if (size == 0) return 0;
    if (length > size - 1) length = size - 1;
    drop->path.copy(buffer, length);
    buffer[length] = '\0';
    return length;
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
    if (!IsDrop(drop) || !point) return FALSE;
    // Falls back to the latest window when the drop's window is gone. TRUE only when the cursor
    // lies inside the client area.
    HWND window = Win32_IsWindow(drop->window) ? drop->window : Win32_LatestWindow();
    point->x = 0;
    point->y = 0;
    if (!window) return FALSE;
    int x = 0;
    int y = 0;
    Win32_Backend()->MousePosition(window, &x, &y);
    point->x = x;
    point->y = y;
    int width = 0;
    int height = 0;
    Win32_ClientSize(window, &width, &height);
    return (x >= 0 && y >= 0 && x < width && y < height) ? TRUE : FALSE;
}

void DragFinish(HDROP drop) {
    // An unknown or already released handle is ignored, so a later release in DispatchMessage does
    // nothing.
    Win32_ReleaseDrop(drop);
}
