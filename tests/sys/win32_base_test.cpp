// The win32 base stand-in: sections, threads, the tick, the wall clock and message boxes.
#include "sys/win32/win32_base.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "sys/win32/win32_testctl.h"

namespace {

// Win32Test_Reset runs both before and after each test, so a test that stops partway through still
// hands the next one the state that reset gives.
class Win32Base : public ::testing::Test {
   protected:
    void SetUp() override { Win32Test_Reset(); }
    void TearDown() override { Win32Test_Reset(); }
};
// Same setup and teardown as Win32Base; only the suite name differs, and it marks the tests that
// start threads.
class Win32BaseMT : public Win32Base {};

// Spins, yielding, until the predicate holds. There is no timeout, so a condition that never comes
// true hangs the test instead of failing it.
void WaitUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::this_thread::yield();
    }
}

// Tick arithmetic is 32-bit. 0xFFFFFFF0 + 0x20 = 0x1_0000_0010, which wraps to 0x10. Sleep(0) and
// Sleep(-5) move neither the tick nor the slept total, so SleptMs stays at 0x20.
TEST_F(Win32Base, FakeTickWrapsAndSleepAdvancesIt) {
    Win32Test_UseFakeClock(true);
    Win32Test_SetTick(0xFFFFFFF0u);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    Sleep(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
    Sleep(0);  // yields only
    Sleep(-5);
    EXPECT_EQ(timeGetTime(), 0x10u);
    EXPECT_EQ(Win32Test_SleptMs(), 0x20u);

    // With a step of 3 per read, a read returns the current tick and only then advances it. The
    // two reads therefore give 0x10 and then 0x13.
    Win32Test_SetTickStepPerRead(3);
    EXPECT_EQ(timeGetTime(), 0x10u);
    EXPECT_EQ(timeGetTime(), 0x13u);
    // The Unix time set here comes back unchanged, and timeBeginPeriod reports success as 0.
    Win32Test_SetUnixTime(1330956429);
    EXPECT_EQ(Win32_GetUnixTime(), 1330956429);
    EXPECT_EQ(timeBeginPeriod(1), 0u);
}

// The difference is taken as a signed 32-bit value so that a wrap between the reads still gives a
// small positive gap. For example, a = 0xFFFFFFFF and b = 0x2 give 3.
TEST_F(Win32Base, RealClocksAreSane) {
    DWORD a = timeGetTime();
    DWORD b = timeGetTime();
    EXPECT_LT(static_cast<int32_t>(b - a), 1000);  // monotonic, compared across the wrap
    EXPECT_GT(Win32_GetUnixTime(), 1330956429);
}

// Setting TZ and then calling tzset makes the conversion use UTC. tm_year counts from 1900 and
// tm_mon from 0, which is why the checks add 1900 and 1.
TEST_F(Win32Base, LocalTimeUsesTheTimeZone) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct tm t {};
    ASSERT_TRUE(Win32_LocalTime(1330956429, &t));
    EXPECT_EQ(t.tm_year + 1900, 2012);
    EXPECT_EQ(t.tm_mon + 1, 3);
    EXPECT_EQ(t.tm_mday, 5);
    EXPECT_EQ(t.tm_hour, 14);
    EXPECT_EQ(t.tm_min, 7);
    EXPECT_EQ(t.tm_sec, 9);
}

// The section is entered twice by this thread, so one Leave still leaves it held. The 5 ms sleep
// gives the other thread time to try and block. Only the second Leave lets it in, and join makes
// the flag's final value visible.
TEST_F(Win32BaseMT, CriticalSectionReentersAndBlocksOthers) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EnterCriticalSection(&cs);
        entered = true;
        LeaveCriticalSection(&cs);
    });
    LeaveCriticalSection(&cs);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(entered.load());  // still held once
    LeaveCriticalSection(&cs);
    other.join();
    EXPECT_TRUE(entered.load());
    DeleteCriticalSection(&cs);
}

// These are atomic because the started thread writes them while the test thread reads them.
std::atomic<int> thread_runs{0};
std::atomic<DWORD> thread_id{0};
// Records which thread ran the entry and adds the int behind the parameter. The caller can then
// tell both where the entry ran and how many times it ran.
DWORD CountingEntry(void* parameter) {
    thread_id = GetCurrentThreadId();
    thread_runs += *static_cast<int*>(parameter);
    return 0;
}

// Win32Test_FailNextThreads(2) makes exactly the next two CreateThread calls return null without
// running the entry. With threads held, creation succeeds but the entry waits, so HeldThreadCount
// reaches 1 while thread_runs stays at 1. Releasing them brings the count to 2.
TEST_F(Win32BaseMT, ThreadsStartFailAndHold) {
    thread_runs = 0;
    int one = 1;
    HANDLE a = CreateThread(CountingEntry, &one);
    ASSERT_NE(a, nullptr);
    WaitUntil([] { return thread_runs.load() == 1; });
    EXPECT_NE(thread_id.load(), GetCurrentThreadId());
    // The thread id has to equal the kernel's tid for the calling thread, not a library-level
    // handle.
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(syscall(SYS_gettid)));

    Win32Test_FailNextThreads(2);
    EXPECT_EQ(CreateThread(CountingEntry, &one), nullptr);
    EXPECT_EQ(CreateThread(CountingEntry, &one), nullptr);

    Win32Test_HoldThreads(true);
    HANDLE b = CreateThread(CountingEntry, &one);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    WaitUntil([] { return Win32Test_HeldThreadCount() == 1; });
    EXPECT_EQ(thread_runs.load(), 1);
    Win32Test_ReleaseThreads();
    WaitUntil([] { return thread_runs.load() == 2; });
    EXPECT_EQ(Win32Test_HeldThreadCount(), 0);
}

// Threads a library starts inside a scope, named by it or not, are service threads; a thread
// another thread of the program starts meanwhile is not, nor is one started after the scope.
TEST_F(Win32BaseMT, LibraryThreadsAreToldFromTheProgramsByTheirNames) {
    // Threads already running are marked first, so the count starts at 0 and later checks see only
    // threads this test starts.
    Win32_MarkRunningThreadsAsService();
    ASSERT_EQ(Win32_CountOtherThreads(), 0);
    std::atomic<bool> stop{false};
    auto park = [&stop] {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Stage handshake: the program thread waits for 1, which is set inside the scope, then starts
    // child and sets 2. The scope is not left until 2, so child is started while the scope is
    // open, but by a thread that is not the scope's.
    std::atomic<int> stage{0};
    std::thread child;
    std::thread program([&] {
        WaitUntil([&] { return stage.load() == 1; });
        child = std::thread(park);
        stage = 2;
        park();
    });
    std::thread unnamed, named;
    {
        // unnamed and named are started by this thread while the scope exists, so both are left
        // out of the expected count of 3.
        Win32_LibraryThreadScope scope;
        unnamed = std::thread(park);
        named = std::thread([&] {
            pthread_setname_np(pthread_self(), "lib-worker");
            park();
        });
        stage = 1;
        WaitUntil([&] { return stage.load() == 2; });
    }
    std::thread later(park);
    EXPECT_EQ(Win32_CountOtherThreads(), 3);  // program, child, later
    stop = true;
    // child is assigned on the program thread, so it is joined only after program has been joined.
    for (std::thread* t : {&program, &unnamed, &named, &later}) t->join();
    child.join();
    EXPECT_EQ(Win32_CountOtherThreads(), 0);
}

// The first captured box takes the scripted IDNO. Each later one takes the first button of its
// type (OK, OK, then Yes) and still prints its caption, text and buttons to standard error. The
// UTF-8 text passes through byte for byte.
TEST_F(Win32Base, CapturedBoxesTakeScriptThenHeadlessAnswer) {
    Win32Test_CaptureMessageBoxes(true);
    Win32Test_ScriptMessageBoxAnswer(IDNO);
    HWND owner = GetDesktopWindow();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(MessageBox(owner, "text", "cap", MB_YESNOCANCEL | MB_ICONEXCLAMATION), IDNO);

    struct Case {
        UINT type;
        int answer;
        const char* buttons;
    };
    const Case cases[] = {
        {MB_OK, IDOK, "buttons: OK; answer: OK"},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, IDOK, "buttons: OK, Cancel; answer: OK"},
        {MB_YESNOCANCEL, IDYES, "buttons: Yes, No, Cancel; answer: Yes"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBox(nullptr, "h\xC3\xA9llo", "Caption", c.type), c.answer);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Caption: h\xC3\xA9llo"), std::string::npos) << err;
        EXPECT_NE(err.find(c.buttons), std::string::npos) << err;
    }
    // Four records, in call order: the scripted box, then the three cases. boxes[3] is therefore
    // the Yes/No/Cancel case, answered Yes.
    std::vector<Win32TestMessageBox> boxes = Win32Test_MessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].caption, "cap");
    EXPECT_EQ(boxes[0].text, "text");
    EXPECT_EQ(boxes[0].type, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].answer, IDNO);
    EXPECT_EQ(boxes[3].answer, IDYES);
}

// Without capture, the box prints to standard error, returns IDOK even for OK/Cancel, and adds no
// record.
TEST_F(Win32Base, HeadlessBoxWritesToStandardErrorAndNeverCancels) {
    // The test environment selects the offscreen driver, so this is the real headless path.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(GetDesktopWindow(), "body", "Title", MB_OKCANCEL), IDOK);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Title: body"), std::string::npos) << err;
    EXPECT_TRUE(Win32Test_MessageBoxes().empty());
}

}  // namespace
