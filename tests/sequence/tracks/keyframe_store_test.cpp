// Keyframe stores: ordered insertion, durations, the range searches and the defaults of new keys.
#include "sequence/objects/sequence_values.h"
#include "sequence/tracks/keyframe_store.h"
#include "support/heap_failure.h"
#include "support/script_error.h"
#include "support/sequence_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Stores here hold graphic keys. A test makes a store with Store and fills it through Add, which
// supplies the key map that AddKeyframe needs.
class KeyframeStores : public seqtest::SequenceWorld {
  protected:
    CKeyFrameStore* Store() { return Keep(new CKeyFrameStore(TRACK_GRAPHIC)); }

    // Puts one key of the store's own key type on channel 0, so the store is given a filled map.
    // After success the map must not be touched here again; after a refusal it is deleted here.
    static bool Add(CKeyFrameStore* store, float position, float length, bool stretch = false) {
        KeyChannelMap* map = KeyChannelMap_New();
        EXPECT_TRUE(map->Insert(0, Key_New(store->keyType)));
        if (store->AddKeyframe(position, length, stretch, map)) return true;
        delete map; // refused: the map stays the caller's
        return false;
    }
};

TEST_F(KeyframeStores, InsertKeepsPositionsAscendingAndRefusesADuplicate) {
    CKeyFrameStore* store = Store();
    EXPECT_EQ(store->capacity, 0);
    // Capacity grows only when an insertion does not fit: 0 to 1, 1 to 2, then the third keyframe
    // takes it from 2 to 4.
    const int32_t expectedCapacity[] = {1, 2, 4};
    // This order covers the three cases of insertion: into an empty list, before the first
    // keyframe, and between two.
    const float positions[] = {10, 0, 5};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(Add(store, positions[i], 1));
        EXPECT_EQ(store->capacity, expectedCapacity[i]);
    }
    // The position alone makes a duplicate: the length of 2 differs from the stored 1, and the
    // check of keys[1] shows that the old keyframe stays.
    EXPECT_FALSE(Add(store, 5, 2));
    ASSERT_EQ(store->GetKeyCount(), 3);
    EXPECT_EQ(store->keys[0]->position, 0);
    EXPECT_EQ(store->keys[1]->position, 5);
    EXPECT_EQ(store->keys[2]->position, 10);
    EXPECT_EQ(store->keys[1]->length, 1);
}

// A key list that cannot grow refuses the new keyframe, or the new set, and keeps the keyframes it holds.
TEST_F(KeyframeStores, AListThatCannotGrowKeepsItsKeyframes) {
    CKeyFrameStore* store = Store();
    // Four keyframes fill the capacity of 4 exactly, so that one more has to ask the heap for a
    // larger list.
    for (float position : {0.0f, 5.0f, 10.0f, 15.0f})
        ASSERT_TRUE(Add(store, position, 1));
    ASSERT_EQ(store->capacity, 4);
    KeyChannelMap* map = KeyChannelMap_New();
    // Five entries made from the four held keyframes, with the first repeated. This exceeds the
    // capacity without building another keyframe.
    std::vector<Keyframe*> five(store->keys, store->keys + 4);
    five.push_back(store->keys[0]);
    testvalues::Held array;
    // The script array is built before the heap starts to fail, so that the refusals below come
    // from the store and not from the test's own preparation.
    RefDynamicArrayOfRValue* elements = Sequence_NewArrayResult(array.get(), 5);
    for (int32_t i = 0; i < 5; ++i)
        Sequence_SetArrayObject(elements, i, five[static_cast<size_t>(i)]);
    {
        testvalues::MutedErrors muted;
        ScopedHeapFailure failing;
        EXPECT_FALSE(store->AddKeyframe(20, 1, false, map));
        EXPECT_FALSE(store->SetKeyframes(five.data(), 5));
        // The result of this call is not looked at, so its refusal shows only in the unchanged
        // count, capacity and positions below.
        KeyframeStore_ReplaceKeyframes(store, array.get());
    }
    delete map; // refused: the map stays the caller's
    ASSERT_EQ(store->GetKeyCount(), 4);
    EXPECT_EQ(store->capacity, 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(store->keys[i]->position, 5.0f * i);
}

TEST_F(KeyframeStores, DurationsFollowStretchToTheNextKeyframeOrTheEnd) {
    CKeyFrameStore* store = Store();
    Add(store, 0, 4, true);
    Add(store, 10, 3);
    Add(store, 20, 3, true);
    // A stretched keyframe ignores its length of 4 and ends one frame before the next one: 10 - 0
    // - 1 = 9.
    EXPECT_EQ(store->GetKeyDuration(0, 30), 9);
    EXPECT_EQ(store->GetKeyDuration(1, 30), 3);
    // With no next keyframe the stretch runs to the end passed in: 30 - 20 - 1 = 9.
    EXPECT_EQ(store->GetKeyDuration(2, 30), 9);
    // An index past the last keyframe, or a negative one, gives a duration of 0.
    EXPECT_EQ(store->GetKeyDuration(3, 30), 0);
    EXPECT_EQ(store->GetKeyDuration(-1, 30), 0);
}

TEST_F(KeyframeStores, FindKeyRangeOverTwoKeyframes) {
    CKeyFrameStore* store = Store();
    Add(store, 0, 5);
    Add(store, 10, 5);
    // The results follow the travel from a to b, so 12 to 2 gives first 1 and last 0. From 0 to
    // 10, only keyframe 0 is found with end 60 and not inclusive, but both with end 10 and
    // inclusive.
    const struct {
        float a, b, direction;
        bool inclusive;
        float end;
        bool found;
        int32_t first, last;
    } rows[] = {
        {2, 12, 1, false, 60, true, 0, 1},  {5, 10, 1, false, 60, true, 0, 0},
        {12, 2, 1, false, 60, true, 1, 0},  {5, 10, -1, false, 60, true, 1, 1},
        {10, 5, -1, false, 60, true, 1, 1}, {16, 20, 1, false, 60, false, -1, -1},
        {12, 15, 1, true, 15, true, 1, 1},  {0, 10, 1, true, 10, true, 0, 1},
        {0, 10, 1, false, 60, true, 0, 0},  {0, 3, -1, true, 60, true, 0, 0},
    };
    for (const auto& row : rows) {
        int32_t first = -1, last = -1;
        EXPECT_EQ(store->FindKeyRange(row.a, row.b, row.direction, row.inclusive, row.end, &first, &last),
                  row.found)
            << row.a << ".." << row.b;
        if (!row.found) continue;
        EXPECT_EQ(first, row.first) << row.a << ".." << row.b;
        EXPECT_EQ(last, row.last) << row.a << ".." << row.b;
    }
}

TEST_F(KeyframeStores, FindKeysInRangeSplitsWrapsIntoTwoLegs) {
    CKeyFrameStore* store = Store();
    Add(store, 2, 1);
    Add(store, 57, 1);
    // An index of -1 marks a leg that meets no keyframe. In the last row the keyframe at 57 ends
    // at 58, so the leg from 58.5 to 60 misses it and the leg back from 60 to 56 finds it.
    const struct {
        int32_t mode;
        float from, to, direction;
        bool wrapped;
        int32_t first[2], last[2];
    } rows[] = {
        {1, 55, 5, 1, true, {1, 0}, {1, 0}},        // loop forward: (55, 60) then (0, 5)
        {1, 5, 55, -1, true, {0, 1}, {0, 1}},       // loop backward: (5, 0) then (60, 55)
        {0, 0, 10, 1, false, {0, -1}, {0, -1}},     // once
        {2, 5, 3, 1, true, {0, 0}, {0, 0}},         // ping-pong at the start: back to 0, then forward
        {2, 58.5f, 56, -1, true, {-1, 1}, {-1, 1}}, // ping-pong at the end: (58.5, 60) back, then (60, 56)
    };
    for (const auto& row : rows) {
        // The arrays are left unset on purpose of the check: the search itself has to write both
        // legs, with -1 for a leg it does not use.
        int32_t first[2], last[2];
        store->FindKeysInRange(row.mode, 1, 60, row.from, row.to, row.direction, first, last, false,
                               row.wrapped);
        for (int32_t leg = 0; leg < 2; ++leg) {
            EXPECT_EQ(first[leg], row.first[leg])
                << "mode " << row.mode << " from " << row.from << " leg " << leg;
            EXPECT_EQ(last[leg], row.last[leg])
                << "mode " << row.mode << " from " << row.from << " leg " << leg;
        }
    }
    int32_t first[2], last[2];
    // Mode 3 is not among the modes of the table above, and the search reports that by returning
    // false.
    EXPECT_FALSE(store->FindKeysInRange(3, 1, 60, 0, 10, 1, first, last, false, false));
}

TEST_F(KeyframeStores, NewKeysCarryTheirClassDefaults) {
    auto* colour = static_cast<CColorTrackKey*>(Keep(Key_New(TRACK_COLOUR)));
    EXPECT_EQ(colour->colour, 0xFFFFFFFFu);
    EXPECT_EQ(colour->curveIndex, -1);
    EXPECT_EQ(colour->curve, nullptr);
    EXPECT_EQ(static_cast<CSpriteFramesTrackKey*>(Keep(Key_New(TRACK_SPRITE_FRAMES)))->imageIndex, 0);
    EXPECT_EQ(static_cast<CParticleTrackKey*>(Keep(Key_New(TRACK_PARTICLE)))->particleSystemIndex, -1);
    EXPECT_EQ(static_cast<CInstanceTrackKey*>(Keep(Key_New(TRACK_INSTANCE)))->objectIndex, -1);
    // The event of a moment key is read as a script variable, where -1 means that no function is
    // bound.
    EXPECT_EQ(Keep(Key_New(KEY_MOMENT))->FindVariable("event")->val, -1);
    EXPECT_EQ(Key_New(12), nullptr);
}

TEST_F(KeyframeStores, ARealKeyframeFollowsItsKeysAndTheirCurves) {
    const CurveKeyed made = RealStoreOnCurve();
    Keyframe* keyframe = made.store->keys[0];
    int32_t stamp = keyframe->changeStamp;
    EXPECT_FALSE(keyframe->IsChangedSince(stamp));
    made.key->MarkChanged();
    EXPECT_TRUE(keyframe->IsChangedSince(stamp));
    // The stamp is taken again after the key's change, so that the next checks measure the change
    // of the curve point alone.
    stamp = keyframe->changeStamp;
    made.point->MarkChanged();
    EXPECT_TRUE(keyframe->IsChangedSince(stamp));
    EXPECT_TRUE(made.store->IsChangedSince(stamp));
}

} // namespace
