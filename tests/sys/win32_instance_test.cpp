// Single-instance lock in one process: the listener answers by window title, ignores other
// users, and queues restore-and-raise for the message pump.
#include "sys/win32/win32_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "sys/win32/win32_instance_testctl.h"
#include "tests/fs/fs_test_util.h"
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

// The lock lives in a folder only the user can reach; a socket file nobody listens behind is
// left by an owner that ended, and the next start replaces it and is found by later copies.
TEST_F(SingleInstanceMT, StaleSocketFileIsReplaced) {
    zntest::TempDir tmp;
    zntest::EnvGuard runtime_guard("XDG_RUNTIME_DIR");
    chmod(tmp.path.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", tmp.path.c_str(), 1);
    const std::string path = Win32_InstanceSocketPath(id.c_str(), 32);
    ASSERT_EQ(path.rfind(tmp.path + "/", 0), 0u) << path;

    // What a copy that ended leaves behind: the socket file, with no listener.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);

    ASSERT_EQ(Check("Stale"), WIN32_INSTANCE_CREATED);
    ASSERT_NE(Create(0xCB0000, 816, 639, "Stale"), nullptr);
    EXPECT_EQ(Check("Stale"), WIN32_INSTANCE_FOUND);
}

TEST(SingleInstanceFolder, OnlyAPrivateFolderHoldsTheLock) {
    zntest::TempDir tmp;
    zntest::EnvGuard runtime_guard("XDG_RUNTIME_DIR");
    zntest::EnvGuard data_guard("XDG_DATA_HOME");
    const std::string runtime = tmp.path + "/run";
    const std::string data = tmp.path + "/data";
    mkdir(runtime.c_str(), 0755);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    struct stat st;

    // A runtime folder others can enter is passed over for a 0700 one in the data folder.
    EXPECT_EQ(Win32_InstanceSocketPath("g", 32), data + "/zanth-instance/zanth-g");
    ASSERT_EQ(stat((data + "/zanth-instance").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // One that was left open to others is narrowed again.
    chmod((data + "/zanth-instance").c_str(), 0755);
    EXPECT_EQ(Win32_InstanceSocketPath("g", 32), data + "/zanth-instance/zanth-g");
    ASSERT_EQ(stat((data + "/zanth-instance").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod(runtime.c_str(), 0700);
    EXPECT_EQ(Win32_InstanceSocketPath("g", 32), runtime + "/zanth-g");
    // A path too long for a socket address gives no lock rather than a cut name.
    const std::string deep = tmp.path + "/" + std::string(100, 'd');
    mkdir(deep.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    EXPECT_EQ(Win32_InstanceSocketPath("g", 32), "");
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
