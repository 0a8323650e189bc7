// Single-instance lock in one process: the listener answers by window title, ignores other
// users, and queues restore-and-raise for the message pump.
#include "sys/win32/win32_instance.h"

#include <unistd.h>

#include <string>

#include "sys/win32/win32_instance_testctl.h"
#include "tests/sys/win32_window_fixture.h"

namespace {

class SingleInstanceMT : public Win32WindowTest {
   protected:
    // Unique per process, so parallel test cases never share a lock.
    std::string id = "test." + std::to_string(getpid()) + "." +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();

    Win32InstanceOutcome Check(const std::string& title) {
        return Win32_CheckSingleInstance(id.c_str(), 32, title.c_str(), 128);
    }
};

}  // namespace

TEST_F(SingleInstanceMT, ListenerAnswersFoundOnlyForItsTitle) {
    ASSERT_EQ(Check("My Game"), WIN32_INSTANCE_CREATED);
    // Lock held but no window yet: nothing to find.
    EXPECT_EQ(Check("My Game"), WIN32_INSTANCE_NOT_FOUND);

    HWND window = Create(0xCB0000, 816, 639, "My Game");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Check("My game"), WIN32_INSTANCE_NOT_FOUND);  // case-sensitive
    EXPECT_EQ(Check("Other"), WIN32_INSTANCE_NOT_FOUND);
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(Win32Test_RaiseCount(), 0);

    Win32Test_ClearRecord();
    EXPECT_EQ(Check("My Game"), WIN32_INSTANCE_FOUND);
    // Restore and raise happen on the main thread, at the next pump.
    EXPECT_EQ(Win32Test_RaiseCount(), 0);
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(Win32Test_RaiseCount(), 1);
    const std::vector<std::string> expected = {"ShowWindow 9", "SetForegroundWindow"};
    EXPECT_EQ(Win32Test_Calls(), expected);

    DestroyWindow(window);
    EXPECT_EQ(Check("My Game"), WIN32_INSTANCE_NOT_FOUND);
}

TEST_F(SingleInstanceMT, IgnoresAnotherUser) {
    ASSERT_EQ(Check("T"), WIN32_INSTANCE_CREATED);
    ASSERT_NE(Create(0xCB0000, 816, 639, "T"), nullptr);
    Win32Test_SetInstanceOwnUid(getuid() + 1);
    EXPECT_EQ(Check("T"), WIN32_INSTANCE_NOT_FOUND);
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(Win32Test_RaiseCount(), 0);
    Win32Test_SetInstanceOwnUid((uid_t)-1);
    EXPECT_EQ(Check("T"), WIN32_INSTANCE_FOUND);
}

TEST(SingleInstanceId, Sanitising) {
    struct Case {
        const char* id;
        size_t width;
        const char* lock;
    };
    const Case cases[] = {
        {"com.tavrik.game-1_2", 32, "com.tavrik.game-1_2"},
        {"My Game: Part 2!", 32, "My_Game__Part_2_"},
        {"a/b\\c\xC3\xA9", 32, "a_b_c__"},
        {"0123456789012345678901234567890123456789", 64, "0123456789012345678901234567890"},
        {"abcdef", 3, "abc"},  // read within the field's width, unterminated
        {"", 32, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Win32_InstanceLockId(c.id, c.width), c.lock) << c.id;
    EXPECT_EQ(Win32_CheckSingleInstance("", 32, "T", 128), WIN32_INSTANCE_SKIPPED);
    EXPECT_EQ(Win32_CheckSingleInstance(nullptr, 32, "T", 128), WIN32_INSTANCE_SKIPPED);
}
