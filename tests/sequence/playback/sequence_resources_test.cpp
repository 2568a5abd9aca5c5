// What playing sequences own: audio keys on a recording audio stand-in, instance keys with their
// visibility hand-over, overrides and release, and the transform an instance takes from its track.
#include "sequence/playback_world.h"

#include "base/integrity/integrity_check.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "runtime/gc/gc.h"
#include "runtime/runtime_integrity.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace seqplay;

namespace {

class SequenceResources : public PlaybackWorld {
  protected:
    // The recorded audio calls since the last look, then forgotten.
    static std::vector<std::string> Calls() {
        std::vector<std::string> calls = std::move(Audio().calls);
        Audio().calls.clear();
        return calls;
    }

    void UpdateTimes(int count) {
        for (int i = 0; i < count; ++i)
            Update();
    }
};

// An audio key at 10, sound 5, looping (playback mode 0).
SequenceInfo AudioSequence(float speed, float length = 10) {
    SequenceInfo sequence =
        Sequence(1, 120, {Track("KVAudioTrack", "sound", {Frame(10, length, {Words(0, {5, 0, 0})})})});
    sequence.playbackSpeed = speed;
    return sequence;
}

TEST_F(SequenceResources, AnAudioKeyPlaysWhileTheHeadIsInsideIt) {
    ASSERT_TRUE(Load({AudioSequence(30)}));
    CSequenceInstance* instance = InstanceOf(Play(0));
    UpdateTimes(9);
    EXPECT_TRUE(Calls().empty()) << "the emitter is made at the first update, nothing plays yet";
    EXPECT_TRUE(Audio().emitters.at(100));

    Update(); // head 10: inside the key
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play 1000 sound 5 on 100 loop", "seek 1000 0.000"}));
    EXPECT_EQ(instance->activeTracks->soundIndex, 1000);
    EXPECT_EQ(instance->activeTracks->emitterIndex, 100);
    UpdateTimes(9); // up to 19: still the same voice
    EXPECT_TRUE(Calls().empty());
    Update(); // 20: left the key
    EXPECT_EQ(Calls(), (std::vector<std::string>{"stop 1000"}));

    instance->headPosition = instance->prevHeadPosition = 15;
    Update(); // re-entered at 16: six frames in, at 30 frames a second
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play 1001 sound 5 on 100 loop", "seek 1001 0.200"}));
    instance->headDirection = -1;
    Update(); // back to 15: restarted from the far end of the key, 10 + 10 - 1 - 15 frames in
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"stop 1001", "play 1002 sound 5 on 100 loop", "seek 1002 0.133"}));

    CSequenceInstanceOps::Pause(instance);
    CSequenceInstanceOps::Pause(instance);
    CSequenceInstanceOps::Play(instance);
    CSequenceInstanceOps::Play(instance);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"pause 1002", "resume 1002"}));

    CSequenceInstanceOps::ReleaseTrackResources(instance);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"stop 1002", "free 100"}));
}

TEST_F(SequenceResources, TheOffsetIsInSecondsOfTheSequencesRate) {
    ASSERT_TRUE(Load({AudioSequence(60, 100)}));
    CSequenceInstance* instance = InstanceOf(Play(0));
    instance->headPosition = 38; // one update at 60 frames a second: two frames on, 30 into the key
    Update();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"play 1000 sound 5 on 100 loop", "seek 1000 0.500"}));
}

// Instance keys of objects 0 ("first") at 0 and 1 ("second") at 30, each lasting 30 frames.
SequenceInfo InstanceSequence() {
    return Sequence(1, 60,
                    {Track("KVInstanceTrack", "actors",
                           {Frame(0, 30, {Words(0, {0})}), Frame(30, 30, {Words(0, {1})})})});
}

std::vector<ObjectInfo> Objects() {
    return {world::Object("first"), world::Object("second"), world::Object("replacement")};
}

bool Visible(const CInstance* instance) {
    return (instance->flags & INSTANCE_VISIBLE) != 0;
}

// The instance of the object the sequence made, or null.
CInstance* MadeOf(const CSequenceInstance* instance, int32_t object) {
    CInstance* found = nullptr;
    const_cast<CSequenceInstance*>(instance)->instanceMap.ForEach([&](auto& entry) {
        CInstance* made = InstanceMap_Find(entry.value.instanceId);
        if (made != nullptr && made->object_index == object) found = made;
    });
    return found;
}

TEST_F(SequenceResources, InstanceKeysHandVisibilityOver) {
    ASSERT_TRUE(Load({InstanceSequence()}, Objects()));
    CSequenceInstance* instance = InstanceOf(Play(0));
    Update();
    CInstance* first = MadeOf(instance, 0);
    CInstance* second = MadeOf(instance, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->sequenceInstance, instance);
    EXPECT_EQ(first->flags & (INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_DRIVEN),
              INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_DRIVEN);
    EXPECT_TRUE(Visible(first));
    EXPECT_FALSE(Visible(second));
    EXPECT_EQ(instance->activeTracks->instanceID, first->id);
    instance->headPosition = 29;
    Update();
    EXPECT_FALSE(Visible(first));
    EXPECT_TRUE(Visible(second));
    EXPECT_EQ(instance->activeTracks->instanceID, second->id);
}

TEST_F(SequenceResources, OverridesReplaceTheObjectOrDriveAnInstanceThatOutlivesTheRelease) {
    ASSERT_TRUE(Load({InstanceSequence()}, Objects()));
    CSequenceInstance* instance = InstanceOf(Play(0));
    CInstance* outsider = m_room->CreateInstance(5, 5, 1);
    // Before the first update, as sequence_instance_override_object does it: object 0 becomes the
    // replacement object, object 1 the existing instance.
    CSequence* sequence = CSequenceManager::GetSequence(0);
    Sequence_EvalStackPush(sequence);
    Sequence_SetUpInstances(instance, sequence->tracks.first, 0, 2, -1);
    Sequence_SetUpInstances(instance, sequence->tracks.first, 1, outsider->id, -1);
    Sequence_EvalStackPop();
    Update();
    CInstance* made = MadeOf(instance, 2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(MadeOf(instance, 0), nullptr);
    EXPECT_EQ(MadeOf(instance, 1), outsider);
    instance->headPosition = 29;
    Update();
    EXPECT_EQ(instance->activeTracks->instanceID, outsider->id);
    EXPECT_EQ(outsider->sequenceInstance, instance);

    CSequenceInstanceOps::ReleaseTrackResources(instance);
    EXPECT_NE(made->flags & INSTANCE_DEAD, 0u) << "made by the sequence: destroyed";
    EXPECT_EQ(outsider->flags & INSTANCE_DEAD, 0u) << "driven only: lives on";
    EXPECT_EQ(outsider->flags & (INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_DRIVEN), 0u);
    EXPECT_EQ(outsider->sequenceInstance, nullptr);
}

// The instances a sequence made, released while the heap refuses (each request in turn): each is either
// still its track's, in the sequence, or destroyed; none is forgotten by its track while it still names
// the sequence instance.
TEST_F(SequenceResources, AReleaseRefusedMemoryForgetsNoInstanceOfItsTracks) {
    ASSERT_TRUE(Load({InstanceSequence()}, Objects()));
    CSequenceInstance* instance = InstanceOf(Play(0));
    Update();
    const int32_t first = MadeOf(instance, 0)->id, second = MadeOf(instance, 1)->id;
    const auto entryOf = [instance](int32_t id) {
        bool found = false;
        instance->instanceMap.ForEach([&](auto& entry) { found = found || entry.value.instanceId == id; });
        return found;
    };
    EXPECT_TRUE(
        heapcountdown::EachSingleRefusal([&] { CSequenceInstanceOps::ReleaseTrackResources(instance); },
                                         [&](bool threw) {
                                             for (const int32_t id : {first, second}) {
                                                 const CInstance* made = InstanceMap_Find(id);
                                                 ASSERT_NE(made, nullptr);
                                                 const bool destroyed = (made->flags & INSTANCE_GONE) != 0;
                                                 if (!threw) {
                                                     EXPECT_TRUE(destroyed) << id;
                                                 }
                                                 if (destroyed) continue;
                                                 EXPECT_TRUE(entryOf(id)) << id;
                                                 EXPECT_EQ(made->sequenceInstance, instance) << id;
                                             }
                                         }));
}

// An object override given again while the heap refuses (each request in turn): the key keeps its entry,
// with the old override or the new one; a refusal never loses it.
TEST_F(SequenceResources, AnOverrideRefusedMemoryKeepsTheOldOne) {
    ASSERT_TRUE(Load({InstanceSequence()}, Objects()));
    CSequenceInstance* instance = InstanceOf(Play(0));
    CSequence* sequence = CSequenceManager::GetSequence(0);
    const SequenceEvalScope onStack(sequence);
    Sequence_SetUpInstances(instance, sequence->tracks.first, 0, 2, -1); // the second key makes its own
    const int32_t entries = instance->instanceMap.Count();
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] { Sequence_SetUpInstances(instance, sequence->tracks.first, 0, 1, -1); },
        [&](bool) {
            EXPECT_EQ(instance->instanceMap.Count(), entries);
            int32_t overridden = 0;
            instance->instanceMap.ForEach([&](auto& entry) {
                overridden += entry.value.overrideObject == 2 || entry.value.overrideObject == 1 ? 1 : 0;
            });
            EXPECT_EQ(overridden, 1);
        }));
}

// An old sequence instance given an override, as sequence_instance_override_object does it: the key it
// does not override makes an instance, which the sequence instance holds from then on (its mark reaches
// it), so the collector's remembered sets must have the store on record. The sequence and its keys are
// as old as the sequence instance, as a game's loaded ones are: no store of a key puts the sequence
// instance on record for it.
TEST_F(SequenceResources, AnOldSequenceInstanceHasTheInstancesItsSetUpMakesOnRecord) {
    Runtime_AddIntegrityFamilies();
    GC_SetLoadingGameData(true); // made in the oldest generation
    ASSERT_TRUE(Load({InstanceSequence()}, Objects()));
    CSequenceInstance* instance = InstanceOf(Play(0));
    GC_SetLoadingGameData(false);
    ASSERT_GT(instance->generation, 1);
    CSequence* sequence = CSequenceManager::GetSequence(0);
    const SequenceEvalScope onStack(sequence);
    Sequence_SetUpInstances(instance, sequence->tracks.first, 0, 2, -1);
    const CInstance* made = MadeOf(instance, 1);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->generation, 0);
    std::string faults;
    for (const IntegrityFault& fault : Integrity_Check("collector"))
        faults += "#" + std::to_string(fault.id) + ": " + fault.rule + "\n";
    EXPECT_EQ(faults, "");
}

// The live instances of the room made from the object.
int32_t LiveOf(int32_t object) {
    int32_t count = 0;
    InstanceIdMap_ForEach([&](CInstance* instance) {
        if (instance->object_index == object && (instance->flags & INSTANCE_DEAD) == 0) ++count;
    });
    return count;
}

// The Create event of the first key's instance destroys the sequence element: the release has passed
// and no key makes an instance that nothing would destroy.
TEST_F(SequenceResources, ACreateEventThatDestroysTheElementEndsTheSetUp) {
    std::vector<ObjectInfo> objects = Objects();
    objects[0].events = {world::Event(0, 0, 3)};
    ASSERT_TRUE(Load({InstanceSequence()}, objects));
    const int32_t elementId = Play(0)->id;
    world::Hooks()[3] = [this, elementId](CInstance*, CInstance*) {
        CLayerManager::RemoveElement(m_room.get(), elementId, false, false);
    };
    Update();
    EXPECT_EQ(CLayerManager::GetElementFromID(m_room.get(), elementId), nullptr);
    EXPECT_EQ(LiveOf(0), 0) << "made while the element went";
    EXPECT_EQ(LiveOf(1), 0) << "never made";
}

// Memory refused for an audio key's path (or its entry) leaves no emitter without its entry.
TEST_F(SequenceResources, RefusedMemoryForAKeysPathLeavesNoEmitterBehind) {
    ASSERT_TRUE(Load({AudioSequence(30)}));
    CSequence* sequence = CSequenceManager::GetSequence(0);
    { const SequenceEvalScope grown(sequence); } // the evaluation stack's first block
    delete new CSequenceInstance();              // and the instances' shared property records
    CSequenceInstance* instance = nullptr;
    heapcountdown::EachRefusalFrom([&] { instance = new CSequenceInstance(); },
                                   [&] {
                                       const SequenceEvalScope onStack(sequence);
                                       Sequence_SetUpEmitters(instance, sequence->tracks.first);
                                   },
                                   [&](const heapcountdown::Run&) {
                                       int32_t alive = 0;
                                       for (const auto& [emitter, on] : Audio().emitters)
                                           alive += on ? 1 : 0;
                                       EXPECT_EQ(alive, instance->audioMap.Count());
                                       Audio() = AudioRecord{};
                                       delete std::exchange(instance, nullptr);
                                   });
}

// A sequence instance that the table cannot take is destroyed, not left behind.
TEST_F(SequenceResources, AnInstanceTheTableCannotTakeIsDestroyed) {
    CSequenceManager::FreeAll();    // the first insertion grows the table
    delete new CSequenceInstance(); // the instances' shared property records
    CSequenceInstance* made = nullptr;
    heapcountdown::EachRefusal([&] { made = CSequenceManager::NewInstance(); },
                               [&](const heapcountdown::Run&) {
                                   if (made == nullptr) return;
                                   CSequenceManager::RemoveInstance(made);
                                   delete std::exchange(made, nullptr);
                                   CSequenceManager::FreeAll();
                               });
}

// An instance track below sub-tracks nested far deeper than a native stack could follow level by
// level makes its instance at the set-up.
TEST_F(SequenceResources, AnInstanceTrackNestedVeryDeepIsSetUp) {
    constexpr int32_t kDepth = 50000;
    ASSERT_TRUE(Load({Sequence(1, 60, {Track("KVGroupTrack", "top")}), InstanceSequence()}, Objects()));
    NestUnderGroups(CSequenceManager::GetSequence(0)->tracks.first,
                    CSequenceManager::GetSequence(1)->tracks.first, kDepth);
    CSequenceInstance* instance = InstanceOf(Play(0));
    {
        const SequenceEvalScope onStack(CSequenceManager::GetSequence(0));
        Sequence_SetUpInstances(instance, CSequenceManager::GetSequence(0)->tracks.first, -1, -1, -1);
    }
    const CInstance* made = MadeOf(instance, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->sequenceInstance, instance);
    EXPECT_EQ(Sequence_EvalStackCount(), 0);
}

TEST_F(SequenceResources, AScriptErrorInACreateEventLeavesTheEvaluationStackAsItWas) {
    std::vector<ObjectInfo> objects = Objects();
    objects[0].events = {world::Event(0, 0, 3)};
    world::Hooks()[3] = [](CInstance*, CInstance*) { Code_RaiseError("create failed"); };
    ASSERT_TRUE(Load({InstanceSequence()}, objects));
    Play(0);
    EXPECT_NE(testvalues::ErrorOf([this] { Update(); }), "");
    EXPECT_EQ(Sequence_EvalStackCount(), 0);
}

TEST_F(SequenceResources, AMirroredTransformTurnsTheAngleAndFlipsTheXScale) {
    ASSERT_TRUE(Load({InstanceSequence()}, Objects()));
    CSequenceLayerElement* element = Play(0);
    element->x = 40;
    element->y = 50;
    element->xscale = -1;
    element->angle = 30;
    element->changeMask = 0x4000 | 0x100 | 0x8000; // position, angle and scale set by script
    Update();
    const CInstance* first = MadeOf(InstanceOf(element), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->x, 40);
    EXPECT_FLOAT_EQ(first->y, 50);
    EXPECT_FLOAT_EQ(first->image_xscale, -1);
    EXPECT_FLOAT_EQ(first->image_yscale, 1);
    EXPECT_NEAR(std::remainder(first->image_angle - 30, 360.0f), 0, 1e-3) << first->image_angle;
    EXPECT_EQ(element->changeMask, 0u);
}

} // namespace
