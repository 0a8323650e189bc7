// Test controls of the win32 base stand-in (tests only; the engine never includes this):
// a fake clock, scripted and recorded message boxes, and thread-start failure and hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/win32/win32_base.h"

// Back to the real clock, no capture, no scripted answers, no thread controls.
void Win32Test_Reset();

// ---- Fake clock ------------------------------------------------------------------------
// While on, timeGetTime returns the fake tick, Sleep advances it and returns at once, and
// Win32_GetUnixTime returns the fixed Unix time.
void Win32Test_UseFakeClock(bool on);
void Win32Test_SetTick(uint32_t tick);
void Win32Test_AdvanceTick(uint32_t ms);         // wraps at 32 bits
void Win32Test_SetTickStepPerRead(uint32_t ms);  // each timeGetTime read advances this much
uint64_t Win32Test_SleptMs();                    // total slept on the fake clock
void Win32Test_SetUnixTime(int64_t seconds);

// ---- Message boxes ---------------------------------------------------------------------
struct Win32TestMessageBox {
    std::string caption;
    std::string text;
    UINT type;
    HWND owner;
    int answer;
};

// Capture on: boxes are recorded and never shown; each takes the next scripted answer,
// or the headless answer (written to standard error) when the script is empty.
void Win32Test_CaptureMessageBoxes(bool on);
void Win32Test_ScriptMessageBoxAnswer(int answer);
std::vector<Win32TestMessageBox> Win32Test_MessageBoxes();

// ---- Threads ---------------------------------------------------------------------------
void Win32Test_FailNextThreads(int count);  // the next count CreateThread calls return null
void Win32Test_HoldThreads(bool on);        // new threads wait before their entry runs
void Win32Test_ReleaseThreads();            // lets every held thread run; holding stays as set
int Win32Test_HeldThreadCount();            // threads waiting at the hold now
