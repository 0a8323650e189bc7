// Test controls of the win32 base stand-in; the state lives in win32_base.cpp
// (win32_hooks.h).
#include "sys/win32/win32_testctl.h"

#include <mutex>

#include "sys/win32/win32_hooks.h"

using namespace win32_base_hooks;

// ---- Test controls ---------------------------------------------------------------------
void Win32Test_Reset() {
    // The clock values go back to 0, so a later UseFakeClock(true) starts at tick 0 with no step
    // per read.
    Win32Test_UseFakeClock(false);
    fake_tick = 0;
    fake_tick_step = 0;
    fake_slept = 0;
    fake_unix_time = 0;
    {
        // The three box fields change together under box_mutex, the lock the message-box controls
        // below also take.
        std::lock_guard<std::mutex> lock(box_mutex);
        box_capture = false;
        box_script.clear();
        box_records.clear();
    }
    // A count of 0 cancels any failures still pending. Holding is switched off before the release,
    // so the threads woken by it find holding no longer set.
    Win32Test_FailNextThreads(0);
    Win32Test_HoldThreads(false);
    Win32Test_ReleaseThreads();
}

void Win32Test_UseFakeClock(bool on) {
    fake_clock = on;
}

void Win32Test_SetTick(uint32_t tick) {
    fake_tick = tick;
}

void Win32Test_AdvanceTick(uint32_t ms) {
    // fetch_add wraps modulo 2^32: a tick of 4294967290 advanced by 10 reads 4.
    fake_tick.fetch_add(ms);
}

void Win32Test_SetTickStepPerRead(uint32_t ms) {
    fake_tick_step = ms;
}

uint64_t Win32Test_SleptMs() {
    return fake_slept.load();
}

void Win32Test_SetUnixTime(int64_t seconds) {
    fake_unix_time = seconds;
}

void Win32Test_CaptureMessageBoxes(bool on) {
    std::lock_guard<std::mutex> lock(box_mutex);
    box_capture = on;
}

void Win32Test_ScriptMessageBoxAnswer(int answer) {
    std::lock_guard<std::mutex> lock(box_mutex);
    box_script.push_back(answer);
}

std::vector<Win32TestMessageBox> Win32Test_MessageBoxes() {
    std::lock_guard<std::mutex> lock(box_mutex);
    return box_records;
}

void Win32Test_FailNextThreads(int count) {
    std::lock_guard<std::mutex> lock(thread_ctl_mutex);
    thread_fail_count = count;
}

void Win32Test_HoldThreads(bool on) {
    std::lock_guard<std::mutex> lock(thread_ctl_mutex);
    thread_hold = on;
}

// The generation changes under thread_ctl_mutex and the notify follows after the lock is dropped,
// so every thread waiting on thread_ctl_cv wakes to a new value.
void Win32Test_ReleaseThreads() {
    {
        std::lock_guard<std::mutex> lock(thread_ctl_mutex);
        ++thread_release_generation;
    }
    thread_ctl_cv.notify_all();
}

// Read under the same lock the thread controls take.
int Win32Test_HeldThreadCount() {
    std::lock_guard<std::mutex> lock(thread_ctl_mutex);
    return thread_held;
}
