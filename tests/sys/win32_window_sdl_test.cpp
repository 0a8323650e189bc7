// The SDL backend on the offscreen driver: a real SDL window behind the HWND, sized to the
// client area, and desktop metrics from the driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "sys/win32/win32_sdl.h"
#include "sys/win32/win32_window.h"

namespace {

// Passes every message to DefWindowProc; these tests check the SDL window behind the handle, not
// the messages.
LRESULT Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(window, message, wparam, lparam);
}

// Returns false when the name is already taken, since a second RegisterClassEx for the same name
// is refused and all three tests share one process.
bool RegisterTestClass() {
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "ZanthWindowClass";
    return RegisterClassEx(&wc) != 0;
}

}  // namespace

TEST(WindowSDL, OffscreenWindowHasClientSize) {
    // Set before the first call that needs video, because SDL chooses its driver from this
    // variable when video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);

    ASSERT_TRUE(RegisterTestClass());
    // The outer 336 x 279 less the frame and caption gives the 320 x 240 client the SDL window
    // must have: 336 - 2 x 8 = 320 and 279 - (8 + 23 + 8) = 240.
    HWND window = CreateWindowEx(0x40100, "ZanthWindowClass", "SDL test", 0xCA0000, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 336, 279, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SDL_Window* native = Win32_GetSDLWindow(window);
    ASSERT_NE(native, nullptr);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(native, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_STREQ(SDL_GetWindowTitle(native), "SDL test");
    EXPECT_EQ(SDL_GetWindowFlags(native) & SDL_WINDOW_RESIZABLE, 0u);

    // Showing the window and pumping the queue runs the dispatch and cursor paths against a live
    // SDL window; only the destruction below is checked.
    ShowWindow(window, SW_SHOWNORMAL);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    SetCursor(nullptr);
    EXPECT_TRUE(DestroyWindow(window));
    // Once destroyed, the handle no longer maps to any native window.
    EXPECT_EQ(Win32_GetSDLWindow(window), nullptr);
}

TEST(WindowSDL, WithoutDisplayStartsOffscreen) {
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
}

TEST(WindowSDL, AskedDriverIsHonouredAndItsFailureFailsCleanly) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 0);
    // The result is ignored because the class may already be registered by an earlier test in this
    // process.
    RegisterTestClass();
    // With the asked driver unavailable, creation answers null instead of falling back to another
    // driver.
    EXPECT_EQ(CreateWindowEx(0x40100, "ZanthWindowClass", "T", 0xCB0000, CW_USEDEFAULT, CW_USEDEFAULT, 816,
                             639, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}
