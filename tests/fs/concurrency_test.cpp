// Threads sharing the pak map, the search-path list and the open-handle list (run under TSan).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/fs/vfs_fixture.h"

using namespace zntest;

class VfsMT : public Vfs {};

// Entry i holds 1000 + i copies of the letter 'a' + i, so a read that returns another entry's
// bytes counts as wrong. In round r, thread t reads entry (t + r) % 8, so the eight threads start
// on eight different entries of a pak that no one has opened yet.
TEST_F(VfsMT, EightThreadsReadAnUnreadPak) {
    PakEntries entries;
    for (int i = 0; i < 8; i++)
        entries.push_back({"e" + std::to_string(i), std::string(1000 + i, (char)('a' + i))});
    WritePakFile("p.pak", entries);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; round++) {
                int i = (t + round) % 8;
                std::string got = ReadAll(("res://p/e" + std::to_string(i)).c_str());
                if (got != entries[(size_t)i].second) wrong++;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // All eight threads race to open the pak, but the log line appears once, so the pak was opened
    // only once.
    EXPECT_EQ(CountLinesContaining("Opening new pak 'res://p.pak'."), 1);
    ResetPaks();
    // After ResetPaks the count is back to zero, so no reader's open-file entry was left behind.
    EXPECT_EQ(zn_core.open_file_count, 0);
}

TEST_F(VfsMT, SearchPathsChangeWhileRelativeOpensRun) {
    WriteRes("always.txt", "here");
    ZN_AddSearchPath("res://", false);
    std::atomic<bool> stop{false};
    std::atomic<int> missed{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++) {
        readers.emplace_back([&] {
            for (int i = 0; i < 200; i++)
                if (ReadAll("always.txt") != "here") missed++;
        });
    }
    std::thread changer([&] {
        for (int i = 0; i < 200 && !stop; i++) {
            // The second argument alternates on each round, so the list changes in both ways while
            // the relative opens walk it.
            ZN_AddSearchPath("res://extra/", (i % 2) == 0);
            ZN_RemoveSearchPath("res://extra/");
        }
    });
    for (std::thread& t : readers) t.join();
    // The changer stops after 200 rounds or as soon as this is set once the readers are done,
    // whichever comes first.
    stop = true;
    changer.join();
    EXPECT_EQ(missed.load(), 0);
}

TEST_F(VfsMT, SummaryRunsWhileFilesOpenAndClose) {
    WriteRes("a.txt", "0123456789");
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) ZN_CloseFile(ZN_OpenFile("res://a.txt", "r"));
    });
    for (int i = 0; i < 20; i++) zn_console.PrintSummary();
    stop = true;
    worker.join();
    EXPECT_EQ(zn_core.open_file_count, 0);
}
