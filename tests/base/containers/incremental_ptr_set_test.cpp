#include "base/containers/incremental_ptr_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

void* IncrementalPtrSetFakePointer(uintptr_t address) {
    return reinterpret_cast<void*>(address);
}

// Every member once through ForEach, and the count, against the reference.
void ExpectSameMembers(CIncrementalPtrSet& set, const std::unordered_set<void*>& reference) {
    std::map<void*, int> seen;
    set.ForEach([&seen](CIncrementalPtrSet::Element& entry) { ++seen[entry.value]; });
    ASSERT_EQ(seen.size(), reference.size());
    for (const auto& [pointer, times] : seen) {
        EXPECT_EQ(times, 1) << pointer;
        EXPECT_EQ(reference.count(pointer), 1u) << pointer;
    }
    EXPECT_EQ(set.Count(), static_cast<int32_t>(reference.size()));
}

// Random adds (repeats included), removals and finds through several doublings, checked against
// std::unordered_set at every operation while members move between the blocks. Half the pointers are
// 8 KB apart, so that they share home entries and removals shift long chains back across the walk.
TEST(CIncrementalPtrSet, MatchesAReferenceSetWhileMigrating) {
    std::vector<void*> pool;
    for (uintptr_t i = 1; i <= 3000; ++i)
        pool.push_back(IncrementalPtrSetFakePointer(i % 2 == 0 ? 0x10000000 + i * 8192 : 0x40000000 + i * 64));
    std::mt19937 random(11);
    CIncrementalPtrSet set;
    ASSERT_TRUE(set.Init(16));
    std::unordered_set<void*> reference;
    int migratingChecks = 0;
    for (int op = 0; op < 40000; ++op) {
        void* pointer = pool[random() % pool.size()];
        // Adds outweigh removals, so the set keeps growing and then levels off near the pool's size.
        if (random() % 3 != 0) {
            ASSERT_TRUE(set.Add(pointer));
            reference.insert(pointer);
        } else {
            ASSERT_EQ(set.Remove(pointer), reference.erase(pointer) == 1) << op;
        }
        ASSERT_EQ(set.Count(), static_cast<int32_t>(reference.size())) << op;
        void* probe = pool[random() % pool.size()];
        ASSERT_EQ(set.Find(probe) != nullptr, reference.count(probe) == 1) << op;
        if (set.Migrating() && op % 7 == 0) {
            ++migratingChecks;
            ExpectSameMembers(set, reference);
            for (void* member : reference)
                ASSERT_NE(set.Find(member), nullptr) << op;
        }
    }
    EXPECT_GT(migratingChecks, 20);
    ExpectSameMembers(set, reference);
    // Emptying member by member leaves nothing behind in either block.
    for (void* member : std::vector<void*>(reference.begin(), reference.end()))
        ASSERT_TRUE(set.Remove(member));
    EXPECT_EQ(set.Count(), 0);
    set.ForEach([](CIncrementalPtrSet::Element& entry) { ADD_FAILURE() << entry.value; });
}

// A doubling moves the members over the following adds, not in the add that starts it, and ends
// before the block could double again.
TEST(CIncrementalPtrSet, GrowthSpreadsOverTheFollowingAdds) {
    CIncrementalPtrSet set;
    ASSERT_TRUE(set.Init(1024));
    uintptr_t next = 1;
    while (!set.Migrating()) {
        ASSERT_EQ(set.Capacity(), 1024);
        ASSERT_TRUE(set.Add(IncrementalPtrSetFakePointer(next++ * 64)));
    }
    EXPECT_EQ(set.Capacity(), 2048);
    int addsWhileMigrating = 0;
    while (set.Migrating()) {
        ASSERT_TRUE(set.Add(IncrementalPtrSetFakePointer(next++ * 64)));
        ++addsWhileMigrating;
        ASSERT_EQ(set.Capacity(), 2048);
    }
    EXPECT_GT(addsWhileMigrating, 50);
    for (uintptr_t i = 1; i < next; ++i)
        ASSERT_NE(set.Find(IncrementalPtrSetFakePointer(i * 64)), nullptr) << i;
    EXPECT_EQ(set.Count(), static_cast<int32_t>(next - 1));
}

// Init empties both blocks and Rehash gathers both into one, also in the middle of a migration; null
// is never a member.
TEST(CIncrementalPtrSet, InitAndRehashInTheMiddleOfAMigration) {
    CIncrementalPtrSet set;
    ASSERT_TRUE(set.Init(16));
    std::unordered_set<void*> reference;
    for (uintptr_t i = 1; !set.Migrating(); ++i) {
        ASSERT_TRUE(set.Add(IncrementalPtrSetFakePointer(i * 1024)));
        reference.insert(IncrementalPtrSetFakePointer(i * 1024));
    }
    ASSERT_TRUE(set.Rehash(64));
    EXPECT_FALSE(set.Migrating());
    EXPECT_EQ(set.Capacity(), 64);
    ExpectSameMembers(set, reference);

    for (uintptr_t i = 1; !set.Migrating(); ++i)
        ASSERT_TRUE(set.Add(IncrementalPtrSetFakePointer(0x900000 + i * 64)));
    ASSERT_TRUE(set.Init(16));
    EXPECT_FALSE(set.Migrating());
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.Find(IncrementalPtrSetFakePointer(1024)), nullptr);

    EXPECT_TRUE(set.Add(nullptr));
    EXPECT_FALSE(set.Remove(nullptr));
    EXPECT_EQ(set.Count(), 0);
}

// Drained in small slices, mid-migration, with removals between the slices: every member still in the
// set comes out exactly once, none removed before its turn does, and finds answer the rest meanwhile.
TEST(CIncrementalPtrSet, DrainsInSlicesBetweenRemovals) {
    CIncrementalPtrSet set;
    ASSERT_TRUE(set.Init(16));
    std::unordered_set<void*> reference;
    for (uintptr_t i = 1; i <= 5000; ++i) {
        void* pointer = IncrementalPtrSetFakePointer(i % 2 == 0 ? 0x10000000 + i * 8192 : 0x40000000 + i * 64);
        ASSERT_TRUE(set.Add(pointer));
        reference.insert(pointer);
    }
    ASSERT_TRUE(set.Migrating());
    std::mt19937 random(3);
    std::map<void*, int> taken;
    bool empty = false;
    for (int slice = 0; slice < 100000 && !empty; ++slice) {
        empty = set.Drain(7, [&](void* member) {
            ++taken[member];
            EXPECT_EQ(reference.erase(member), 1u) << member;
        });
        if (!reference.empty() && slice % 3 == 0) {
            auto it = reference.begin();
            std::advance(it, random() % reference.size());
            EXPECT_TRUE(set.Remove(*it));
            reference.erase(it);
        }
        ASSERT_EQ(set.Count(), static_cast<int32_t>(reference.size()));
        for (auto it = reference.begin(); slice % 16 == 0 && it != reference.end(); ++it)
            ASSERT_NE(set.Find(*it), nullptr) << slice;
    }
    EXPECT_TRUE(empty);
    EXPECT_TRUE(reference.empty());
    for (const auto& [member, times] : taken)
        EXPECT_EQ(times, 1) << member;
    EXPECT_GT(taken.size(), 3000u);
}

} // namespace
