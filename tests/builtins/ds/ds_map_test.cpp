/*
 * Holds CDS_Map to its rules on which keys are equal, in what order pairs are walked, and what
 * copying, deleting and clearing leave behind. Most tests use a map of their own, and one goes
 * through the calls that take a map's id. The order tests keep a model beside the map: a vector of
 * buckets, where a key goes to the bucket given by its hash masked with the bucket count less one.
 * The walk must equal those buckets read one after another, however many pairs the map holds.
 */
#include "builtins/ds/ds_map.h"

#include "base/memory/memory_manager.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using testvalues::Held;
using testvalues::Real;

namespace {

// Steps from pair to pair by handing the current key back to NextEntry, so a wrong lookup would
// show up as a cut or repeated walk.
std::vector<std::string> Walk(const CDS_Map& map) {
    std::vector<std::string> keys;
    for (const DsPair* pair = map.FirstEntry(); pair != nullptr; pair = map.NextEntry(&pair->key))
        keys.push_back(testvalues::TextOf(pair->key));
    return keys;
}

// A missing key gives -999, a number that no test here stores, so it cannot be mistaken for a
// value that was found.
double NumberAt(const CDS_Map& map, const RValue& key) {
    const DsPair* pair = map.Find(&key);
    return pair != nullptr ? pair->value.val : -999;
}

} // namespace

TEST(DsMap, KeyIdentityTable) {
    CDS_Map map;
    const RValue one = Real(1);
    Held oneText = Held::Text("1");
    EXPECT_TRUE(map.Add(&one, &one));
    const RValue two = Real(2);
    EXPECT_TRUE(map.Add(oneText.get(), &two)) << "1 and \"1\" are two keys";
    EXPECT_EQ(NumberAt(map, one), 1);
    EXPECT_EQ(NumberAt(map, *oneText), 2);

    // The two zeros compare equal in C++, so key identity is finer than == on numbers.
    const RValue zero = Real(0.0), negativeZero = Real(-0.0);
    EXPECT_TRUE(map.Add(&zero, &zero));
    EXPECT_TRUE(map.Add(&negativeZero, &one)) << "0 and -0 are two keys";
    // In doubles 0.1 + 0.2 is slightly more than 0.3. Both additions succeed, which shows that
    // keys are matched without a tolerance.
    const RValue sum = Real(0.1 + 0.2), third = Real(0.3);
    EXPECT_TRUE(map.Add(&sum, &one));
    EXPECT_TRUE(map.Add(&third, &one));

    const RValue seven = Real(7), seven32 = testvalues::Int32(7), seven64 = testvalues::Int64(7);
    EXPECT_TRUE(map.Add(&seven32, &seven));
    EXPECT_FALSE(map.Add(&seven, &one)) << "int32 7 and number 7 are one key";
    EXPECT_FALSE(map.Add(&seven64, &one));
    EXPECT_EQ(NumberAt(map, seven64), 7);

    const RValue yes = testvalues::Bool(1);
    EXPECT_FALSE(map.Add(&yes, &two)) << "true is the key 1";
    // Starts at 0 so that the 1 checked below must have been written by Set.
    RValue previous = Real(0);
    map.Set(&yes, &two, &previous);
    EXPECT_EQ(previous.val, 1) << "Set answers the old value";
    const DsPair* pair = map.Find(&one);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(RValue_GetKind(&pair->key), RVK_BOOL) << "Set replaces the stored key";
    EXPECT_EQ(pair->value.val, 2);

    RValue undefinedA{}, undefinedB{};
    undefinedA.kind = undefinedB.kind = RVK_UNDEFINED;
    EXPECT_TRUE(map.Add(&undefinedA, &one));
    EXPECT_FALSE(map.Add(&undefinedB, &one)) << "every undefined is one key";
    // The eight keys are true (which replaced 1), "1", 0, -0, the sum, 0.3, 7 and undefined.
    EXPECT_EQ(map.Count(), 8);
}

TEST(DsMap, ArraysAndStructsAreKeysByIdentity) {
    CDS_Map map;
    RValue a{}, b{};
    a.kind = b.kind = RVK_PTR;
    // Both integers hold 0, so nothing but their addresses can tell the two keys apart.
    int x = 0, y = 0;
    a.ptr = &x;
    b.ptr = &y;
    const RValue one = Real(1);
    EXPECT_TRUE(map.Add(&a, &one));
    EXPECT_TRUE(map.Add(&b, &one));
    RValue sameA = a;
    EXPECT_TRUE(map.Exists(&sameA));
    map.Delete(&a);
    EXPECT_FALSE(map.Exists(&a));
    EXPECT_TRUE(map.Exists(&b));
}

TEST(DsMap, SetRefusesIllegalKeyKindsAndLeavesTheLockFree) {
    CDS_Map map;
    const RValue one = Real(1);
    for (uint32_t kind : {RVK_VEC3, RVK_VEC4, RVK_VEC44, RVK_ACCESSOR, RVK_NULL, RVK_ITERATOR, RVK_UNSET}) {
        const RValue key = testvalues::Make(kind);
        EXPECT_EQ(testvalues::ErrorOf([&] {
                      // The lock is taken inside the callable, so the error raised by Set has to
                      // pass through its scope on the way out to ErrorOf.
                      DsMutexLock lock;
                      map.Set(&key, &one);
                  }),
                  "Illegal key type for ds_map")
            << kind;
    }
    EXPECT_TRUE(map.Empty());
    // The error left DsMutex on its way out: another thread takes it at once.
    bool taken = false;
    // The probe needs a second thread: if the lock were still held here, that thread would block
    // and the join would hang instead of passing quietly.
    std::thread other([&] {
        DsMutexLock lock;
        taken = true;
    });
    // The flag is a plain bool, and joining before it is read is what makes the other thread's
    // write visible.
    other.join();
    EXPECT_TRUE(taken);
}

// Small maps keep their pairs without buckets, larger ones in buckets: the order is the same throughout.
TEST(DsMap, IteratesInBucketOrderThenInsertionOrder) {
    CDS_Map map(4);
    std::vector<std::vector<std::string>> buckets(4);
    std::vector<std::string> expected;
    // Twelve pairs go past the eight a map keeps without buckets, so the comparison after each
    // addition covers the order before, at and after the spread.
    for (int i = 0; i < 12; ++i) {
        Held key = Held::Text(("k" + std::to_string(i)).c_str());
        const RValue value = Real(i);
        EXPECT_TRUE(map.Add(key.get(), &value));
        // With four buckets the mask is 3: a hash of 14, for example, gives 14 & 3 = 2, the third
        // bucket.
        buckets[CDS_Map::HashKey(key.get()) & 3].push_back("k" + std::to_string(i));
        expected.clear();
        for (const auto& bucket : buckets)
            expected.insert(expected.end(), bucket.begin(), bucket.end());
        ASSERT_EQ(Walk(map), expected) << "after " << i + 1 << " pairs";
        // Looks up every key added so far after each step, so a pair lost in the move into buckets
        // is caught at the addition that lost it.
        for (int j = 0; j <= i; ++j)
            ASSERT_EQ(NumberAt(map, *Held::Text(("k" + std::to_string(j)).c_str())), j);
    }
    EXPECT_EQ(testvalues::TextOf(map.LastEntry()->key), expected.back());
    Held first = Held::Text(expected.front().c_str());
    EXPECT_EQ(map.PreviousEntry(first.get()), nullptr);
    Held second = Held::Text(expected[1].c_str());
    EXPECT_EQ(testvalues::TextOf(map.PreviousEntry(second.get())->key), expected.front());
    // A key that is not in the map has no successor, so the step answers null rather than starting
    // again from the first pair.
    Held missing = Held::Text("nope");
    EXPECT_EQ(map.NextEntry(missing.get()), nullptr);

    CDS_Map small;
    for (int i = 0; i < 5; ++i) {
        const RValue key = Real(i);
        EXPECT_TRUE(small.Add(&key, &key));
    }
    // Deletes from the middle of a map that is still small, where the remaining pairs must stay
    // reachable.
    const RValue two = Real(2);
    small.Delete(&two);
    EXPECT_EQ(small.Count(), 4);
    EXPECT_EQ(small.Find(&two), nullptr);
    EXPECT_EQ(Walk(small).size(), 4u);
}

TEST(DsMap, SizesBelowOneGiveTheDefaultTable) {
    for (int32_t size : {0, -5}) {
        CDS_Map map(size);
        // A mask of 255 means 256 buckets, the default.
        EXPECT_EQ(map.table->mask, 255) << size;
    }
    // The mask is the size less one even when the size is no power of two. With a mask of 2, hash
    // & 2 can be only 0 or 2, so the keys crowd into few buckets, and all fifty must still be
    // found.
    CDS_Map odd(3);
    EXPECT_EQ(odd.table->mask, 2);
    for (int i = 0; i < 50; ++i) {
        const RValue key = Real(i);
        EXPECT_TRUE(odd.Add(&key, &key));
    }
    for (int i = 0; i < 50; ++i) {
        const RValue key = Real(i);
        EXPECT_EQ(NumberAt(odd, key), i);
    }
}

TEST(DsMap, ReplaceDeleteAndSingleEntrySteps) {
    CDS_Map map;
    Held key = Held::Text("only");
    const RValue one = Real(1), two = Real(2);
    // Replace answers whether the key was there before, not whether it stored something: the first
    // call adds the pair and returns false.
    EXPECT_FALSE(map.Replace(key.get(), &one)) << "a missing key is added";
    EXPECT_TRUE(map.Replace(key.get(), &two));
    EXPECT_EQ(NumberAt(map, *key), 2);
    EXPECT_EQ(map.FirstEntry(), map.LastEntry());
    EXPECT_EQ(map.NextEntry(key.get()), nullptr);
    EXPECT_EQ(map.PreviousEntry(key.get()), nullptr);
    map.Delete(key.get());
    // The second deletion finds nothing and must pass without effect.
    map.Delete(key.get());
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.FirstEntry(), nullptr);
}

TEST(DsMap, CopiesAndTheSelfCopyChangesNothing) {
    CDS_Map source(8), target;
    for (int i = 0; i < 20; ++i) {
        Held key = Held::Text(("key" + std::to_string(i)).c_str());
        Held value = Held::Text(("value" + std::to_string(i)).c_str());
        EXPECT_TRUE(source.Add(key.get(), value.get()));
    }
    const RValue one = Real(1);
    EXPECT_TRUE(target.Add(&one, &one));
    // Assign replaces the content instead of merging it: the target's own key 1 is gone
    // afterwards.
    EXPECT_TRUE(target.Assign(&source));
    EXPECT_EQ(Walk(target).size(), 20u);
    EXPECT_FALSE(target.Exists(&one));
    const std::vector<std::string> before = Walk(source);
    // A copy that emptied its target before reading the source would lose all the pairs here,
    // because the two are the same map.
    EXPECT_TRUE(source.Assign(&source));
    EXPECT_EQ(Walk(source), before);
    Held key = Held::Text("key3");
    EXPECT_EQ(testvalues::TextOf(source.Find(key.get())->value), "value3");
    CDS_Map empty;
    EXPECT_TRUE(target.Assign(&empty));
    EXPECT_TRUE(target.Empty());
}

TEST(DsMap, CreateFromPairsKeepsTheFirstValueOfARepeatedKey) {
    // Three pairs are passed, but "a" comes twice, so two are stored and the later 2.0 is dropped.
    // For "b" the text is not null and wins over the number 0.0.
    const int32_t id = DsMap_CreateFromPairs(3, "a", 1.0, nullptr, "b", 0.0, "text", "a", 2.0, nullptr);
    CDS_Map* map = DS_GetMap(id);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Count(), 2);
    Held a = Held::Text("a"), b = Held::Text("b");
    EXPECT_EQ(NumberAt(*map, *a), 1);
    EXPECT_EQ(testvalues::TextOf(map->Find(b.get())->value), "text");

    EXPECT_TRUE(DsMap_AddDoubleAt(id, "c", 3));
    EXPECT_TRUE(DsMap_AddBoolAt(id, "d", 1));
    // True here means that the id and the key were usable, not that a pair was stored. A null key,
    // a dead id and a negative id give false below.
    EXPECT_TRUE(DsMap_AddDoubleAt(id, "a", 9)) << "a present key is left unchanged";
    EXPECT_EQ(NumberAt(*map, *a), 1);
    Held d = Held::Text("d");
    EXPECT_EQ(RValue_GetKind(&map->Find(d.get())->value), RVK_BOOL);
    EXPECT_FALSE(DsMap_AddDoubleAt(id, nullptr, 1));
    EXPECT_FALSE(DsMap_AddDoubleAt(id + 1000, "x", 1));
    EXPECT_FALSE(DsMap_AddBoolAt(-1, "x", 1));

    DsMap_DeleteIndex(id);
    EXPECT_EQ(DS_GetMap(id), nullptr);
    EXPECT_FALSE(DsMap_AddDoubleAt(id, "c", 3));
    // Deleting an id that is already dead is allowed and does nothing.
    DsMap_DeleteIndex(id);
}

namespace {

// A large map's keys in iteration order, read from the table itself (a find-next walk is quadratic).
std::vector<std::string> LargeMapKeys(const CDS_Map& map) {
    std::vector<std::string> keys;
    for (const auto* node = map.table->First(); node != nullptr; node = map.table->Next(node))
        keys.push_back(testvalues::TextOf(node->data.key));
    return keys;
}

// Key i of the large map: the number i for even i, the text "s<i>" for odd i.
Held LargeMapKey(int i) {
    return i % 2 == 0 ? Held(Real(i)) : Held::Text(("s" + std::to_string(i)).c_str());
}

} // namespace

// Past as many pairs as buckets, lookups go through an index of their own: finds, misses, deletions and
// re-additions agree with the chains, which keep the order of bucket, then insertion.
TEST(DsMap, LargeMapsFindEveryKeyAndKeepTheBucketOrder) {
    // 3000 keys over 256 buckets make chains of about twelve pairs, far beyond the point where
    // lookups turn to the index.
    constexpr int kKeys = 3000;
    CDS_Map map;
    // The model's 256 buckets and the mask of 255 in the add helper must match the map's default
    // size, or the expected order would be wrong.
    std::vector<std::vector<int>> buckets(256);
    auto expectedOrder = [&] {
        std::vector<std::string> order;
        for (const auto& bucket : buckets)
            for (int i : bucket)
                order.push_back(testvalues::TextOf(*LargeMapKey(i)));
        return order;
    };
    // Adds to the map and to the model together. A failed ASSERT leaves only this lambda, not the
    // test, so a refused key is not added to the model either.
    auto add = [&](int i) {
        Held key = LargeMapKey(i);
        const RValue value = Real(i);
        ASSERT_TRUE(map.Add(key.get(), &value)) << i;
        buckets[CDS_Map::HashKey(key.get()) & 255].push_back(i);
    };
    auto expectPresent = [&](int i, bool present) {
        const DsPair* pair = map.Find(LargeMapKey(i).get());
        ASSERT_EQ(pair != nullptr, present) << i;
        if (present) {
            ASSERT_EQ(pair->value.val, i);
        }
    };
    for (int i = 0; i < kKeys; ++i)
        add(i);
    EXPECT_EQ(LargeMapKeys(map), expectedOrder());
    for (int i = 0; i < kKeys; ++i)
        expectPresent(i, true);
    // These 200 keys were never added, so the lookups must end in a miss even with the index well
    // filled.
    for (int i = kKeys; i < kKeys + 200; ++i)
        expectPresent(i, false);
    const RValue half = Real(0.5);
    EXPECT_EQ(map.Find(&half), nullptr);

    // Every third key goes, and comes back at the tail of its bucket.
    for (int i = 0; i < kKeys; i += 3) {
        // The map and the model lose the key together. Erasing from the middle of the vector keeps
        // the order of the others, as the chain must.
        map.Delete(LargeMapKey(i).get());
        auto& bucket = buckets[CDS_Map::HashKey(LargeMapKey(i).get()) & 255];
        bucket.erase(std::find(bucket.begin(), bucket.end(), i));
    }
    // Keys 0, 3, 6 and so on are deleted: (3000 + 2) / 3 = 1000 of them, which leaves 2000.
    EXPECT_EQ(map.Count(), kKeys - (kKeys + 2) / 3);
    for (int i = 0; i < kKeys; ++i)
        expectPresent(i, i % 3 != 0);
    EXPECT_EQ(LargeMapKeys(map), expectedOrder());
    for (int i = 0; i < kKeys; i += 3)
        add(i);
    // Key 7 is the text "s7"; 7 is no multiple of 3, so it has been in the map since the first
    // round.
    EXPECT_FALSE(map.Add(LargeMapKey(7).get(), &half)) << "a present key is still refused";
    EXPECT_EQ(LargeMapKeys(map), expectedOrder());
    for (int i = 0; i < kKeys; ++i)
        expectPresent(i, true);

    // The copy starts with 16 buckets instead of 256, so taking over the content must work
    // whatever size the target was made with.
    CDS_Map copy(16);
    EXPECT_TRUE(copy.Assign(&map));
    for (int i = 0; i < kKeys; ++i) {
        const DsPair* pair = copy.Find(LargeMapKey(i).get());
        ASSERT_NE(pair, nullptr) << i;
        ASSERT_EQ(pair->value.val, i);
    }

    // Clearing must empty the index along with the chains, or the lookup of key 1 could still find
    // its old pair.
    map.Clear();
    EXPECT_TRUE(map.Empty());
    expectPresent(1, false);
    for (auto& bucket : buckets)
        bucket.clear();
    // 300 pairs are again more than the 256 buckets, so the cleared map passes the index threshold
    // a second time.
    for (int i = 0; i < 300; ++i)
        add(i);
    for (int i = 0; i < 300; ++i)
        expectPresent(i, true);
    EXPECT_EQ(LargeMapKeys(map), expectedOrder());
}

namespace {

// A string whose bytes run on past a zero (json_decode can make one) is the key of its C text, on
// every lookup: it never adds a second pair under that text.
TEST(DsMap, AKeyWithAZeroByteIsItsCText) {
    CDS_Map map;
    Held plain = Held::Text("a");
    Held zero(Real(0));
    EXPECT_TRUE(map.Add(plain.get(), zero.get()));
    // Four bytes hold a, a zero, b and the closing zero, while the length given below is 3. The
    // value takes over this block, so the test does not free it.
    auto* bytes = static_cast<char*>(MemoryManager_Alloc(4, __FILE__, __LINE__, false));
    std::memcpy(bytes, "a\0b", 4);
    Held longer;
    RValue_SetStringTaking(longer.get(), bytes, 3);
    // The second round asks with the same value again, so an answer that changed after the first
    // lookup would be noticed.
    for (int round = 0; round < 2; ++round)
        EXPECT_FALSE(map.Add(longer.get(), zero.get())) << round;
    EXPECT_EQ(map.Count(), 1);
}

} // namespace
