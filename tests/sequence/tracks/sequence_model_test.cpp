// The sequence object model: change stamps, the asset tables, track lists and links, parameter names
// and the properties of a sequence.
#include "base/memory/memory_manager_control.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_track.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/sequence_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

namespace {

using seqtest::Value;
using testvalues::ErrorOf;
using testvalues::Real;

// The fixture takes everything from SequenceWorld and adds only the suite's name. Its tests work
// on state that outlives single objects: the change counter, the source of track ids and the
// sequence and curve tables. The tests that expect given slot numbers or a capacity therefore need
// tables that start out empty.
class SequenceModel : public seqtest::SequenceWorld {};

// The counter holds the stamp that the next construction takes. With the counter at 10, a is
// stamped 10, b is stamped 11 and the counter ends at 12, so nothing that takes a stamp may come
// between these lines.
TEST_F(SequenceModel, ConstructionsTakeConsecutiveStampsAndRaiseTheCounter) {
    const int32_t n = Sequence_GetChangeCounter();
    auto* a = Keep(new CCurvePoint());
    auto* b = Keep(new CCurvePoint());
    EXPECT_EQ(a->changeStamp, n);
    EXPECT_EQ(b->changeStamp, n + 1);
    EXPECT_EQ(Sequence_GetChangeCounter(), n + 2);
    // The comparison is strict: an object stamped n has not changed since n, but has changed since
    // n - 1.
    EXPECT_FALSE(a->IsChangedSince(n));
    EXPECT_TRUE(a->IsChangedSince(n - 1));
}

// Only the point is marked, yet each of the four objects above it has to report the change when
// asked.
TEST_F(SequenceModel, APointChangeShowsInItsChannelCurveRealKeyframeAndStore) {
    const CurveKeyed made = RealStoreOnCurve();
    const std::initializer_list<CSequenceBaseClass*> containers = {made.channel, made.curve,
                                                                   made.store->keys[0], made.store};
    // One below the counter is the newest stamp already handed out. The objects made so far cannot
    // be newer than it, while the next stamp taken is.
    const int32_t before = Sequence_GetChangeCounter() - 1;
    for (CSequenceBaseClass* object : containers)
        EXPECT_FALSE(object->IsChangedSince(before));
    made.point->MarkChanged();
    for (CSequenceBaseClass* object : containers)
        EXPECT_TRUE(object->IsChangedSince(before));
}

// Stamps are compared across the step from INT32_MAX to negative numbers, where a plain "greater
// than" would call the newer stamp the older one.
TEST_F(SequenceModel, ChangesPastTheCounterWrapStillShowAndRefreshTheSamples) {
    const int32_t saved = Sequence_GetChangeCounter();
    // Three stamps are left before the wrap: INT32_MAX - 2, INT32_MAX - 1 and INT32_MAX itself.
    // After the third the counter is negative, which is checked once the store and its curve are
    // made.
    Sequence_SetChangeCounter(INT32_MAX - 2);
    const CurveKeyed made = RealStoreOnCurve(); // its stamps lie on both sides of the wrap
    EXPECT_LT(Sequence_GetChangeCounter(), 0);
    made.point->value = 1;
    made.point->MarkChanged();
    // This evaluation comes before the second change on purpose: it makes samples from the value
    // 1, so that the later result of 2 can come only from samples made again.
    EXPECT_FLOAT_EQ(made.channel->Evaluate(0), 1);
    const std::initializer_list<CSequenceBaseClass*> containers = {made.channel, made.curve,
                                                                   made.store->keys[0], made.store};
    // Subtracting 1 directly would be signed overflow if the counter stood at INT32_MIN, so the
    // helper steps back instead.
    const int32_t before = Stamp32_Before(Sequence_GetChangeCounter());
    for (CSequenceBaseClass* object : containers)
        EXPECT_FALSE(object->IsChangedSince(before));
    made.point->value = 2;
    made.point->MarkChanged();
    for (CSequenceBaseClass* object : containers)
        EXPECT_TRUE(object->IsChangedSince(before));
    EXPECT_FLOAT_EQ(made.channel->Evaluate(0), 2) << "the samples are made again";
    // The counter is shared by the whole process. The checks above are EXPECTs, which do not leave
    // the function when they fail, so the saved value is put back in that case too.
    Sequence_SetChangeCounter(saved);
}

// Creation takes the next id, and past INT32_MAX it goes on from zero instead of into negative
// numbers. Lookup must still find the track with the largest id as well as the one made after the
// wrap.
TEST_F(SequenceModel, TrackIdsPastTheLargestStartAgainAtZeroPassingOverLiveTracks) {
    Track_Ids().SetNext(INT32_MAX);
    auto* largest = Keep(Track_New(TRACK_GRAPHIC));
    EXPECT_EQ(largest->id, INT32_MAX);
    // INT32_MAX now belongs to a live track, so the second creation has to pass it over and wrap.
    Track_Ids().SetNext(INT32_MAX);
    auto* wrapped = Keep(Track_New(TRACK_GRAPHIC));
    EXPECT_NE(wrapped->id, INT32_MAX);
    // The exact id is left open, because low ids may belong to live tracks, which are passed over
    // too.
    EXPECT_GE(wrapped->id, 0);
    EXPECT_EQ(Track_Find(INT32_MAX), largest);
    EXPECT_EQ(Track_Find(wrapped->id), wrapped);
}

// Three sequences take slots 0 to 2 of 4. Removing the first frees slot 0, which is filled before
// slot 3; the fifth sequence finds no free slot, so the capacity doubles to 8 and it gets slot 4.
TEST_F(SequenceModel, TablesReuseTheFirstFreeSlotAndDoubleWhenFull) {
    CSequence* first = CSequenceManager::NewSequence();
    EXPECT_NE(CSequenceManager::NewSequence(), nullptr);
    EXPECT_NE(CSequenceManager::NewSequence(), nullptr);
    EXPECT_EQ(CSequenceManager::SequenceCapacity(), 4);
    CSequenceManager::RemoveSequence(first);
    EXPECT_EQ(CSequenceManager::SequenceCount(), 2);
    EXPECT_EQ(CSequenceManager::NewSequence()->index, 0);
    EXPECT_EQ(CSequenceManager::NewSequence()->index, 3);
    CSequence* fifth = CSequenceManager::NewSequence();
    EXPECT_EQ(fifth->index, 4);
    EXPECT_EQ(CSequenceManager::SequenceCapacity(), 8);
    // Slot 0 belongs to another sequence by now. Clearing it by the old index would drop that one
    // and leave a count of 4, so removal has to look at which sequence the slot holds.
    CSequenceManager::RemoveSequence(first); // not an entry any more: nothing changes
    EXPECT_EQ(CSequenceManager::SequenceCount(), 5);
}

// Each item of the array goes to the head of the sequence's list, so writing 0, 1, 2 links them as
// 2, 1, 0. Reads follow the links, hence the index 2 - i below.
TEST_F(SequenceModel, TracksSetInOrderReadBackReversed) {
    CSequence* sequence = Keep(CSequenceManager::NewSequence());
    CSequenceBaseTrack* tracks[3] = {Track_New(TRACK_GRAPHIC), Track_New(TRACK_GROUP), Track_New(TRACK_REAL)};
    testvalues::Held array(Real(0));
    RefDynamicArrayOfRValue* items = Sequence_NewArrayResult(array.get(), 3);
    for (int32_t i = 0; i < 3; ++i)
        Sequence_SetArrayObject(items, i, tracks[i]);
    Write(sequence, "tracks", *array.get());
    testvalues::Held read(Read(sequence, "tracks"));
    ASSERT_EQ(RValue_GetKind(read.get()), RVK_ARRAY);
    ASSERT_EQ(read.get()->arr->length, 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(read.get()->arr->items[i].obj, tracks[2 - i]);
    // The middle track has index 1 in either direction. Index 3 is the first one out of range for
    // three tracks.
    testvalues::Held second(ReadElement(sequence, "tracks", 1));
    EXPECT_EQ(second.get()->obj, tracks[1]);
    EXPECT_EQ(ErrorOf([&] { testvalues::Held(ReadElement(sequence, "tracks", 3)); }),
              "trying to access index 3 from an array with 3 elements");
    EXPECT_EQ(ErrorOf([&] { Write(sequence, "tracks", *array.get(), 0); }),
              "Can't currently set an individual element of the tracks property");
    // A sequence is an object but not a track, so a check that merely asked for an object would
    // let it through. The error names the position of the bad item.
    Sequence_SetArrayObject(items, 1, sequence);
    EXPECT_EQ(ErrorOf([&] { Write(sequence, "tracks", *array.get()); }),
              "Entry 1 in array passed to tracks property is not a track");
    Write(sequence, "tracks", Real(5)); // not an array: unchanged
    // The head is still the one from the first write, after two writes that raised an error and
    // one that was ignored.
    EXPECT_EQ(sequence->tracks.first, tracks[2]);
}

// Putting a at the head twice would make a loop: b links to a, and a would then link to b. The
// expected list is b, a, so the second mention of a changes nothing.
TEST_F(SequenceModel, ATrackGivenTwiceIsListedOnce) {
    CSequence* sequence = Keep(CSequenceManager::NewSequence());
    CSequenceBaseTrack* a = Track_New(TRACK_GRAPHIC);
    CSequenceBaseTrack* b = Track_New(TRACK_GROUP);
    {
        // The array lives in an inner block so that it is released before the collection below,
        // which leaves the tracks to the sequence's list.
        testvalues::Held array(Real(0));
        RefDynamicArrayOfRValue* items = Sequence_NewArrayResult(array.get(), 3);
        Sequence_SetArrayObject(items, 0, a);
        Sequence_SetArrayObject(items, 1, b);
        Sequence_SetArrayObject(items, 2, a);
        Write(sequence, "tracks", *array.get());
    }
    // Walked with a bound, so that a loop in the links fails here instead of hanging.
    std::vector<CSequenceBaseTrack*> listed;
    for (CSequenceBaseTrack* track = sequence->tracks.first; track != nullptr && listed.size() < 8;
         track = track->next)
        listed.push_back(track);
    // An ASSERT, because the collection that follows would walk the same links and might not end
    // if they formed a loop.
    ASSERT_EQ(listed, (std::vector<CSequenceBaseTrack*>{b, a}));
    gctest::FinishPass();
    testvalues::Held read(Read(sequence, "tracks"));
    EXPECT_EQ(read.get()->arr->length, 2);
}

// Two ways of handling bad numbers meet here: modes out of range are refused with a console line
// and keep their old value, while length, volume and speed are moved to the nearest value allowed.
TEST_F(SequenceModel, PropertiesClampAndReportOutOfRangeModes) {
    CSequence* sequence = Keep(CSequenceManager::NewSequence());
    // 3 is one above the largest mode accepted below and -1 is one below zero, so both ends of the
    // range are tried.
    for (double mode : {3.0, -1.0}) {
        const std::string printed = DebugConsoleOutput([&] { Write(sequence, "loopmode", Real(mode)); });
        EXPECT_NE(printed.find("Trying to set loopmode property of sequence to out-of-bounds value"),
                  std::string::npos);
    }
    EXPECT_EQ(sequence->loopMode, 0);
    Write(sequence, "loopmode", Real(2));
    EXPECT_EQ(sequence->loopMode, 2);
    const std::string printed = DebugConsoleOutput([&] { Write(sequence, "playbackSpeedType", Real(2)); });
    EXPECT_EQ(printed,
              "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n");
    Write(sequence, "length", Real(-5));
    EXPECT_EQ(sequence->length, 0);
    Write(sequence, "volume", Real(-0.5));
    EXPECT_EQ(sequence->volume, 0);
    // 12.5 has an exact float form, so it reads back as the same double; a number such as 0.1
    // would not compare equal here.
    Write(sequence, "playbackSpeed", Real(12.5));
    EXPECT_EQ(Read(sequence, "playbackSpeed").val, 12.5);
    // Numbers past the float range are kept as its largest float of their sign.
    Write(sequence, "playbackSpeed", Real(-1e300));
    // Converting a double beyond the float range to float is undefined in C++, so the setter has
    // to limit the number before it converts.
    EXPECT_EQ(Read(sequence, "playbackSpeed").val, -std::numeric_limits<float>::max());
    Write(sequence, "length", Real(1e300));
    EXPECT_EQ(sequence->length, std::numeric_limits<float>::max());
    // Even index 0 is refused on a plain property: an access without an index is marked by
    // ARRAY_INDEX_NONE, not by zero.
    EXPECT_EQ(ErrorOf([&] { Write(sequence, "length", Real(1), 0); }),
              "trying to index a property which is not an array");
    // On a new sequence, an event that was not given reads as -1.
    EXPECT_EQ(Read(sequence, "event_step").val, -1);
}

// Writing an array of keyframes fills the store behind the property, and reading gives back the
// same keyframe objects, not copies of them.
TEST_F(SequenceModel, KeyframeArraysOfASequenceReplaceItsStore) {
    CSequence* sequence = Keep(CSequenceManager::NewSequence());
    auto* keyframe = new Keyframe(KEY_MOMENT);
    keyframe->position = 40;
    testvalues::Held array(Real(0));
    Sequence_SetArrayObject(Sequence_NewArrayResult(array.get(), 1), 0, keyframe);
    Write(sequence, "momentKeyframes", *array.get());
    ASSERT_EQ(sequence->momentStore->count, 1);
    EXPECT_EQ(sequence->momentStore->keys[0], keyframe);
    testvalues::Held read(Read(sequence, "momentKeyframes"));
    EXPECT_EQ(read.get()->arr->items[0].obj, keyframe);
    // The same array is used again with its one item swapped for a sequence, which is an object of
    // the wrong kind.
    Sequence_SetArrayObject(array.get()->arr, 0, sequence);
    EXPECT_EQ(ErrorOf([&] { Write(sequence, "messageEventKeyframes", *array.get()); }),
              "Invalid value found in keyframe array passed to keyframes property");
    // Without a store a read answers -1, while a write raises an error. The array still holds the
    // bad item, so the error expected here also shows that the store is checked before the items.
    sequence->messageEventStore = nullptr;
    EXPECT_EQ(Read(sequence, "messageEventKeyframes").val, -1);
    EXPECT_EQ(ErrorOf([&] { Write(sequence, "messageEventKeyframes", *array.get()); }),
              "Sequence data is corrupted");
}

// A message key's texts that memory refuses, answered with null or raised, stay as they were.
TEST_F(SequenceModel, MessageEventsRefusedMemoryStayAsTheyWere) {
    auto* key = Keep(static_cast<CMessageEventKey*>(Key_New(KEY_MESSAGE_EVENT)));
    // The second old text is null, so the check after a refusal can tell a text left null from one
    // turned into an empty string.
    const char* old[] = {"old", nullptr};
    const char* texts[] = {"first", "second"};
    ASSERT_TRUE(key->SetEvents(2, old));
    for (heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        // Declared outside the call because a raised error leaves SetEvents before the assignment.
        // The flag then keeps its false, which counts as a refusal just like a returned false.
        bool set = false;
        heapcountdown::EachRefusal(
            [&] { set = key->SetEvents(2, texts); },
            [&](const heapcountdown::Run&) {
                ASSERT_EQ(key->eventCount, 2);
                // Either both new texts are in place or both old ones are; a mix of "first" and
                // null would mean that the key was changed before all its memory was there.
                if (set) {
                    EXPECT_STREQ(key->events[0], "first");
                    EXPECT_STREQ(key->events[1], "second");
                    // After a success the old texts are put back, so that the next run starts from
                    // the same state and its refusal is compared with the right texts.
                    ASSERT_TRUE(key->SetEvents(2, old));
                } else {
                    EXPECT_STREQ(key->events[0], "old");
                    EXPECT_EQ(key->events[1], nullptr);
                }
                set = false;
            },
            answer);
    }
}

// A sequence made with one request refused, not raised, and the rest served: it is made whole, its event
// map with its block, or not at all.
TEST_F(SequenceModel, ASequenceWithOneRefusalIsMadeWholeOrNotAtAll) {
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] {
            // The checks below use the sequence without a null test, so a sequence that could not
            // be made has to leave this function before them. One that gets here must have its
            // event map's block and both stores.
            CSequence* sequence = Keep(new CSequence());
            EXPECT_GT(sequence->eventMap.Capacity(), 0);
            EXPECT_NE(sequence->messageEventStore, nullptr);
            EXPECT_NE(sequence->momentStore, nullptr);
        },
        [](bool) {}));
}

TEST_F(SequenceModel, LinksResolveByIdAndAChainBackIntoItselfEnds) {
    CSequenceBaseTrack* a = Keep(Track_New(TRACK_GRAPHIC));
    CSequenceBaseTrack* b = Keep(Track_New(TRACK_GRAPHIC));
    // Only b's store gets a keyframe, so the counts 0 and 1 below tell whose store a was reading.
    KeyChannelMap* map = KeyChannelMap_New();
    EXPECT_TRUE(map->Insert(0, Key_New(TRACK_GRAPHIC)));
    EXPECT_TRUE(b->store->AddKeyframe(3, 1, false, map));

    // An id that no track has: the link resolves to nothing, and the track falls back on its own
    // store.
    a->AddTag(new TagLink(Track_Ids().Peek() + 100));
    EXPECT_EQ(a->GetLinkedTrack(), nullptr);
    EXPECT_EQ(a->GetKeyframeCount(), 0);
    EXPECT_EQ(a->GetKeyframeStoreLinked(), a->store);

    // The newer link takes the place of the first one, which named no track.
    a->AddTag(new TagLink(b->id));
    EXPECT_EQ(a->GetLinkedTrack(), b);
    EXPECT_EQ(a->GetKeyframeCount(), 1);
    b->AddTag(new TagLink(a->id)); // a -> b -> a: the walk stops at b
    // From a the walk goes to b and would meet a next, so it ends at b; from b it ends at a. Each
    // of the two therefore reads the other's store.
    EXPECT_EQ(a->GetKeyframeStoreLinked(), b->store);
    EXPECT_EQ(b->GetKeyframeStoreLinked(), a->store);
    gctest::FinishPass(); // marking follows the links without looping
}

// Every track of a chain that runs into a loop ends where its own walk would meet a track again,
// whichever track asks first; the ends are found without asking for memory (the collector's marking
// asks for them).
TEST_F(SequenceModel, EveryTrackOfAChainIntoALoopEndsBeforeItsWalkMeetsATrackAgain) {
    // 0 -> 1 -> 2 -> 3 -> 4 -> 2: the loop 2, 3, 4.
    const size_t links[] = {1, 2, 3, 4, 2};
    // From 0 the walk is 0, 1, 2, 3, 4 and would meet 2 again, so it ends at 4. From 3 it is 3, 4,
    // 2 and ends at 2; from 4 it is 4, 2, 3 and ends at 3. Tracks of one loop thus have different
    // ends.
    const size_t ends[] = {4, 4, 4, 2, 3};
    // The orders start at the tail, inside the loop and at its last track, since an end found for
    // one track must not be handed to another that ends elsewhere. New tracks are made for each
    // order, so no answer carries over.
    for (const std::vector<size_t>& order :
         {std::vector<size_t>{0, 1, 2, 3, 4}, {3, 0, 4, 1, 2}, {4, 3, 2, 1, 0}, {1, 4, 0, 2, 3}}) {
        std::vector<CSequenceBaseTrack*> tracks;
        for (size_t i = 0; i < 5; ++i)
            tracks.push_back(Keep(Track_New(TRACK_GROUP)));
        // The links need a loop of their own: a link names its target by id, and a target may come
        // later in the list.
        for (size_t i = 0; i < 5; ++i)
            tracks[i]->AddTag(new TagLink(tracks[links[i]]->id));
        const uint64_t requests = MemoryManager_ThreadAllocationCount();
        for (const size_t asked : order)
            EXPECT_EQ(tracks[asked]->GetLinkEnd(), tracks[ends[asked]])
                << "track " << asked << ", first " << order[0];
        EXPECT_EQ(MemoryManager_ThreadAllocationCount(), requests);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(tracks[i]->GetLinkEnd(), tracks[ends[i]]) << "asked again: track " << i;
    }
}

// A chain whose end links to a track not made yet ends there, and runs on once that track is made.
TEST_F(SequenceModel, AChainRunsOnWhenTheTrackItsEndNamesIsMade) {
    CSequenceBaseTrack* first = Keep(Track_New(TRACK_GROUP));
    CSequenceBaseTrack* middle = Keep(Track_New(TRACK_GROUP));
    first->AddTag(new TagLink(middle->id));
    // Peek gives the id that the next track will get. No other track may be made before last, or
    // the link would name that one.
    middle->AddTag(new TagLink(Track_Ids().Peek()));
    EXPECT_EQ(first->GetLinkEnd(), middle);
    EXPECT_EQ(middle->GetLinkEnd(), middle);
    CSequenceBaseTrack* last = Keep(Track_New(TRACK_GROUP));
    // The end of first moves although neither first nor its own link was touched, so an end worked
    // out earlier must not outlive the making of a track.
    EXPECT_EQ(first->GetLinkEnd(), last);
    EXPECT_EQ(middle->GetLinkEnd(), last);
}

// A sequence of the table keeps alive everything its tracks hold, linked tracks' own stores and linked
// clip masks' parts included, since the tracks keep pointers to them.
TEST_F(SequenceModel, EverythingATableSequenceReachesSurvivesACollection) {
    // Neither the sequence nor the tracks are passed to Keep; the sequence's place in the table is
    // what has to hold them all.
    CSequence* sequence = CSequenceManager::NewSequence();
    CSequenceBaseTrack* target = Track_New(TRACK_GRAPHIC); // in no list: reached through the links only
    CSequenceBaseTrack* graphic = Track_New(TRACK_GRAPHIC);
    graphic->AddTag(new TagLink(target->id));
    // The linked track gets a keyframe in its own store as well. Marking that went only to the
    // store at the end of the link would lose this one.
    KeyChannelMap* own = KeyChannelMap_New();
    EXPECT_TRUE(own->Insert(0, Key_New(TRACK_GRAPHIC)));
    EXPECT_TRUE(graphic->store->AddKeyframe(0, 1, false, own));
    auto* clip = static_cast<CSequenceClipMaskTrack*>(Track_New(TRACK_CLIPMASK));
    clip->AddTag(new TagLink(target->id));
    clip->maskTrack = Track_New(TRACK_CLIPMASK_MASK);
    clip->subjectTrack = Track_New(TRACK_CLIPMASK_SUBJECT);
    CSequenceBaseTrack* real = Track_New(TRACK_REAL);
    CAnimCurve* owned = AnimCurve_Create();
    EXPECT_TRUE(real->AddOwnedCurve(owned));
    AnimCurve_Remove(owned); // kept by its track alone
    auto* key = static_cast<CRealTrackKey*>(Key_New(TRACK_REAL));
    // The key carries a curve made with new, not with AnimCurve_Create, and the curve leads on to
    // a channel and a point. Each is reached only through the one before it.
    key->curve = new CAnimCurve();
    auto* channel = new CAnimCurveChannel();
    auto* point = new CCurvePoint();
    EXPECT_TRUE(channel->SetPoints(&point, 1));
    EXPECT_TRUE(key->curve->SetChannels(&channel, 1));
    KeyChannelMap* map = KeyChannelMap_New();
    EXPECT_TRUE(map->Insert(0, key));
    EXPECT_TRUE(real->store->AddKeyframe(0, 1, false, map));
    graphic->subTracks.Add(graphic, real);
    real->parent = graphic;
    sequence->tracks.Add(sequence, clip);
    sequence->tracks.Add(sequence, graphic);

    const struct {
        const char* what;
        QXObjectBase* object;
    } reached[] = {
        {"linked track", target},
        {"own store of a linked track", graphic->store},
        {"its keyframe", graphic->store->keys[0]},
        {"mask of a linked clip mask", clip->maskTrack},
        {"subject of a linked clip mask", clip->subjectTrack},
        {"sub-track", real},
        {"owned curve", owned},
        {"real keyframe", real->store->keys[0]},
        {"real key", key},
        {"carried curve", key->curve},
        {"channel", channel},
        {"point", point},
    };
    // The watches are taken before the collection. Afterwards only they and the labels are used,
    // because the raw pointers in the rows may no longer point to live objects.
    std::vector<CWeakRef*> watches;
    for (const auto& row : reached)
        watches.push_back(gctest::Watch(row.object));
    gctest::FinishPass();
    GC_Collect(4);
    for (size_t i = 0; i < watches.size(); ++i)
        EXPECT_TRUE(gctest::Alive(watches[i])) << reached[i].what;
}

// One track goes through all the rows, so the last row also shows that an unknown name sets the
// parameter back to 0 instead of leaving the 23 of the row before.
TEST_F(SequenceModel, TrackNamesGiveTheirParameterWithoutRegardToCase) {
    CSequenceBaseTrack* track = Keep(Track_New(TRACK_REAL));
    const struct {
        const char* name;
        int32_t subType;
    } rows[] = {
        {"POSITION", 14}, {"Image_Angle", 8}, {"frame_size", 20}, {"paragraphSpacing", 23}, {"other", 0}};
    for (const auto& row : rows) {
        Sequence_ReplaceText(&track->name, row.name);
        track->SetParameterFromName();
        EXPECT_EQ(track->subType, row.subType) << row.name;
    }
}

TEST_F(SequenceModel, TracksLeaveTheTrackTableAndOwnedCurvesTheCurveTableWhenCollected) {
    CSequenceBaseTrack* track = Track_New(TRACK_GROUP);
    // The id and the curve's index are saved because the pointers must not be used once the
    // collection has run.
    const int32_t id = track->id;
    CAnimCurve* curve = AnimCurve_Create();
    EXPECT_TRUE(track->AddOwnedCurve(curve));
    const int32_t index = curve->index;
    // Finding the track first makes sure that the null after the collection comes from the
    // collection and not from a track that was not listed.
    EXPECT_EQ(Track_Find(id), track);
    gctest::FinishPass();
    GC_Collect(4);
    EXPECT_EQ(Track_Find(id), nullptr);
    EXPECT_EQ(AnimCurve_Get(index), nullptr);
}

} // namespace

namespace {

// Adds layer support to the world, which the room tests need before they add layers to a room.
class RoomSequences : public seqtest::SequenceWorld {
  protected:
    void SetUp() override {
        seqtest::SequenceWorld::SetUp();
        CLayerManager::Init();
    }
};

TEST_F(RoomSequences, ARoomListGetsASequenceLayerWithAnElementPerNamedSequence) {
    EXPECT_NE(CSequenceManager::NewSequence(), nullptr);
    EXPECT_NE(CSequenceManager::NewSequence(), nullptr);
    CRoom room;
    // The first number is the count, and four entries follow. Only sequences 0 and 1 exist, so -1
    // and 7 are passed over; 1 is added before 0, and adding at the head leaves the order 0, 1.
    const int32_t list[] = {4, 1, -1, 7, 0};
    CSequenceManager::AddRoomSequenceElements(&room, list);
    CLayer* layer = CLayerManager::GetLayerFromName(&room, "Sequence");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 0);
    EXPECT_GE(Layer_HighestDataLayerID, layer->id);
    std::vector<int32_t> indices;
    // The cast relies on this layer holding nothing but sequence elements.
    for (CLayerElement* element = layer->elementHead; element != nullptr; element = element->next)
        indices.push_back(static_cast<CSequenceLayerElement*>(element)->sequenceIndex);
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1})); // each new element goes to the head of the layer

    CRoom empty;
    // A count of zero makes no layer at all, not an empty one.
    const int32_t none[] = {0};
    CSequenceManager::AddRoomSequenceElements(&empty, none);
    EXPECT_EQ(CLayerManager::GetLayerFromName(&empty, "Sequence"), nullptr);
}

} // namespace
