/*
 * Checks the hash functions, an int-keyed map and a pointer set against fixed values, a
 * std::unordered_map model and hand-built collisions. The random test applies the same operations
 * to map and model, while a delete callback logs the values the map gives up in g_deleted, which
 * that test empties first. ThresholdOf restates the growth limit, so the expected capacity is
 * worked out apart from the map. The pointer tests use invented addresses chosen for the hashes
 * they give.
 */
#include "base/containers/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using IntMap = CHashInt<intptr_t>;

// Values that the delete callback saw, in order.
std::vector<intptr_t> g_deleted;

// Appends one entry per call, so the growth of g_deleted shows whether an operation deleted
// something and back() shows which value.
void RecordDeleted(int32_t*, IntMap::Element* element) {
    g_deleted.push_back(element->value);
}

// The cast drops the fraction: capacity 8 gives 4.8 and so 4, capacity 16 gives 9.6 and so 9.
int32_t ThresholdOf(int32_t capacity) {
    return static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
}

// No object lives at the address, so the result must never be dereferenced.
void* FakePointer(uintptr_t address) {
    return reinterpret_cast<void*>(address);
}

TEST(CHash, KeyHashes) {
    struct Case {
        uint32_t hash;
        uint32_t expected;
    };
    // The int cases fit key * 0x9E3779B1 + 1 with bit 31 masked off: key 1 gives 0x9E3779B2, then
    // 0x1E3779B2. The pointer cases fit (address >> 6) * 7 + 1 in 32 bits: 0x40 gives 8, 0x3F
    // gives 1, and 0x1249249240 wraps to 0, which becomes 1.
    const Case cases[] = {
        {CHash_HashKey(0), 1},
        {CHash_HashKey(1), 0x1E3779B2},
        {CHash_HashKey(-1), (0u - 0x9E3779B1u + 1u) & 0x7FFFFFFF},
        // Keys whose masked hash would be 0, the empty mark, get 1 instead.
        {CHash_HashKey(0x7174D0AF), 1},
        {CHash_HashPointer(FakePointer(0x40)), 8},
        {CHash_HashPointer(FakePointer(0x3F)), 1},
        {CHash_HashPointer(FakePointer(0x1249249240)), 1},
        {CHash_HashAddress(FakePointer(0x1234)), 0x13},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].hash, cases[i].expected) << "case " << i;
}

// Random inserts, replacements and removals checked against std::unordered_map, with keys that crowd
// a few probe chains, keys that differ only in bit 31, and the keys whose hash is forced off 0.
TEST(CHash, MatchesUnorderedMapUnderRandomOperations) {
    std::vector<int32_t> keys;
    for (int32_t k = 0; k < 200; ++k)
        keys.push_back(k);
    // Flipping bit 31 of a key changes only bit 31 of its product with an odd multiplier, and the
    // mask drops that bit, so each of these collides with its partner among 0 to 39.
    for (int32_t k = 0; k < 40; ++k)
        keys.push_back(static_cast<int32_t>(static_cast<uint32_t>(k) ^ 0x80000000u));
    keys.push_back(0x7174D0AF);
    keys.push_back(static_cast<int32_t>(0xF174D0AFu));

    IntMap map;
    ASSERT_TRUE(map.Init(8));
    map.SetDeleteCallback(RecordDeleted);
    g_deleted.clear();
    std::unordered_map<int32_t, intptr_t> model;
    // The fixed seed makes a failing step repeatable.
    std::mt19937 random(1234);
    int32_t expectedCapacity = 8;

    for (int step = 0; step < 20000; ++step) {
        const int32_t key = keys[random() % keys.size()];
        const auto present = model.find(key);
        const size_t deletedBefore = g_deleted.size();
        // Inserts outnumber removals early on so the map grows, then the two balance.
        if (random() % 100 < (step < 2000 ? 80 : 50)) {
            // Every step has its own value, so a logged deletion identifies the exact insert it
            // undoes.
            const intptr_t value = step + 1;
            // The limit is tested against the count before the insert, and a replacement can
            // trigger the doubling as well.
            if (map.Count() > ThresholdOf(expectedCapacity)) expectedCapacity *= 2;
            ASSERT_TRUE(map.Insert(key, value));
            ASSERT_EQ(map.Capacity(), expectedCapacity) << "step " << step;
            // This must run before the model is updated, because present->second still holds the
            // old value only until then.
            if (present != model.end()) {
                ASSERT_EQ(g_deleted.size(), deletedBefore + 1);
                ASSERT_EQ(g_deleted.back(), present->second);
            } else {
                ASSERT_EQ(g_deleted.size(), deletedBefore);
            }
            model[key] = value;
        } else {
            ASSERT_EQ(map.Remove(key), present != model.end()) << "step " << step;
            if (present != model.end()) {
                ASSERT_EQ(g_deleted.size(), deletedBefore + 1);
                ASSERT_EQ(g_deleted.back(), present->second);
                model.erase(present);
            }
        }
        ASSERT_EQ(map.Count(), static_cast<int32_t>(model.size()));
        if (step % 97 == 0) {
            // Absent keys are looked up too, so a removed key that is still findable also fails.
            for (int32_t k : keys) {
                const auto* found = map.Find(k);
                const auto expected = model.find(k);
                ASSERT_EQ(found != nullptr, expected != model.end()) << "key " << k << " step " << step;
                if (found) {
                    ASSERT_EQ(found->value, expected->second);
                }
            }
        }
    }
    EXPECT_GE(expectedCapacity, 256); // the run really grew the map several times

    size_t visited = 0;
    map.ForEach([&](IntMap::Element& element) {
        ++visited;
        // at() throws for a key the model lacks, so a stray element cannot pass unnoticed.
        EXPECT_EQ(model.at(element.key), element.value);
    });
    EXPECT_EQ(visited, model.size());
}

TEST(CHash, KeysDifferingInBit31AreDistinct) {
    IntMap map;
    ASSERT_TRUE(map.Init(8));
    const int32_t low = 5;
    const int32_t high = static_cast<int32_t>(5u | 0x80000000u);
    // Equal hashes are the precondition here: only a comparison of the full keys can tell the two
    // apart.
    ASSERT_EQ(CHash_HashKey(low), CHash_HashKey(high));
    ASSERT_TRUE(map.Insert(low, 1));
    ASSERT_TRUE(map.Insert(high, 2));
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Find(low)->value, 1);
    EXPECT_EQ(map.Find(high)->value, 2);
    EXPECT_TRUE(map.Remove(high));
    EXPECT_EQ(map.Find(high), nullptr);
    EXPECT_EQ(map.Find(low)->value, 1);
}

TEST(CHash, GrowsOnTheInsertAfterTheThresholdIsPassed) {
    IntMap map;
    ASSERT_TRUE(map.Init(8)); // threshold 4
    // The fifth insert sees a count of 4, which is not above 4, so the capacity stays 8; the sixth
    // sees 5 and doubles it.
    for (int32_t k = 1; k <= 5; ++k)
        ASSERT_TRUE(map.Insert(k, k));
    EXPECT_EQ(map.Capacity(), 8);
    ASSERT_TRUE(map.Insert(6, 6));
    EXPECT_EQ(map.Capacity(), 16);
    for (int32_t k = 1; k <= 6; ++k)
        ASSERT_NE(map.Find(k), nullptr) << k;
    EXPECT_EQ(map.Count(), 6);
}

TEST(CHash, RemovingFromTheMiddleOfAProbeChainKeepsTheRestFindable) {
    CPtrSet set;
    ASSERT_TRUE(set.Init(16));
    // Addresses 1024 bytes apart share home index 1 in 16 entries; the neighbour's home is 2, and
    // inserted among them it is pushed along the chain.
    std::vector<void*> chain;
    // A step of 1024 adds 16 * 7 = 112 to the hash, a multiple of 16, so the low four bits stay
    // the same.
    for (uintptr_t i = 0; i < 5; ++i)
        chain.push_back(FakePointer(0x100000 + i * 1024));
    void* neighbour = FakePointer(0x1001C0);
    ASSERT_EQ(CHash_HashPointer(chain[0]) & 15, 1u);
    ASSERT_EQ(CHash_HashPointer(chain[4]) & 15, 1u);
    ASSERT_EQ(CHash_HashPointer(neighbour) & 15, 2u);
    for (void* p : {chain[0], chain[1], neighbour, chain[2], chain[3], chain[4]})
        ASSERT_TRUE(PtrSet_Add(&set, p));
    // Six members stay under the limit of 9. A doubling to 32 would split the chain between homes
    // 1 and 17 and spoil the setup.
    ASSERT_EQ(set.Capacity(), 16);

    ASSERT_TRUE(PtrSet_Remove(&set, chain[1]));
    EXPECT_EQ(set.Find(chain[1]), nullptr);
    // Had the removal simply left a hole, a search that stops at an empty entry would miss the
    // members behind it.
    for (void* p : {chain[0], chain[2], chain[3], chain[4], neighbour})
        ASSERT_NE(set.Find(p), nullptr) << p;
    EXPECT_EQ(set.Count(), 5);
    EXPECT_FALSE(PtrSet_Remove(&set, chain[1]));

    // Null is never a member.
    EXPECT_TRUE(PtrSet_Add(&set, nullptr));
    // Adding null reports success although nothing is stored, so a true result from PtrSet_Add
    // does not prove membership.
    EXPECT_FALSE(PtrSet_Remove(&set, nullptr));
    EXPECT_EQ(set.Count(), 5);
}

TEST(CHash, UninitialisedOrFreedMapRefusesInsertsAndFindsNothing) {
    IntMap map;
    EXPECT_FALSE(map.Insert(1, 1));
    EXPECT_EQ(map.Find(1), nullptr);
    EXPECT_FALSE(map.Remove(1));
    // A requested capacity of 3 becomes 4.
    ASSERT_TRUE(map.Init(3));
    EXPECT_EQ(map.Capacity(), 4);
    ASSERT_TRUE(map.Insert(1, 1));
    map.FreeElements();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Find(1), nullptr);
    // Freeing returns the map to its state before Init, where inserts fail instead of allocating
    // storage anew.
    EXPECT_FALSE(map.Insert(1, 1));
    int visited = 0;
    map.ForEach([&visited](IntMap::Element&) { ++visited; });
    EXPECT_EQ(visited, 0);
    EXPECT_EQ(map.Capacity(), 0);
}

} // namespace
