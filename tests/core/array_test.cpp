// znArray growth and shrink rules, deep copies of owning elements, and znStringMap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_array.h"
#include "core/core_string.h"

namespace {

// Capacity after each step, so the rules read as data.
std::vector<int> AppendCapacities(znArray<int>& a, int appends) {
    std::vector<int> seen;
    for (int i = 0; i < appends; ++i) {
        a.Append(i);
        // Index i holds the capacity once i+1 elements are stored, which is how the expectations
        // below count appends.
        seen.push_back(a.capacity);
    }
    return seen;
}

// An append that would fill the last slot doubles the storage: 32 slots hold 31 elements, the 32nd
// moves them to 64 and the 64th to 128, while the first append to an empty array allocates 32.
TEST(ZnArray, GrowthSequence) {
    znArray<int> a;
    EXPECT_EQ(a.data, nullptr);
    EXPECT_TRUE(a.auto_shrink);
    // 65 appends reach index 63, where the second doubling shows.
    std::vector<int> caps = AppendCapacities(a, 65);
    EXPECT_EQ(caps[0], 32);   // first append
    EXPECT_EQ(caps[30], 32);  // 31st
    EXPECT_EQ(caps[31], 64);  // the 32nd grows one before full
    EXPECT_EQ(caps[62], 64);
    EXPECT_EQ(caps[63], 128);
    for (int i = 0; i < a.count; ++i) ASSERT_EQ(a.data[i], i);
}

TEST(ZnArray, ShrinkSequenceAndEmptying) {
    znArray<int> a;
    AppendCapacities(a, 40);
    ASSERT_EQ(a.capacity, 64);
    // Capacity halves once count falls to a quarter of it: 64 lasts down to count 17 and drops to
    // 32 at 16, 32 drops to 16 at 8, 16 to 8 at 4, then 4 at 2 and 2 at 1, where it stays even at
    // count 0.
    struct Step {
        int count_after_removals, capacity;
    } steps[] = {{17, 64}, {16, 32}, {9, 32}, {8, 16}, {4, 8}, {2, 4}, {1, 2}, {0, 2}};
    for (const Step& s : steps) {
        while (a.count > s.count_after_removals) a.RemoveFirst();
        EXPECT_EQ(a.capacity, s.capacity) << "at count " << a.count;
        EXPECT_NE(a.data, nullptr);  // emptying keeps the storage
    }
    a.RemoveAt(0);  // empty: nothing
    EXPECT_EQ(a.count, 0);

    znArray<int> b;
    b.Append(1);
    b.Append(2);
    b.Append(3);
    b.SetCapacity(2);  // never below count
    EXPECT_EQ(b.capacity, 3);
    b.RemoveAt(0);
    b.RemoveAt(0);
    // Two removals leave only the 3, so a capacity of 2 now holds.
    b.SetCapacity(2);
    b.Append(9);  // one element in 2 slots jumps to 8
    EXPECT_EQ(b.capacity, 8);
    EXPECT_EQ(b.data[0], 3);
    EXPECT_EQ(b.data[1], 9);

    znArray<int> fixed;
    // With auto_shrink off, removals never give storage back.
    fixed.auto_shrink = false;
    AppendCapacities(fixed, 40);
    while (fixed.count > 1) fixed.RemoveFirst();
    EXPECT_EQ(fixed.capacity, 64);
}

TEST(ZnArray, SetCapacityRemoveAtInsertFirst) {
    znArray<int> a;
    for (int i = 0; i < 5; ++i) a.Append(i);
    // A request below count is raised to count, here 5.
    a.SetCapacity(0);
    EXPECT_EQ(a.capacity, 5);
    EXPECT_EQ(a.count, 5);

    a.RemoveAt(-1);
    a.RemoveAt(5);  // outside 0..count-1: nothing
    EXPECT_EQ(a.count, 5);
    a.RemoveAt(1);
    a.InsertFirst(7);
    std::vector<int> got(a.data, a.data + a.count);
    EXPECT_EQ(got, (std::vector<int>{7, 0, 2, 3, 4}));

    // The argument is a reference into the storage that the insert moves, so the 4 has to be read
    // before the move.
    a.InsertFirst(a.data[4]);  // an element of the array itself, across a growth
    EXPECT_EQ(a.data[0], 4);
    a.Append(a.data[0]);
    EXPECT_EQ(a.data[a.count - 1], 4);

    znArray<int> empty;
    empty.SetCapacity(0);
    EXPECT_EQ(empty.data, nullptr);
}

// An element owning a text, like the popup queue's entries.
struct OwnedEntry {
    int kind = 0;
    znString text;
};

TEST(ZnArray, OwnedStringElementsAreCopiedDeeply) {
    znArray<OwnedEntry> a;
    for (int i = 0; i < 20; ++i) {
        OwnedEntry e;
        e.kind = i;
        e.text = std::to_string(i).c_str();
        a.Append(e);
    }
    znArray<OwnedEntry> copy;
    copy.auto_shrink = false;
    // Assignment takes the source's elements and capacity but keeps the target's own auto_shrink
    // flag.
    copy = a;
    EXPECT_FALSE(copy.auto_shrink);  // left as it was
    EXPECT_EQ(copy.capacity, a.capacity);
    EXPECT_NE(copy.data[3].text.text, a.data[3].text.text);

    while (a.count > 2) a.RemoveFirst();  // moves inside the array, shrinking through SetCapacity
    // After the removals the array holds "18" and "19"; inserting its own second element gives the
    // new first entry a buffer of its own.
    a.InsertFirst(a.data[1]);
    EXPECT_STREQ(a.data[0].text.text, "19");
    EXPECT_STREQ(a.data[2].text.text, "19");
    EXPECT_NE(a.data[0].text.text, a.data[2].text.text);

    // The copy constructor duplicates texts too, so resetting the source leaves these intact.
    znArray<OwnedEntry> constructed(copy);
    copy.Reset();
    for (int i = 0; i < 20; ++i) EXPECT_STREQ(constructed.data[i].text.text, std::to_string(i).c_str());
    copy = copy;
    znArray<OwnedEntry> none;
    // Assigning an empty array releases the storage instead of keeping it.
    constructed = none;
    EXPECT_EQ(constructed.data, nullptr);
    EXPECT_EQ(constructed.count, 0);
}

TEST(ZnArray, ResetGivesTheZeroedState) {
    znArray<int> a;
    AppendCapacities(a, 3);
    a.Reset();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    // Reset clears auto_shrink as well, unlike a newly constructed array, where it starts true.
    EXPECT_FALSE(a.auto_shrink);
    a.Append(5);
    EXPECT_EQ(a.capacity, 32);
}

struct Record {
    // Counts live instances, so the test can see DeleteAll delete each pointee.
    static int alive;
    Record() { ++alive; }
    ~Record() { --alive; }
};
int Record::alive = 0;

TEST(ZnArray, DeleteAllDeletesPointeesAndKeepsStorage) {
    znArray<Record*> a;
    for (int i = 0; i < 3; ++i) a.Append(new Record);
    EXPECT_EQ(Record::alive, 3);
    a.DeleteAll();
    EXPECT_EQ(Record::alive, 0);
    EXPECT_EQ(a.count, 0);
    // Only the pointees go; the 32 slots stay allocated.
    EXPECT_EQ(a.capacity, 32);
}

TEST(ZnStringMapTest, GetSetContains) {
    // value is pointer-sized, which lets the map hold an address as done below.
    static_assert(sizeof(znStringMapPair::value) == sizeof(void*));
    znStringMap map;
    EXPECT_FALSE(map.Contains("a"));
    EXPECT_FALSE(map.Contains(nullptr));

    intptr_t* value = map.Get("a");  // a missing key is added with 0
    EXPECT_EQ(*value, 0);
    EXPECT_TRUE(map.Contains("a"));
    // Keys compare case-sensitively.
    EXPECT_FALSE(map.Contains("A"));
    *value = 42;
    EXPECT_EQ(*map.Get("a"), 42);

    map.Set("a", 7);  // replaces without adding
    EXPECT_EQ(map.count, 1);
    int target = 0;
    map.Set("ptr", reinterpret_cast<intptr_t>(&target));
    EXPECT_EQ(reinterpret_cast<int*>(*map.Get("ptr")), &target);
    EXPECT_EQ(*map.Get("a"), 7);

    char key[] = "temp";
    map.Set(key, 3);
    key[0] = 'X';  // keys are copies
    EXPECT_TRUE(map.Contains("temp"));

    map.Set(nullptr, 9);  // stored as "" and never matched by null
    EXPECT_STREQ(map.data[map.count - 1].key, "");
    EXPECT_FALSE(map.Contains(nullptr));
    EXPECT_TRUE(map.Contains(""));

    znStringMap copy = map;
    // Copying the map duplicates each key string.
    EXPECT_NE(copy.data[0].key, map.data[0].key);
    EXPECT_EQ(*copy.Get("ptr"), *map.Get("ptr"));
}

}  // namespace
