// System information through the NetBIOS, COM and version stand-in controls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core_init.h"
#include "platform/platform_sysinfo.h"
#include "sys/com/com.h"
#include "sys/com/com_testctl.h"
#include "sys/netbios/netbios_testctl.h"
#include "sys/win32/win32_version.h"
#include "sys/win32/win32_version_testctl.h"
#include "tests/data/data_test_util.h"

namespace {

// Reads the adapter text into a 256-byte buffer. The expected forms are twelve lowercase hex
// digits and a newline, or an empty string when no adapter qualifies.
std::string AdapterId() {
    char out[256];
    GetAdapterAddress(out);
    return out;
}

// Every case starts from the stand-ins' defaults, also when cases share a process.
class SystemInfo : public ::testing::Test {
   protected:
    void SetUp() override {
        NetbiosTest_SetInterfaces(nullptr, -1);
        NetbiosTest_FailStatus(-1);
        ComTest_SetDxDiag(nullptr);
        Win32Test_ClearFileVersions();
        Win32Test_SetSystemFolderMissing(false);
        Win32Test_SetOsRelease(nullptr);
    }
};

// Packs four 16-bit version parts, most significant first, into the 64-bit form that
// ZNI_GetFileVersion returns: Ver(1, 2, 3, 4) is 0x0001000200030004.
constexpr uint64_t Ver(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    return a << 48 | b << 32 | c << 16 | d;
}

TEST_F(SystemInfo, AdapterIdComesFromFirstListedAdapter) {
    const NetbiosTestInterface adapters[] = {
        {"wlan0", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, false},
        {"lo", {0, 0, 0, 0, 0, 0}, true},
        {"eth0", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, false},
        {"dummy", {0, 0, 0, 0, 0, 0}, false},  // zero address: not an adapter
        {"aa_loop", {1, 2, 3, 4, 5, 6}, true},
    };
    // eth0's address is expected even though wlan0 comes first in the array. The loopback entries
    // and the all-zero dummy never answer.
    NetbiosTest_SetInterfaces(adapters, 5);
    EXPECT_EQ(AdapterId(), "001a2b3c4d5e\n");

    NetbiosTest_FailStatus(0);  // eth0's status query fails: wlan0 answers
    EXPECT_EQ(AdapterId(), "021122334455\n");

    // With no adapters the address text is empty, and gathering falls back to a unique id that
    // begins with TIME and contains an 'x'.
    NetbiosTest_SetInterfaces(nullptr, 0);
    EXPECT_EQ(AdapterId(), "");
    memset(&zn_system_info, 0, sizeof(zn_system_info));
    ZNI_GatherSystemInfo();
    EXPECT_EQ(std::string(zn_system_info.unique_id).rfind("TIME", 0), 0u) << zn_system_info.unique_id;
    EXPECT_NE(strchr(zn_system_info.unique_id, 'x'), nullptr);
}

TEST_F(SystemInfo, GatherFillsRecord) {
    const NetbiosTestInterface adapters[] = {{"eth0", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, false}};
    NetbiosTest_SetInterfaces(adapters, 1);
    // The OS text is 'Linux' plus three dotted numbers from the release. The '-18-amd64' suffix is
    // dropped, a missing third part reads as 0, and an empty release gives 0.0.0.
    const struct {
        const char* release;
        const char* text;
    } rows[] = {{"6.1.0-18-amd64", "Linux 6.1.0"}, {"5.15", "Linux 5.15.0"}, {"", "Linux 0.0.0"}};
    for (const auto& row : rows) {
        Win32Test_SetOsRelease(row.release);
        memset(&zn_system_info, 0, sizeof(zn_system_info));
        ZNI_GatherSystemInfo();
        EXPECT_STREQ(zn_system_info.os_text, row.text);
    }
    // Three 12-digit parts would not fit the text field; the result is cut to 31 characters.
    Win32Test_SetOsRelease("123456789012.123456789012.123456789012");
    ZNI_GatherSystemInfo();
    EXPECT_EQ(strlen(zn_system_info.os_text), 31u);
    // The remaining fields hold fixed desktop values, and the unique id is the eth0 address with
    // its newline.
    EXPECT_EQ(zn_system_info.platform_id, 1);
    EXPECT_EQ(zn_system_info.size_class, 2);
    EXPECT_STREQ(zn_system_info.device_model, "PC");
    EXPECT_STREQ(zn_system_info.unique_id, "001a2b3c4d5e\n");
    EXPECT_STREQ(zn_system_info.gpu_description, "");
    EXPECT_STREQ(zn_system_info.cpu_description, "");
}

TEST_F(SystemInfo, DirectXFromDxDiagByDefault) {
    uint32_t packed = 1;
    char text[32] = "x";
    EXPECT_EQ(ZNI_GetDirectXVersion(&packed, text), 0);
    // The default DxDiag answer packs major, minor and letter as bytes, with the letter counted
    // from a as 1: 9.0c gives 0x90003.
    EXPECT_EQ(packed, 0x90003u);
    EXPECT_STREQ(text, "9.0c");
    // Both out-pointers may be null, and the call still succeeds.
    EXPECT_EQ(ZNI_GetDirectXVersion(nullptr, nullptr), 0);
    // Every COM object made during the query is released, and every COM initialisation is
    // balanced.
    EXPECT_EQ(ComTest_LiveObjects(), 0);
    EXPECT_EQ(ComTest_UnbalancedInits(), 0);
}

TEST_F(SystemInfo, DxDiagRefusalsFallBackToFileVersions) {
    const ComTestDxDiag failures[] = {
        {true, 9, 0, "c", false, false},       // provider not created
        {false, 9, 0, "c", true, false},       // major of the wrong type
        {false, 9, 0, "c", false, true},       // letter of the wrong type
        {false, 9, 0, nullptr, false, false},  // letter missing
        {false, 9, 0, "", false, false},       // empty letter
    };
    // Each failure is reported by the DxDiag call itself. The combined call then falls back to
    // file versions; none are registered, so the answer is 0 and '0.0'.
    for (const ComTestDxDiag& f : failures) {
        ComTest_SetDxDiag(&f);
        uint32_t major = 7, minor = 7;
        char letter = '?';
        EXPECT_NE(ZNI_GetDirectXVersionViaDxDiag(&major, &minor, &letter), 0);
        uint32_t packed = 1;
        char text[32];
        EXPECT_EQ(ZNI_GetDirectXVersion(&packed, text), 0);  // the file method always answers
        EXPECT_EQ(packed, 0u);
        EXPECT_STREQ(text, "0.0");
        EXPECT_EQ(ComTest_LiveObjects(), 0);
        EXPECT_EQ(ComTest_UnbalancedInits(), 0);
    }
    // An upper-case letter is lowered in the text: 8.1B packs to 0x80102 (8 << 16 | 1 << 8 | 2)
    // and reads '8.1b'.
    const ComTestDxDiag other = {false, 8, 1, "B", false, false};
    ComTest_SetDxDiag(&other);
    uint32_t packed = 0;
    char text[32];
    EXPECT_EQ(ZNI_GetDirectXVersion(&packed, text), 0);
    EXPECT_EQ(packed, 0x80102u);
    EXPECT_STREQ(text, "8.1b");
}

TEST_F(SystemInfo, DirectXFromFileVersions) {
    const ComTestDxDiag fail = {true, 0, 0, "", false, false};
    // DxDiag is made to fail, so only the registered file version decides the answer.
    ComTest_SetDxDiag(&fail);
    const struct {
        const char* file;
        uint64_t version;
        uint32_t packed;
        const char* text;
    } rows[] = {
        {"d3d8.dll", Ver(4, 8, 1, 901), 0x80101, "8.1a"},
        {"d3d8.dll", Ver(4, 8, 1, 900), 0x80100, "8.1"},
        {"d3d9.dll", Ver(0, 0, 0, 1), 0x90000, "9.0"},
        {"ddraw.dll", Ver(5, 1, 2258, 400), 0x80000, "8.0"},
        {"ddraw.dll", Ver(5, 1, 2258, 399), 0x70000, "7.0"},
        {"ddraw.dll", Ver(6, 0, 6000, 16386), 0x70000, "7.0"},  // 8.0 wants a first part of 4 or 5
        {"d3d8.dll", Ver(6, 0, 6000, 16386), 0, "0.0"},
        {"mpg2splt.ax", Ver(6, 3, 1, 885), 0x80102, "8.1b"},
    };
    // One file is registered per row. For d3d8.dll, a fourth part of 901 adds the letter a while
    // 900 adds none. For ddraw.dll, 2258.400 marks 8.0 and 2258.399 marks 7.0. A d3d9.dll of any
    // version gives 9.0.
    for (const auto& row : rows) {
        Win32Test_ClearFileVersions();
        Win32Test_SetFileVersion(row.file, row.version, WIN32TEST_VERSION_OK);
        uint32_t packed = 0;
        char text[32];
        EXPECT_EQ(ZNI_GetDirectXVersion(&packed, text), 0) << row.file;
        EXPECT_EQ(packed, row.packed) << row.file;
        EXPECT_STREQ(text, row.text);
    }
    // With the system folder missing, the answer is 0 even though mpg2splt.ax from the last row is
    // still registered.
    Win32Test_SetSystemFolderMissing(true);
    uint32_t packed = 1;
    char text[32];
    EXPECT_EQ(ZNI_GetDirectXVersion(&packed, text), 0);
    EXPECT_EQ(packed, 0u);
    EXPECT_STREQ(text, "0.0");
}

// The renderer choice logs the answer; DxDiag failing falls back to the file versions.
TEST_F(SystemInfo, DirectXLogLine) {
    zntest::DataReset();
    // The first call uses the default DxDiag answer. Each call adds one log line, with the packed
    // value printed in hex without a prefix.
    EXPECT_EQ(ZNI_LogDirectXVersion(), 0x90003);
    const ComTestDxDiag fail = {true, 0, 0, "", false, false};
    ComTest_SetDxDiag(&fail);
    Win32Test_SetFileVersion("d3d8.dll", Ver(4, 8, 1, 901), WIN32TEST_VERSION_OK);
    EXPECT_EQ(ZNI_LogDirectXVersion(), 0x80101);
    Win32Test_ClearFileVersions();
    // With DxDiag failing and no file versions registered, the line reads 'not installed' and the
    // value is 0.
    EXPECT_EQ(ZNI_LogDirectXVersion(), 0);
    EXPECT_EQ(zntest::Logs(),
              (std::vector<std::string>{"DirectX 9.0c installed (90003)\n",
                                        "DirectX 8.1a installed (80101)\n", "DirectX not installed (0)\n"}));
    zntest::DataCleanup();
}

TEST_F(SystemInfo, FileVersionResults) {
    uint64_t v = 0;
    // Null arguments give E_INVALIDARG; a file that was never registered gives E_FAIL.
    EXPECT_EQ(ZNI_GetFileVersion(nullptr, &v), E_INVALIDARG);
    EXPECT_EQ(ZNI_GetFileVersion("x.dll", nullptr), E_INVALIDARG);
    EXPECT_EQ(ZNI_GetFileVersion("C:\\nothing.dll", &v), E_FAIL);
    Win32Test_SetFileVersion("bare.dll", 0, WIN32TEST_VERSION_NO_RESOURCE);
    Win32Test_SetFileVersion("noroot.dll", 0, WIN32TEST_VERSION_NO_ROOT);
    Win32Test_SetFileVersion("good.dll", Ver(1, 2, 3, 4), WIN32TEST_VERSION_OK);
    // A file registered without a version resource, or without its root block, also gives E_FAIL.
    EXPECT_EQ(ZNI_GetFileVersion("C:\\Windows\\System32\\bare.dll", &v), E_FAIL);
    EXPECT_EQ(ZNI_GetFileVersion("noroot.dll", &v), E_FAIL);
    // The lookup ignores the directory and letter case: GOOD.DLL under a full path finds good.dll.
    EXPECT_EQ(ZNI_GetFileVersion("C:\\Windows\\System32\\GOOD.DLL", &v), 0);
    EXPECT_EQ(v, Ver(1, 2, 3, 4));
}

TEST_F(SystemInfo, OsVersionNeedsRecordSize) {
    Win32Test_SetOsRelease("6.1.0-18-amd64");
    OSVERSIONINFOA os;
    memset(&os, 0, sizeof(os));
    // The record size field must be set first; while it is 0 the call fails.
    EXPECT_FALSE(GetVersionExA(&os));
    os.dwOSVersionInfoSize = sizeof(os);
    ASSERT_TRUE(GetVersionExA(&os));
    EXPECT_EQ(os.dwMajorVersion, 6u);
    EXPECT_EQ(os.dwMinorVersion, 1u);
    // '6.1.0-18-amd64' yields major 6 and minor 1, while the build number stays 0 instead of
    // taking the third part.
    EXPECT_EQ(os.dwBuildNumber, 0u);
}

}  // namespace
