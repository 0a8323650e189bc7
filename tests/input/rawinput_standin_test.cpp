// The raw-input stand-in: its calls, the WM_INPUT queue on the recording window backend, the
// XInput2 and evdev translators, and XInput2 end to end on an Xvfb display.
#include <SDL.h>
#include <gtest/gtest.h>
#include <linux/input.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "sys/rawinput/rawinput_internal.h"
#include "sys/rawinput/rawinput_testctl.h"
#include "sys/win32/win32_module.h"
#include "sys/win32/win32_window.h"
#include "sys/win32/win32_window_testctl.h"
#include "tests/fixtures/xvfb_server.h"
#include "tests/input/xtest_driver.h"

namespace {

// Hands every message to DefWindowProc. The tests below rely on that call releasing a dispatched
// WM_INPUT record.
LRESULT Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(window, message, wparam, lparam);
}

class RawInputStandIn : public ::testing::Test {
   protected:
    // The injected backend means records come only from the test's own RawInputTest_Inject and
    // MakeMouseRecord calls. TearDown resets again so the next test starts with no devices,
    // registration or queued records.
    void SetUp() override {
        RawInputTest_Reset();
        RawInputTest_UseBackend(RawInputTestBackend::Injected);
    }
    void TearDown() override { RawInputTest_Reset(); }

    // Registers usage page 1, usage 2, with no flags and no target window. Records reach the
    // message queue only after this has succeeded.
    static bool Register() {
        RAWINPUTDEVICE mouse = {1, 2, 0, nullptr};
        return RegisterRawInputDevices(&mouse, 1, sizeof(mouse)) == TRUE;
    }
    // A shown, focused window on the recording backend.
    static HWND FocusedWindow() {
        // The recording backend is chosen first so the class and window are made on it. The window
        // shown here is the one later tests expect WM_INPUT to be posted to.
        Win32Test_UseRecordingBackend();
        WNDCLASSEX wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "RawTest";
        RegisterClassEx(&wc);
        HWND window =
            CreateWindowEx(0, "RawTest", "raw", 0xCB0000, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        return window;
    }
    static RAWINPUT Read(HRAWINPUT h) {
        RAWINPUT input = {};
        UINT size = sizeof(input);
        EXPECT_EQ(GetRawInputData(h, RID_INPUT, &input, &size, sizeof(RAWINPUTHEADER)),
                  (UINT)(sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE)));
        return input;
    }
};

TEST_F(RawInputStandIn, CallsAnswerAsThePlatformDoes) {
    RawInputTest_SetDevices({{1, RIM_TYPEMOUSE}, {2, RIM_TYPEKEYBOARD}, {3, RIM_TYPEMOUSE}});
    UINT count = 0;
    // With a null list, the call answers 0 and reports the needed count, 3.
    EXPECT_EQ(GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)), 0u);
    EXPECT_EQ(count, 3u);
    RAWINPUTDEVICELIST list[3] = {};
    count = 2;
    // Room for 2 of 3 answers -1 with ERROR_INSUFFICIENT_BUFFER and writes the needed 3 back into
    // count.
    EXPECT_EQ(GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST)), (UINT)-1);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(count, 3u);
    // An entry size other than sizeof(RAWINPUTDEVICELIST) is refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetRawInputDeviceList(list, &count, 8), (UINT)-1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST)), 3u);
    EXPECT_NE(list[0].hDevice, nullptr);
    EXPECT_NE(list[0].hDevice, list[2].hDevice);
    EXPECT_EQ(list[1].dwType, RIM_TYPEKEYBOARD);
    // The handle for device id 1 matches what RawInputTest_DeviceHandle gives for that id.
    EXPECT_EQ(list[0].hDevice, RawInputTest_DeviceHandle(1));  // stable

    // Each entry differs from the accepted registration in one field: usage 6, flags 0x100, or a
    // target that is no window.
    RAWINPUTDEVICE bad[] = {{1, 6, 0, nullptr}, {1, 2, 0x100, nullptr}, {1, 2, 0, (HWND)list}};
    for (const RAWINPUTDEVICE& d : bad) {
        EXPECT_FALSE(RegisterRawInputDevices(&d, 1, sizeof(d)));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_TRUE(Register());
    EXPECT_TRUE(Register());  // again: harmless

    HRAWINPUT h = RawInputTest_MakeMouseRecord(1, 4, -2, RI_MOUSE_LEFT_BUTTON_DOWN);
    UINT size = 0;
    // A size query with null data answers 0 and reports header plus RAWMOUSE bytes.
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    EXPECT_EQ(size, sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE));
    RAWINPUT input = {};
    UINT small = 10;
    // A 10-byte buffer is too small (ERROR_INSUFFICIENT_BUFFER). A header size other than
    // sizeof(RAWINPUTHEADER) gives ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, &input, &small, sizeof(RAWINPUTHEADER)), (UINT)-1);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, &input, &size, 16 + 1), (UINT)-1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    input = Read(h);
    EXPECT_EQ(input.header.hDevice, list[0].hDevice);
    EXPECT_EQ(input.data.mouse.lLastX, 4);
    EXPECT_EQ(input.data.mouse.lLastY, -2);
    EXPECT_EQ(input.data.mouse.usButtonFlags, RI_MOUSE_LEFT_BUTTON_DOWN);
    // Once expired, the same handle is refused with ERROR_INVALID_HANDLE.
    RawInputTest_ExpireRecord(h);
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), (UINT)-1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    int speed = 0;
    EXPECT_TRUE(SystemParametersInfo(SPI_GETMOUSESPEED, 0, &speed, 0));
    EXPECT_EQ(speed, 10);

    // The engine finds the calls by name only, in the built-in "user32.dll".
    HMODULE user32 = LoadLibrary("User32.DLL");
    ASSERT_NE(user32, nullptr);
    EXPECT_EQ(GetProcAddress(user32, "GetRawInputData"), (void*)&GetRawInputData);
    EXPECT_EQ(GetProcAddress(user32, "MessageBoxA"), nullptr);
    EXPECT_TRUE(FreeLibrary(user32));
}

TEST_F(RawInputStandIn, RecordsBecomeWmInputForTheFocusedWindowOnly) {
    HWND window = FocusedWindow();
    MSG msg;
    RawInputTest_Inject(1, 5, -3);
    // Without a registration, an injected motion posts nothing.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // not registered: nothing
    ASSERT_TRUE(Register());
    RawInputTest_Inject(1, 5, -3);
    // A record carrying only a wheel of -120. It arrives as a second WM_INPUT after the motion,
    // not merged into it.
    RawInputTest_Inject(1, 0, 0, 0, -120);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_INPUT);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.wParam, RIM_INPUT);
    RAWINPUT first = Read((HRAWINPUT)msg.lParam);
    EXPECT_EQ(first.header.dwType, RIM_TYPEMOUSE);
    EXPECT_EQ(first.header.dwSize, sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE));
    EXPECT_EQ(first.data.mouse.lLastX, 5);
    EXPECT_EQ(first.data.mouse.lLastY, -3);
    DispatchMessage(&msg);  // DefWindowProc releases it
    // After dispatch, the handle no longer answers even a size query, so a record must be read
    // before it is dispatched.
    UINT size = 0;
    EXPECT_EQ(GetRawInputData((HRAWINPUT)msg.lParam, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)),
              (UINT)-1);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    RAWINPUT wheel = Read((HRAWINPUT)msg.lParam);
    EXPECT_EQ(wheel.data.mouse.usButtonFlags, RI_MOUSE_WHEEL);
    // The wheel delta sits in the unsigned usButtonData; the cast to int16_t reads it back as
    // -120.
    EXPECT_EQ((int16_t)wheel.data.mouse.usButtonData, -120);

    // Focus loss arrives as an SDL window event for this window's id. Once the queue is pumped,
    // new motion posts no WM_INPUT, because records go only to a focused window.
    SDL_Event lost = {};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    lost.window.windowID = Win32Test_WindowId(window);
    Win32Test_InjectEvent(lost);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    RawInputTest_Inject(1, 5, -3);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) EXPECT_NE(msg.message, WM_INPUT);
}

TEST_F(RawInputStandIn, AFloodMergesMotionAndKeepsEveryClick) {
    FocusedWindow();
    ASSERT_TRUE(Register());
    int64_t injected_x = 0;
    // 10000 motions of (3, -1), plus a down/up pair at i = 500, 1500, …, 9500: 10 pairs in all.
    for (int i = 0; i < 10000; ++i) {
        RawInputTest_Inject(1, 3, -1);
        injected_x += 3;
        if (i % 1000 == 500) {
            RawInputTest_Inject(1, 0, 0, RI_MOUSE_LEFT_BUTTON_DOWN);
            RawInputTest_Inject(1, 0, 0, RI_MOUSE_LEFT_BUTTON_UP);
        }
    }
    MSG msg;
    // A single peek pumps every injected record into the queue. The pending count may not exceed
    // 4096 + 20, far below the 10020 injected, so motion records have been merged.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));  // one pump takes them all
    EXPECT_LE(RawInputTest_PendingRecords(), 4096u + 20u);
    int64_t total_x = 0, total_y = 0;
    int downs = 0, ups = 0;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_INPUT) continue;
        RAWINPUT input = Read((HRAWINPUT)msg.lParam);
        total_x += input.data.mouse.lLastX;
        total_y += input.data.mouse.lLastY;
        downs += (input.data.mouse.usButtonFlags & RI_MOUSE_LEFT_BUTTON_DOWN) != 0;
        ups += (input.data.mouse.usButtonFlags & RI_MOUSE_LEFT_BUTTON_UP) != 0;
        // Releasing each record as it is read is what brings the pending count back to 0.
        DefWindowProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
    // Merging keeps the sums, x 30000 and y -10000, and every one of the 10 downs and 10 ups
    // survives.
    EXPECT_EQ(total_x, injected_x);
    EXPECT_EQ(total_y, -10000);
    EXPECT_EQ(downs, 10);
    EXPECT_EQ(ups, 10);
    EXPECT_EQ(RawInputTest_PendingRecords(), 0u);
}

TEST(RawInputTranslators, XInput2) {
    RawInputXI2Translator t;
    RawInputReport r;
    // When the first two arguments agree (7, 7), the motion is reported for device 7 with dx 5 and
    // dy -3. The (2, 7) copy is not reported.
    ASSERT_TRUE(t.Motion(7, 7, true, 5.0, true, -3.0, &r));
    EXPECT_EQ(r.device_key, 7u);
    EXPECT_EQ(r.dx, 5);
    EXPECT_EQ(r.dy, -3);
    EXPECT_FALSE(t.Motion(2, 7, true, 5.0, true, -3.0, &r));  // the master's copy
    int xs[3];
    for (int& x : xs) {
        // Three motions of 0.4 report 0, 0, 1. The fraction is kept between calls, so the sum
        // reaches 1.2 only on the third.
        ASSERT_TRUE(t.Motion(8, 8, true, 0.4, false, 0.0, &r));
        x = r.dx;
    }
    EXPECT_EQ(xs[0], 0);
    EXPECT_EQ(xs[1], 0);
    EXPECT_EQ(xs[2], 1);

    const struct {
        int button;
        bool press;
        bool reported;
        USHORT flags;
        int16_t wheel;
    } buttons[] = {
        {1, true, true, RI_MOUSE_LEFT_BUTTON_DOWN, 0},
        {1, false, true, RI_MOUSE_LEFT_BUTTON_UP, 0},
        {3, true, true, RI_MOUSE_RIGHT_BUTTON_DOWN, 0},
        {2, false, true, RI_MOUSE_MIDDLE_BUTTON_UP, 0},
        {8, true, true, RI_MOUSE_BUTTON_4_DOWN, 0},
        {9, false, true, RI_MOUSE_BUTTON_5_UP, 0},
        {4, true, true, 0, 120},
        {5, true, true, 0, -120},
        {4, false, false, 0, 0},
        {6, true, false, 0, 0},
        {7, true, false, 0, 0},
    };
    // Buttons 1, 2 and 3 map to left, middle and right, and 8 and 9 map to buttons 4 and 5.
    // Presses of 4 and 5 become a wheel of +120 and -120 with no flags, while a release of 4 and
    // any event of 6 or 7 is not reported.
    for (const auto& b : buttons) {
        r = {};
        EXPECT_EQ(t.Button(7, 7, b.button, b.press, &r), b.reported) << b.button;
        if (!b.reported) continue;
        EXPECT_EQ(r.button_flags, b.flags) << b.button;
        EXPECT_EQ(r.wheel, b.wheel) << b.button;
    }

    std::vector<RawInputXI2Device> devices = {
        {12, false, true, false, false},  // keyboard
        {9, true, false, false, false},   // tablet: absolute
        {11, true, false, true, false},   // mouse
        {4, true, false, true, true},     // XTEST pointer
        {8, true, false, true, false},    // mouse
    };
    std::vector<RawInputDevice> out;
    // With false, the XTEST pointer (id 4) is left out, so 4 of 5 devices remain. The mice come
    // first in key order 8 then 11, then the keyboard, then the absolute tablet as RIM_TYPEHID.
    // With true, the XTEST pointer is kept and listed first.
    RawInput_ClassifyXI2(devices, false, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].key, 8u);
    EXPECT_EQ(out[1].key, 11u);
    EXPECT_EQ(out[0].type, RIM_TYPEMOUSE);
    EXPECT_EQ(out[2].type, RIM_TYPEKEYBOARD);
    EXPECT_EQ(out[3].key, 9u);
    EXPECT_EQ(out[3].type, RIM_TYPEHID);
    RawInput_ClassifyXI2(devices, true, out);
    EXPECT_EQ(out[0].key, 4u);
    EXPECT_EQ(out[0].type, RIM_TYPEMOUSE);
}

TEST(RawInputTranslators, Evdev) {
    // Device key 42 is stamped on each report. REL and KEY events only accumulate; a report comes
    // out at SYN_REPORT.
    RawInputEvdevTranslator t(42);
    RawInputReport r = {};
    EXPECT_FALSE(t.Event(EV_REL, REL_X, 3, &r));
    EXPECT_FALSE(t.Event(EV_REL, REL_Y, -2, &r));
    EXPECT_FALSE(t.Event(EV_KEY, BTN_LEFT, 1, &r));
    ASSERT_TRUE(t.Event(EV_SYN, SYN_REPORT, 0, &r));
    EXPECT_EQ(r.device_key, 42u);
    EXPECT_EQ(r.dx, 3);
    EXPECT_EQ(r.dy, -2);
    EXPECT_EQ(r.button_flags, RI_MOUSE_LEFT_BUTTON_DOWN);

    // One wheel step of -1 becomes -120. The dx of 3 from the earlier report is not carried over.
    t.Event(EV_REL, REL_WHEEL, -1, &r);
    ASSERT_TRUE(t.Event(EV_SYN, SYN_REPORT, 0, &r));
    EXPECT_EQ(r.wheel, -120);
    EXPECT_EQ(r.dx, 0);
    // BTN_SIDE becomes button 4 down. A SYN_REPORT with nothing gathered since the last one gives
    // no report.
    t.Event(EV_KEY, BTN_SIDE, 1, &r);
    ASSERT_TRUE(t.Event(EV_SYN, SYN_REPORT, 0, &r));
    EXPECT_EQ(r.button_flags, RI_MOUSE_BUTTON_4_DOWN);
    EXPECT_FALSE(t.Event(EV_SYN, SYN_REPORT, 0, &r));  // an empty report is none

    EXPECT_TRUE(RawInput_EvdevIsMouse(true, true, true));
    EXPECT_FALSE(RawInput_EvdevIsMouse(false, false, true));  // a touchpad reports ABS only
}

TEST(RawInputXvfb, XTestMotionAndClickArriveAsRecords) {
    // Skips instead of failing where no Xvfb binary exists.
    if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("640x480x24");
    ASSERT_FALSE(server.Display().empty());
    RawInputTest_Reset();
    // The XInput2 backend on the Xvfb display, with XTEST pointers included, because the synthetic
    // events come from one of them.
    RawInputTest_UseBackend(RawInputTestBackend::XInput2, server.Display().c_str());
    RawInputTest_IncludeXTest(true);
    std::vector<HANDLE> xtest = RawInputTest_XTestPointers();
    ASSERT_FALSE(xtest.empty());
    RAWINPUTDEVICE mouse = {1, 2, 0, nullptr};
    ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof(mouse)));

    Win32Test_UseRecordingBackend();
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "RawXvfb";
    RegisterClassEx(&wc);
    HWND window =
        CreateWindowEx(0, "RawXvfb", "raw", 0xCB0000, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);

    // Sends one motion of (5, -3) and one click, which should arrive as three records: motion,
    // down, up.
    ASSERT_TRUE(XTestMoveAndClick(server.Display().c_str(), 5, -3));

    std::vector<RAWINPUT> records;
    // X events arrive asynchronously, so the queue is polled every 5 ms until three records or 5 s
    // have passed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (records.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_INPUT) continue;
            RAWINPUT input = {};
            UINT size = sizeof(input);
            GetRawInputData((HRAWINPUT)msg.lParam, RID_INPUT, &input, &size, sizeof(RAWINPUTHEADER));
            records.push_back(input);
            DefWindowProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(records.size(), 3u);
    for (const RAWINPUT& r : records) EXPECT_EQ(r.header.hDevice, xtest[0]);
    EXPECT_EQ(records[0].data.mouse.lLastX, 5);
    EXPECT_EQ(records[0].data.mouse.lLastY, -3);
    EXPECT_EQ(records[1].data.mouse.usButtonFlags, RI_MOUSE_LEFT_BUTTON_DOWN);
    EXPECT_EQ(records[2].data.mouse.usButtonFlags, RI_MOUSE_LEFT_BUTTON_UP);
    RawInputTest_Reset();
}

}  // namespace
