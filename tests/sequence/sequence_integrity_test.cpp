// The integrity rules of the sequence family: an engine with nothing loaded and a room playing sequences
// keep them all, and each kind of broken link is reported.
#include "sequence/playback_world.h"

#include "base/integrity/integrity_check.h"
#include "gfx/particle/particle_system.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "sequence/objects/sequence_object.h"
#include "sequence/sequence_integrity.h"
#include "sequence/tracks/sequence_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace seqplay;

namespace {

std::vector<std::string> BrokenSequenceRules() {
    // Each call starts with an empty report, so the answer describes the links as they stand now.
    // An empty list means that no rule is broken.
    IntegrityReport report;
    Sequence_CheckIntegrity(report);
    std::vector<std::string> rules;
    for (const IntegrityFault& fault : report.Faults())
        rules.push_back(fault.rule);
    return rules;
}

bool Reports(const std::vector<std::string>& rules, const std::string& part) {
    // A part of the text is enough, because a fault's wording may say more around it than a row
    // spells out.
    return std::any_of(rules.begin(), rules.end(),
                       [&](const std::string& rule) { return rule.find(part) != std::string::npos; });
}

class SequenceIntegrity : public PlaybackWorld {
  protected:
    // Two elements playing a sequence whose instance track makes an instance of object 0 at frame 0.
    void PlayTwo() {
        // The one word of the key is the index of the object, 0. The ASSERT macros leave only this
        // helper when they fail, not the test that called it.
        ASSERT_TRUE(Load({Sequence(1, 60, {Track("KVInstanceTrack", "actors", {Frame(0, 30, {Words(0, {0})})})})},
                         {world::Object("actor")}));
        first = Play(0);
        second = Play(0);
        Update();
        Update();
        a = InstanceOf(first);
        b = InstanceOf(second);
        // The sequence has one instance track, so one entry is expected here; with more, the last
        // one visited would win. The instance comes from a, and the rows below rely on its
        // belonging to a and not to b.
        a->instanceMap.ForEach([&](auto& entry) { made = InstanceMap_Find(entry.value.instanceId); });
        ASSERT_NE(made, nullptr);
    }

    // The members go in pairs: first plays a, second plays b. The pointers are taken before any
    // link is broken, so a row can still reach the instances after it has changed an element's
    // index.
    CSequenceLayerElement* first = nullptr;
    CSequenceLayerElement* second = nullptr;
    CSequenceInstance* a = nullptr;
    CSequenceInstance* b = nullptr;
    CInstance* made = nullptr;
};

TEST_F(SequenceIntegrity, NothingLoadedAndARoomPlayingSequencesKeepEveryRule) {
    // Runs before anything is loaded, when the fixture has made no more than an empty room.
    EXPECT_EQ(BrokenSequenceRules(), std::vector<std::string>{});
    PlayTwo();
    EXPECT_EQ(made->sequenceInstance, a);
    EXPECT_EQ(BrokenSequenceRules(), std::vector<std::string>{});
    CSequenceInstanceOps::Pause(a);
    EXPECT_EQ(BrokenSequenceRules(), std::vector<std::string>{});
    // The second element plays on, so this check covers both its links and any that the removal of
    // the first could leave behind.
    CLayerManager::RemoveElement(m_room.get(), first->id, true, true);
    EXPECT_EQ(BrokenSequenceRules(), std::vector<std::string>{});
}

// Each row breaks one link and answers how to mend it; the check names the rule, then finds the world
// whole again.
TEST_F(SequenceIntegrity, EachBrokenLinkIsReported) {
    PlayTwo();
    CSequence* sequence = CSequenceManager::GetSequence(0);
    CSequenceBaseTrack* track = sequence->tracks.first;
    // A system that really exists. The rows on missing keys and shared systems use it so that they
    // don't also break the rule on unknown systems, which has a row of its own with the number 77.
    const int32_t system = ParticleSystem_NewRecord();
    const struct {
        const char* rule;
        // Calling it breaks the link and returns a second function that mends it. The mend runs
        // after the row's lambda has returned, so it may refer only to variables of the test or to
        // its own copies.
        std::function<std::function<void()>()> breakLink;
    } rows[] = {
        {"the sequence in this slot of its table has the index 4",
         [&] {
             sequence->index = 4;
             return [&] { sequence->index = 0; };
         }},
        {"the sequence instance in this slot of its table has the index 9",
         [&] {
             // The old index is a local of this lambda and is gone when the mend runs, hence the
             // capture by copy. The number 9 is also in the rule text above; change them together.
             const int32_t index = std::exchange(a->index, 9);
             return [&, index] { a->index = index; };
         }},
        {"the track table holds the track of id",
         [&] {
             // Only the track changes, while the table still files it under the old id. Adding and
             // then subtracting restores the id without having to know its value.
             track->id += 1000;
             return [&] { track->id -= 1000; };
         }},
        {"the evaluation stack holds 1 objects",
         [&] {
             Sequence_EvalStackPush(sequence);
             return [] { Sequence_EvalStackPop(); };
         }},
        {"the sequence element names the instance 50, which the table does not hold",
         [&] {
             const int32_t index = std::exchange(first->instanceIndex, 50);
             return [&, index] { first->instanceIndex = index; };
         }},
        {"is not in its room's list of sequence elements",
         [&] {
             m_room->RemoveSequenceElementId(first->id);
             return [&] { m_room->AddSequenceElementId(first->id); };
         }},
        {"is listed 2 times in its room's list",
         [&] {
             // The mend takes the id out once and has to leave the other entry, or the check at
             // the end of the row would find the element unlisted.
             m_room->AddSequenceElementId(first->id);
             return [&] { m_room->RemoveSequenceElementId(first->id); };
         }},
        {"names an id (1 times) that is no sequence element",
         [&] {
             m_room->AddSequenceElementId(4242);
             return [&] { m_room->RemoveSequenceElementId(4242); };
         }},
        {"the sequence instance is played by 2 sequence elements",
         [&] {
             // Both elements now name a, and b is left without an element. More than one rule may
             // break at once, which is why Reports looks for the wanted one among them all.
             const int32_t index = std::exchange(second->instanceIndex, first->instanceIndex);
             return [&, index] { second->instanceIndex = index; };
         }},
        {"the sequence instance names the element 777",
         [&] {
             const int32_t id = std::exchange(a->elementId, 777);
             return [&, id] { a->elementId = id; };
         }},
        {"names the particle system 77, which does not exist",
         [&] {
             // Both maps get an entry for 5, so that the unknown system is the fault and not a
             // missing key entry, which is the next row's case.
             EXPECT_TRUE(a->particleMap.Insert(5, 77));
             EXPECT_TRUE(a->particleKeyMap.Insert(5, nullptr));
             return [&] {
                 a->particleMap.Remove(5);
                 a->particleKeyMap.Remove(5);
             };
         }},
        {"has a system but no key on record",
         [&] {
             EXPECT_TRUE(a->particleMap.Insert(5, system));
             return [&] { a->particleMap.Remove(5); };
         }},
        {"belongs to another track as well",
         [&] {
             // Two track ids, 5 and 6, share one existing system, and both have a key entry, so
             // the sharing is what is wrong.
             for (int32_t id : {5, 6}) {
                 EXPECT_TRUE(a->particleMap.Insert(id, system));
                 EXPECT_TRUE(a->particleKeyMap.Insert(id, nullptr));
             }
             return [&] {
                 for (int32_t id : {5, 6}) {
                     a->particleMap.Remove(id);
                     a->particleKeyMap.Remove(id);
                 }
             };
         }},
        {"an entry of the instance tracks' map has no key",
         [&] {
             CTrackKeyBase* key = nullptr;
             // A single variable holds the key because the map has a single entry. With more, the
             // mend would give them all the last key seen.
             a->instanceMap.ForEach([&](auto& entry) { key = std::exchange(entry.value.key, nullptr); });
             return [&, key] { a->instanceMap.ForEach([&](auto& entry) { entry.value.key = key; }); };
         }},
        {"the instance is in a sequence but names no sequence instance",
         [&] {
             made->sequenceInstance = nullptr;
             return [&] { made->sequenceInstance = a; };
         }},
        {"whose instance tracks do not hold it",
         [&] {
             // Here b is a real instance in the table, but its own instance tracks made another
             // object instance, not this one.
             made->sequenceInstance = b;
             return [&] { made->sequenceInstance = a; };
         }},
        {"the instance names a sequence instance that the table does not hold",
         [&] {
             made->sequenceInstance = Keep(new CSequenceInstance());
             return [&] { made->sequenceInstance = a; };
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        const std::function<void()> mend = row.breakLink();
        // EXPECT and not ASSERT: a failing row must still go on to its mend, or the rows after it
        // and the teardown would meet the broken link.
        EXPECT_TRUE(Reports(BrokenSequenceRules(), row.rule)) << testing::PrintToString(BrokenSequenceRules());
        mend();
        // Proves that the mend worked, so that no fault carries over into the next row.
        EXPECT_EQ(BrokenSequenceRules(), std::vector<std::string>{});
    }
    // The record was made by hand for these rows and no track owns it once they are mended, so the
    // test frees it itself.
    ParticleSystem_FreeRecord(system);
}

} // namespace
