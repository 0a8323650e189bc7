// Built-in modules and thread handles of the win32 stand-in: DSOUND.DLL resolves without a
// file, ahead of a redirected library path, with its test failures; WaitForSingleObject sees
// a thread's end.
#include "sys/win32/win32_module.h"

#include <gtest/gtest.h>

#include <atomic>

#include "sys/dsound/dsound.h"
#include "sys/win32/win32_base.h"
#include "sys/win32/win32_module_testctl.h"

namespace {

// The library path points at a missing file, so only the built-in match can succeed. That match
// ignores letter case and requires the ".dll" suffix, and DirectSoundCreate resolves to the linked
// function itself.
TEST(Win32Module, BuiltinDsoundResolvesOnlyItsExports) {
    Win32Test_SetLibraryPath("/nonexistent/prog.so");
    for (const char* name : {"DSOUND.DLL", "dsound.dll", "DSound.Dll"}) {
        HMODULE module = LoadLibrary(name);
        ASSERT_NE(module, nullptr) << name;
        EXPECT_EQ(GetProcAddress(module, "DirectSoundCreate"), reinterpret_cast<void*>(&DirectSoundCreate));
        EXPECT_EQ(GetProcAddress(module, "DirectSoundCreate8"), nullptr);
        EXPECT_EQ(FreeLibrary(module), TRUE);
    }
    EXPECT_EQ(LoadLibrary("DSOUND"), nullptr);  // the redirected path does not exist
    Win32Test_SetLibraryPath(nullptr);
}

// The failed load name is given in lower case yet blocks an upper-case load, so the match ignores
// case. Passing nullptr lifts each failure again.
TEST(Win32Module, TestControlsFailLoadAndLookup) {
    Win32Test_FailModuleLoad("dsound.dll");
    EXPECT_EQ(LoadLibrary("DSOUND.DLL"), nullptr);
    Win32Test_FailModuleLoad(nullptr);
    HMODULE module = LoadLibrary("DSOUND.DLL");
    ASSERT_NE(module, nullptr);
    Win32Test_FailModuleExport("DSOUND.DLL", "DirectSoundCreate");
    EXPECT_EQ(GetProcAddress(module, "DirectSoundCreate"), nullptr);
    Win32Test_FailModuleExport(nullptr, nullptr);
    EXPECT_NE(GetProcAddress(module, "DirectSoundCreate"), nullptr);
}

std::atomic<bool> release_worker{false};
// Spins in 1 ms sleeps until released, so the 20 ms wait below has to time out.
DWORD WaitingWorker(void*) {
    while (!release_worker) Sleep(1);
    return 0;
}

// Once the entry returns, every wait succeeds, even with a zero timeout. After CloseHandle the
// handle is unknown: a wait gives WAIT_FAILED and a second close gives FALSE.
TEST(Win32Thread, WaitSeesTheEntryReturnAndCloseForgetsTheHandle) {
    HANDLE thread = CreateThread(WaitingWorker, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    release_worker = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(CloseHandle(thread), FALSE);
}

}  // namespace
