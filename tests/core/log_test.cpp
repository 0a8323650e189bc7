// The log: numbered file, line splitting and formats, levels and threshold, the line cap,
// failure paths and the shutdown summary.
#include "log_fixture.h"

namespace {

using namespace logtest;

// Both suites use the same fixture; the second name only sets the threaded test apart.
class Log : public Runtime {};
class LogMT : public Runtime {};

const char kBanner[] = "Tavrik ZN (API 1244 + core 2309)\n--------------------------------\n";

// Numbers 0001 and 0002 are taken, so the log opens 0003 and leaves the old files untouched. Each
// file line is the four-digit line number followed by the clock stamp.
TEST_F(Log, OpensTheNextFreeNumberWithBannerAndFirstLine) {
    std::ofstream(Root() + "/zanth-0001.log") << "old";
    std::ofstream(Root() + "/zanth-0002.log") << "old";
    OpenLog();
    EXPECT_STREQ(zn_console.log_path, "logs:///zanth-0003.log");
    EXPECT_EQ(ReadFile(Root() + "/zanth-0003.log"),
              std::string(kBanner) + "0001: [14:07.09] Logging started on 2012-03-05.\n");
    EXPECT_EQ(ReadFile(Root() + "/zanth-0001.log"), "old");
}

// In "a\nb\n\nc" the empty piece is dropped. "abc\n" is a single line and keeps its trailing
// newline. The 600-character middle item is dropped while "first" and "last" stay, and it takes no
// number: first is 0006 and last is 0007.
TEST_F(Log, MultiLineTextsAreSplitAndLongItemsDroppedAlone) {
    OpenLog();
    ZN_Log("a\nb\n\nc");
    ZN_Log("abc\n");
    std::string middle(600, 'x');
    ZN_Log("first\n%s\nlast", middle.c_str());
    std::vector<std::string> expected = {
        "Logging started on 2012-03-05.", "a", "b", "c", "abc\n", "first", "last"};
    EXPECT_EQ(Lines(), expected);
    const std::string file = LogFile();
    EXPECT_NE(
        file.find("0002: [14:07.09] a\n0003: [14:07.09] b\n0004: [14:07.09] c\n0005: [14:07.09] abc\n0006:"),
        std::string::npos)
        << file;
    EXPECT_NE(file.find("0007: [14:07.09] last\n"), std::string::npos);

    // A line cut at the 1023-character write still ends its file line.
    std::string wide(1100, 'w');
    ZN_Log("%s\n", wide.c_str());
    ZN_Log("after");
    // The prefix "0008: [14:07.09] " is 17 characters long, so 1023-17 = 1006 of the w's fit in
    // one write, and the file line still gets its newline.
    const std::string cut = "0008: [14:07.09] " + wide.substr(0, 1023 - 17) + "\n0009: [14:07.09] after\n";
    EXPECT_NE(LogFile().find(cut), std::string::npos);
}

TEST_F(Log, LevelsThresholdAndResults) {
    OpenLog(false);
    // Level 9 is counted as level 2. The result is the length of the formatted text, so "odd"
    // gives 3, a null text gives 0, and a text over the limit gives -1 but is still kept, cut to
    // 4095 characters.
    EXPECT_EQ(ZN_LogEx(9, "odd"), 3);
    EXPECT_EQ(zn_console.level_counts[2], 1);
    EXPECT_EQ(zn_console.lines.data[zn_console.lines.count - 1].level, 2);
    EXPECT_EQ(ZN_Log(nullptr), 0);
    std::string big(5000, 'y');
    EXPECT_EQ(ZN_Log("%s", big.c_str()), -1);
    EXPECT_EQ(std::string(zn_console.lines.data[zn_console.lines.count - 1].text).size(), 4095u);

    // Both thresholds are raised to 2. Lower levels then return 0 and are not counted, while level
    // 2 still returns its length.
    zn_core.log_threshold = 2;
    zn_console.threshold = 2;
    EXPECT_EQ(ZN_Log("info"), 0);
    EXPECT_EQ(ZN_LogEx(1, "warn"), 0);
    EXPECT_EQ(zn_console.level_counts[1], 0);
    EXPECT_EQ(ZN_LogEx(2, "err"), 3);
    EXPECT_EQ(zn_console.level_counts[2], 2);
    EXPECT_EQ(Lines().back(), "err");
}

TEST_F(Log, DisabledConsoleFormatsButKeepsNothing) {
    zn_core.console_enabled = 0;
    zn_console.Open();
    // The text is still formatted ("n=42" gives 4), but with the console off no line is kept and
    // no file is made.
    EXPECT_EQ(ZN_Log("n=%d", 42), 4);
    EXPECT_EQ(zn_console.lines.count, 0);
    EXPECT_FALSE(std::filesystem::exists(Root() + "/zanth-0001.log"));
}

TEST_F(Log, UncreatableFileLeavesConsoleOnlyLoggingWithAWarning) {
    // When the first file name is refused, log_to_file drops to 0 and the warning is kept at level
    // 1 with its trailing newline.
    Refused().push_back("logs:///zanth-0001.log");
    OpenLog();
    EXPECT_EQ(zn_console.log_to_file, 0);
    std::vector<std::string> expected = {"Logging started on 2012-03-05.",
                                         "Unable to allocate file for the logs.\n"};
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(zn_console.lines.data[1].level, 1);
}

TEST_F(Log, CapKeepsTheNewest8192LinesBehindAMarker) {
    OpenLog(false);
    for (int i = 1; i < ZN_CONSOLE_MAX_LINES; ++i) {
        ZN_Log("line %d", i);
    }
    ASSERT_EQ(zn_console.lines.count, ZN_CONSOLE_MAX_LINES);
    ZN_Log("one more");
    ASSERT_EQ(zn_console.lines.count, ZN_CONSOLE_MAX_LINES);
    const znConsoleLine& marker = zn_console.lines.data[0];
    EXPECT_STREQ(marker.text, "...");
    EXPECT_EQ(marker.level, 3);
    EXPECT_EQ(marker.number, 0);
    EXPECT_EQ(marker.thread, nullptr);
    EXPECT_STREQ(zn_console.lines.data[1].text, "line 2");  // the third-oldest line
    EXPECT_STREQ(zn_console.lines.data[ZN_CONSOLE_MAX_LINES - 1].text, "one more");
}

TEST_F(Log, SummaryCountsLevelsAndNamesOpenFiles) {
    OpenLog(false);
    ZN_LogEx(1, "w");
    ZN_LogEx(2, "e");
    // The handle is on the stack and is only named by the summary. After Close, the kept lines are
    // gone, and a later log still returns its length but keeps nothing.
    znFileHandle open_one{"res://left.dat", 0, nullptr};
    zn_core.open_files.Append(&open_one);
    zn_core.open_file_count = 1;
    zn_console.PrintSummary();
    std::vector<std::string> lines = Lines();
    std::vector<std::string> tail(lines.end() - 4, lines.end());
    std::vector<std::string> expected = {
        "ZANTH log: 1 errors, 1 warnings, 1 infos.", "1 files left open..",
        "The following files left open:", "File 'res://left.dat' left open."};
    EXPECT_EQ(tail, expected);
    zn_console.Close();
    EXPECT_EQ(zn_console.lines.count, 0);
    EXPECT_EQ(ZN_Log("gone"), 4);
    EXPECT_EQ(zn_console.lines.count, 0);
}

void LogMany(void*) {
    for (int i = 0; i < 200; ++i) {
        // Each call cycles through levels 0, 1 and 2.
        ZN_LogEx(i % 3, "worker line %d", i);
    }
}

TEST_F(LogMT, ThreadsLogConcurrently) {
    OpenLog();
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(ZN_CreateThread("W", LogMany, nullptr, 0), nullptr);
    }
    LogMany(nullptr);
    WaitUntil([] { return ZNI_GetLiveThreadCount() == 0; });
    EXPECT_EQ(zn_console.lines.count, 1 + 5 * 200);
    for (int i = 0; i < zn_console.lines.count; ++i) {
        EXPECT_EQ(zn_console.lines.data[i].number, i + 1);
    }
    const std::string file = LogFile();
    EXPECT_NE(file.find("1001: [14:07.09] "), std::string::npos);
}

}  // namespace
