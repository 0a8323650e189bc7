// The engine's 15-bit generator: range, fixed start, seeding, scripted values and
// concurrent draws (in-process; the generator is reseeded by each test).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "core/core_random.h"
#include "core/core_random_testctl.h"

namespace {

TEST(Random, SameSeedSameSequenceWithinFifteenBits) {
    CoreTest_SeedRandom(1);
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i) first.push_back(ZNI_Random());
    EXPECT_EQ(first[0], 41);  // the documented start of seed 1
    EXPECT_GE(*std::min_element(first.begin(), first.end()), 0);
    EXPECT_LE(*std::max_element(first.begin(), first.end()), ZN_RANDOM_MAX);
    EXPECT_GT(*std::max_element(first.begin(), first.end()), 32000);
    CoreTest_SeedRandom(1);
    for (int expected : first) ASSERT_EQ(ZNI_Random(), expected);
}

TEST(Random, ScriptedValuesComeFirstThenTheSequenceResumes) {
    CoreTest_SeedRandom(1);
    const int a = ZNI_Random();
    const int b = ZNI_Random();
    CoreTest_SeedRandom(1);
    CoreTest_ScriptRandom({32767, 0});
    EXPECT_EQ(ZNI_Random(), 32767);
    EXPECT_EQ(ZNI_Random(), 0);
    EXPECT_EQ(ZNI_Random(), a);
    EXPECT_EQ(ZNI_Random(), b);
}

// Four threads draw 10000 values each: together they take exactly the first 40000 steps.
TEST(RandomMT, ConcurrentDrawsLoseAndRepeatNothing) {
    CoreTest_SeedRandom(7);
    std::multiset<int> expected;
    for (int i = 0; i < 40000; ++i) expected.insert(ZNI_Random());
    CoreTest_SeedRandom(7);
    std::vector<std::vector<int>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& out : drawn)
        threads.emplace_back([&out] {
            for (int i = 0; i < 10000; ++i) out.push_back(ZNI_Random());
        });
    for (auto& t : threads) t.join();
    std::multiset<int> got;
    for (auto& out : drawn) got.insert(out.begin(), out.end());
    EXPECT_EQ(got, expected);
}

}  // namespace
