// Shared fixture of the window stand-in tests: the recording backend, a 1920x1080 screen, one
// registered class whose procedure records every message it gets.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "sys/win32/win32_window.h"
#include "sys/win32/win32_window_testctl.h"

struct ProcCall {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

inline std::vector<ProcCall>& ProcCalls() {
    static std::vector<ProcCall> calls;
    return calls;
}

inline LRESULT RecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    ProcCalls().push_back({window, message, wparam, lparam});
    return DefWindowProc(window, message, wparam, lparam);
}

class Win32WindowTest : public ::testing::Test {
   protected:
    void SetUp() override {
        Win32Test_UseRecordingBackend();
        Win32Test_SetScreenSize(1920, 1080);
        ProcCalls().clear();
        WNDCLASSEX wc = {};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = RecordingProc;
        wc.hbrBackground = (HBRUSH)(uintptr_t)6;
        wc.lpszClassName = "ZanthWindowClass";
        RegisterClassEx(&wc);
    }

    HWND Create(DWORD style = 0xCB0000, int width = 816, int height = 639, const char* title = "Test") {
        return CreateWindowEx(0x40100, "ZanthWindowClass", title, style, CW_USEDEFAULT, CW_USEDEFAULT, width,
                              height, nullptr, nullptr, nullptr, nullptr);
    }

    // Every message waiting in the queue, taken without dispatching.
    static std::vector<MSG> Drain() {
        std::vector<MSG> out;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) out.push_back(msg);
        return out;
    }
};
