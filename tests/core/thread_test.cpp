// Time, named locks, engine threads and the lock teardown.
#include "log_fixture.h"

namespace {

using namespace logtest;

// Empty subclasses of the shared Runtime fixture, so each suite name gets the same setup and
// teardown.
class Time : public Runtime {};
class Locks : public Runtime {};
class LocksMT : public Runtime {};
class ThreadsMT : public Runtime {};

// Engine time counts from the tick when the main thread is recorded. Unsigned subtraction keeps it
// right across the wrap: 0xFFFFFF00 plus 0x200 passes 2^32, yet the difference is 0x200.
// ZN_Sleep(30) moves the tick too: 0x200 + 30 = 0x21E.
TEST_F(Time, EngineTimeWrapsWithTheTickAndSleepAdvancesIt) {
    Win32Test_SetTick(0xFFFFFF00u);
    ZNI_RecordMainThread();
    EXPECT_EQ(ZN_GetTime(), 0);
    Win32Test_AdvanceTick(0x200);
    EXPECT_EQ(ZN_GetTime(), 0x200);
    ZN_Sleep(30);
    EXPECT_EQ(ZN_GetTime(), 0x21E);
    EXPECT_EQ(Win32Test_SleptMs(), 30u);
    EXPECT_TRUE(ZN_IsMainThread());
}

TEST_F(Time, DateAndUnixTime) {
    EXPECT_EQ(ZN_GetUnixTime(), kUnixTime);
    int out[6] = {};
    // The fields come out as year, month, day, hour, minute and second, and the array passed in is
    // returned.
    EXPECT_EQ(ZN_GetDateTime(out), out);
    const int expected[6] = {2012, 3, 5, 14, 7, 9};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
    }
}

// A named lock is created and logged once, and asking for the name again returns the same one.
// Each unnamed lock is new, named "" and logged. The registry holds all three, null handles are
// ignored, and a deleted name can be used again.
TEST_F(Locks, NamedLocksAreSharedUnnamedOnesAreNot) {
    OpenLog(false);
    znMutex* a = ZN_CreateMutex("A");
    EXPECT_EQ(ZN_CreateMutex("A"), a);
    EXPECT_EQ(CountLines("Created Mutex 'A'.."), 1);

    znMutex* n1 = ZN_CreateMutex(nullptr);
    znMutex* n2 = ZN_CreateMutex(nullptr);
    EXPECT_NE(n1, n2);
    EXPECT_STREQ(n1->name, "");
    EXPECT_EQ(CountLines("Created Mutex ''.."), 2);
    EXPECT_EQ(zn_core.mutex_registry.count, 3);

    ZN_LockMutex(nullptr);
    ZN_UnlockMutex(nullptr);
    ZN_DeleteMutex(nullptr);
    ZN_DeleteMutex(a);
    EXPECT_EQ(zn_core.mutex_registry.count, 2);
    EXPECT_NE(ZN_CreateMutex("A"), nullptr);  // a fresh lock under the freed name
}

// The owning thread may lock twice; locked reads 1, not a count. The 5 ms pause gives the other
// thread time to get in if one unlock had freed the lock, so stage 1 proves it is still held.
TEST_F(LocksMT, ReentryWorksAndAnotherThreadWaitsForBothUnlocks) {
    znMutex* m = ZN_CreateMutex("R");
    ZN_LockMutex(m);
    ZN_LockMutex(m);
    EXPECT_EQ(m->locked, 1);
    std::atomic<int> stage{0};
    std::thread other([&] {
        stage = 1;
        ZN_LockMutex(m);
        stage = 2;
        ZN_UnlockMutex(m);
    });
    WaitUntil([&] { return stage.load() == 1; });
    ZN_UnlockMutex(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(stage.load(), 1);  // still held once
    ZN_UnlockMutex(m);
    other.join();
    EXPECT_EQ(stage.load(), 2);
}

// Atomic because engine threads raise it while the test reads it.
std::atomic<int> ran{0};
void CountRun(void*) {
    ++ran;
}

// A nonzero flags value shows a warning box, returns null and neither counts nor runs a thread.
TEST_F(Locks, NonZeroFlagsPopUpAndStartNothing) {
    BindDeveloperProgram();
    ran = 0;
    EXPECT_EQ(ZN_CreateThread("X", CountRun, nullptr, 1), nullptr);
    EXPECT_EQ(ZNI_GetLiveThreadCount(), 0);
    std::vector<Win32TestMessageBox> boxes = Win32Test_MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ZN_CreateThread flags parm must be set to zero - reserved for future use.");
    EXPECT_EQ(boxes[0].caption, "ZANTH Warning");
    EXPECT_EQ(ran.load(), 0);
}

void SayHi(void*) {
    ZN_Log("hi");
}

// The main thread's record is made before counting, so only the Loader's record could change the
// count. Its log line carries its name, and the record is gone once it ends.
TEST_F(ThreadsMT, NamedThreadLogsUnderItsNameAndLeavesNoRecord) {
    OpenLog();
    ZNI_GetThreadRecord();  // the main thread's own record stays
    int records = zn_thread_records.count;
    ASSERT_NE(ZN_CreateThread("Loader", SayHi, nullptr, 0), nullptr);
    WaitUntil([] { return ZNI_GetLiveThreadCount() == 0; });
    EXPECT_NE(LogFile().find("0002: [14:07.09] [Loader]> hi\n"), std::string::npos) << LogFile();
    EXPECT_EQ(zn_thread_records.count, records);
    ASSERT_GE(zn_console.lines.count, 2);
    EXPECT_STREQ(zn_console.lines.data[1].thread, "Loader");
    EXPECT_STREQ(zn_console.lines.data[0].thread, "MAIN");
}

// With threads held before their function runs, the live count is already 1, so it is raised at
// creation. When a start fails, the count drops back to 0 and one level-2 line is logged.
TEST_F(ThreadsMT, CountIsRaisedBeforeTheThreadExistsAndUndoneOnFailure) {
    OpenLog(false);
    ran = 0;
    Win32Test_HoldThreads(true);
    ASSERT_NE(ZN_CreateThread("Held", CountRun, nullptr, 0), nullptr);
    EXPECT_EQ(ZNI_GetLiveThreadCount(), 1);
    Win32Test_ReleaseThreads();
    WaitUntil([] { return ZNI_GetLiveThreadCount() == 0; });
    EXPECT_EQ(ran.load(), 1);

    Win32Test_FailNextThreads(1);
    EXPECT_EQ(ZN_CreateThread("Doomed", CountRun, nullptr, 0), nullptr);
    EXPECT_EQ(ZNI_GetLiveThreadCount(), 0);
    EXPECT_EQ(CountLines("Unable to start thread 'Doomed'."), 1);
    EXPECT_EQ(zn_console.lines.data[zn_console.lines.count - 1].level, 2);
}

// ZNI_DeleteLocks succeeds with no engine thread alive: it nulls every core lock and empties the
// registry. Logging and new locks work afterwards.
TEST_F(Locks, AfterTeardownLoggingAndLockingStillWork) {
    OpenLog();
    znMutex* named = ZN_CreateMutex("N");
    ASSERT_TRUE(ZNI_DeleteLocks());
    for (znMutex* slot : zn_core.core_locks) {
        EXPECT_EQ(slot, nullptr);
    }
    EXPECT_EQ(zn_core.mutex_registry.count, 0);
    (void)named;  // freed with the registry
    EXPECT_GT(ZN_Log("after %d", 1), 0);
    znMutex* late = ZN_CreateMutex("late");
    ZN_LockMutex(late);
    ZN_UnlockMutex(late);
    EXPECT_NE(LogFile().find("after 1"), std::string::npos);
}

// Handshake between the test and SurvivorMain: stage 1 means the lock is held, 2 lets the thread
// go on, 3 means it has finished.
struct Survivor {
    znMutex* held;
    std::atomic<int> stage{0};
};

// Holds the lock across the refused teardown, then logs, creates a new lock and locks held again
// on the same thread, to show the engine still works.
void SurvivorMain(void* parameter) {
    Survivor* s = static_cast<Survivor*>(parameter);
    ZN_LockMutex(s->held);
    s->stage = 1;
    while (s->stage.load() != 2) {
        std::this_thread::yield();
    }
    ZN_Log("still here");
    znMutex* fresh = ZN_CreateMutex("fresh");
    ZN_LockMutex(fresh);
    ZN_LockMutex(s->held);
    ZN_UnlockMutex(s->held);
    ZN_UnlockMutex(fresh);
    ZN_UnlockMutex(s->held);
    s->stage = 3;
}

// While the thread lives, ZNI_DeleteLocks refuses and deletes nothing. Once the thread has ended,
// the registry holds held and fresh, and the teardown then succeeds.
TEST_F(ThreadsMT, TeardownDeletesNothingWhileAThreadLives) {
    OpenLog();
    Survivor s;
    s.held = ZN_CreateMutex("held");
    ASSERT_NE(ZN_CreateThread("Survivor", SurvivorMain, &s, 0), nullptr);
    WaitUntil([&] { return s.stage.load() == 1; });
    EXPECT_FALSE(ZNI_DeleteLocks());
    for (znMutex* slot : zn_core.core_locks) {
        EXPECT_NE(slot, nullptr);
    }
    EXPECT_EQ(zn_core.mutex_registry.count, 1);
    s.stage = 2;
    WaitUntil([&] { return s.stage.load() == 3 && ZNI_GetLiveThreadCount() == 0; });
    EXPECT_NE(LogFile().find("[Survivor]> still here"), std::string::npos);
    EXPECT_EQ(zn_core.mutex_registry.count, 2);
    EXPECT_TRUE(ZNI_DeleteLocks());
}

// The exit counts every thread that may still call the engine: a thread the program started
// itself as much as an engine thread (even one not running yet), but not the host's service
// threads nor those that ran before the engine started.
TEST_F(ThreadsMT, ThreadsLeftAreEveryThreadButServiceOnes) {
    std::atomic<bool> stop{false};
    // Started before ZNI_RecordMainThread, so it is not counted.
    std::thread early([&] {
        while (!stop) std::this_thread::yield();
    });
    ZNI_RecordMainThread();
    EXPECT_EQ(ZNI_CountThreadsLeft(), 0);

    std::atomic<int> marked{0};
    std::thread service([&] {
        Win32_MarkServiceThread();
        marked = 1;
        while (!stop) std::this_thread::yield();
    });
    WaitUntil([&] { return marked.load() == 1; });
    // A thread the program starts itself after the engine: counted, giving 1.
    std::thread own([&] {
        while (!stop) std::this_thread::yield();
    });
    EXPECT_EQ(ZNI_CountThreadsLeft(), 1);

    Win32Test_HoldThreads(true);
    ASSERT_NE(ZN_CreateThread("Held", CountRun, nullptr, 0), nullptr);
    ASSERT_NE(ZN_CreateThread("Held", CountRun, nullptr, 0), nullptr);
    EXPECT_EQ(ZNI_CountThreadsLeft(), 3);  // held before their function runs: counted all the same
    Win32Test_ReleaseThreads();
    WaitUntil([] { return ZNI_GetLiveThreadCount() == 0; });

    stop = true;
    for (std::thread* t : {&early, &service, &own}) t->join();
    WaitUntil([] { return ZNI_CountThreadsLeft() == 0; });  // the engine threads' ends too
}

}  // namespace
