/*
 * Compares the records that the sequence tables, the rooms' layers and the object instances keep
 * about each other, and reports each disagreement. The passes feed one another: the walk over the
 * rooms yields a map from instance index to the elements playing it, the pass over the instances
 * reads that map and collects the pairs of sequence instance and object instance it finds, and the
 * last pass looks up the object instances in those pairs. Their order therefore matters. A pass
 * goes on after a report, so one run can show several faults.
 */
#include "sequence/sequence_integrity.h"

#include "base/integrity/integrity_check.h"
#include "gfx/particle/particle_system.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "room/layers/layer.h"
#include "room/room.h"
#include "room/room_start.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_track.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Goes over the whole capacity rather than the count, since the count is itself under test. An
// entry gets one report at most: the kind is tested first because the index of an object of
// another kind would mean nothing. With a count of 3 and 4 filled slots, the final comparison
// reports the table.
template <typename T, typename Get>
void CheckTable(IntegrityReport& report, const char* what, int32_t kind, int32_t count, int32_t capacity,
                Get get) {
    int32_t filled = 0;
    for (int32_t i = 0; i < capacity; ++i) {
        const T* entry = get(i);
        if (entry == nullptr) continue;
        ++filled;
        if (entry->objectKind != kind)
            report.Broken(i, "the %s table's slot holds an object of kind %d", what, entry->objectKind);
        else if (entry->index != i)
            report.Broken(i, "the %s in this slot of its table has the index %d", what, entry->index);
    }
    // The report goes under -1 because the mismatch belongs to the table as a whole and not to one
    // slot.
    if (filled != count)
        report.Broken(-1, "the %s table counts %d entries but %d of its %d slots are filled", what, count, filled,
                      capacity);
}

// The tests run from the pointer to the kind to the id, each one relying on the one before, so an
// entry is reported once, for its first fault.
void CheckTrackTable(IntegrityReport& report) {
    Track_Table().ForEach([&report](CHashInt<CSequenceBaseTrack*>::Element& entry) {
        const CSequenceBaseTrack* track = entry.value;
        if (track == nullptr)
            report.Broken(entry.key, "the track table holds no track under this id");
        else if (track->objectKind != OBJECT_KIND_SEQUENCE_TRACK)
            report.Broken(entry.key, "the track table holds an object of kind %d under this id", track->objectKind);
        else if (track->id != entry.key)
            report.Broken(entry.key, "the track table holds the track of id %d under this id", track->id);
    });
}

// The rooms whose layers may hold sequence elements with their run-time state: the current room and the
// run-time states of the others, each once.
std::vector<CRoom*> LiveRooms() {
    std::vector<CRoom*> rooms;
    if (CRoom* current = Run_GetCurrentRoom()) rooms.push_back(current);
    for (int32_t i = 0; i < Run_RoomStateCount(); ++i) {
        CRoom* state = Run_GetRoomState(i);
        // The current room may also be among the stored states. Without this test its elements
        // would be visited twice, and each of their instances would seem to be played by two
        // elements.
        if (state != nullptr && state != Run_GetCurrentRoom()) rooms.push_back(state);
    }
    return rooms;
}

// The elements that play each instance (by table index), from every live room; checks the rooms' lists.
std::unordered_map<int32_t, std::vector<const CSequenceLayerElement*>> CheckElements(IntegrityReport& report) {
    std::unordered_map<int32_t, std::vector<const CSequenceLayerElement*>> players;
    for (CRoom* room : LiveRooms()) {
        // How often the room lists each id. A count is kept rather than a set so that an id listed
        // twice shows up as 2.
        std::unordered_map<int32_t, int32_t> listed;
        for (int32_t id : room->sequenceElementIds)
            ++listed[id];
        for (const CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next)
            for (const CLayerElement* element = layer->elementHead; element != nullptr; element = element->next) {
                // An element without its run-time state is passed over here. If the room lists its
                // id all the same, the id stays in the map and is reported after the layers are
                // done.
                if (element->kind != LAYER_ELEMENT_SEQUENCE || !element->runtimeReady) continue;
                const auto* sequenceElement = static_cast<const CSequenceLayerElement*>(element);
                if (room != Run_GetCurrentRoom())
                    report.Broken(element->id, "a sequence element of a room that is not current holds its "
                                               "run-time state");
                // An element whose instance is missing is reported here and not recorded, as the
                // later pass over the table would never come to that index.
                if (CSequenceManager::GetInstance(sequenceElement->instanceIndex) == nullptr)
                    report.Broken(element->id, "the sequence element names the instance %d, which the table "
                                               "does not hold",
                                  sequenceElement->instanceIndex);
                else
                    players[sequenceElement->instanceIndex].push_back(sequenceElement);
                auto found = listed.find(element->id);
                if (found == listed.end())
                    report.Broken(element->id, "the sequence element is not in its room's list of sequence "
                                               "elements");
                else if (found->second != 1)
                    report.Broken(element->id, "the sequence element is listed %d times in its room's list",
                                  found->second);
                // What is matched is taken out, so that the ids left at the end belong to no ready
                // element. A second element with the same id then finds nothing and is reported as
                // not listed.
                if (found != listed.end()) listed.erase(found);
            }
        for (const auto& [id, times] : listed)
            report.Broken(id, "the room's list of sequence elements names an id (%d times) that is no sequence "
                              "element with its run-time state",
                          times);
    }
    return players;
}

// Each instance against its element, its particle systems and its instance tracks' entries; the pairs
// (table index, object instance id) its map of instance tracks holds go into held.
void CheckInstance(IntegrityReport& report, CSequenceInstance* instance,
                   const std::vector<const CSequenceLayerElement*>* players,
                   std::unordered_set<int32_t>& systems, std::unordered_set<int64_t>& held) {
    const int32_t index = instance->index;
    // A null list means that no element plays the instance, and counts as 0.
    const size_t playing = players != nullptr ? players->size() : 0;
    // The first element is read only in the other branch, where there is exactly one, so the list
    // is neither null nor empty there. An element id of -1 means none is cached and is accepted.
    if (playing != 1)
        report.Broken(index, "the sequence instance is played by %zu sequence elements", playing);
    else if (instance->elementId != -1 && instance->elementId != players->front()->id)
        report.Broken(index, "the sequence instance names the element %d, but the element %d plays it",
                      instance->elementId, players->front()->id);
    // An entry of -1 has no system, so there is nothing to look up and no key to ask for.
    instance->particleMap.ForEach([&](CHashInt<int32_t>::Element& entry) {
        if (entry.value == -1) return;
        const ParticleSystem* system = ParticleSystem_Get(entry.value);
        // Its element, an automatic layer's at depth 0 as for any system made with no layer, is the
        // particle family's to check.
        if (system == nullptr)
            report.Broken(index, "the particle track %d names the particle system %d, which does not exist",
                          entry.key, entry.value);
        // The set is shared by the calls for all instances, so a system used twice is found both
        // within one instance and between two.
        if (!systems.insert(entry.value).second)
            report.Broken(index, "the particle system %d of the track %d belongs to another track as well",
                          entry.value, entry.key);
        if (instance->particleKeyMap.Find(entry.key) == nullptr)
            report.Broken(index, "the particle track %d has a system but no key on record", entry.key);
    });
    instance->instanceMap.ForEach([&](TrackPathMap<SequenceInstanceEntry>::Element& entry) {
        if (entry.value.key == nullptr || entry.value.key->objectKind != OBJECT_KIND_KEY_DATA)
            report.Broken(index, "an entry of the instance tracks' map has no key");
        // The pair is packed into one number, the table index in the upper 32 bits and the
        // instance id in the lower: index 2 with id 5 gives 8589934597. Negative ids are left out.
        // CheckObjectInstances must build its pairs the same way.
        if (entry.value.instanceId >= 0)
            held.insert((static_cast<int64_t>(index) << 32) | static_cast<uint32_t>(entry.value.instanceId));
    });
}

// Object instances in a sequence against the sequence instance they name.
void CheckObjectInstances(IntegrityReport& report, const std::unordered_set<int64_t>& held) {
    InstanceIdMap_ForEach([&](CInstance* instance) {
        if ((instance->flags & INSTANCE_GONE) != 0) return;
        const QXObjectBase* owner = instance->sequenceInstance;
        // An instance with no owner needs only its flag checked: the flag without an owner is
        // reported, and neither of them is the ordinary case.
        if (owner == nullptr) {
            if ((instance->flags & INSTANCE_IN_SEQUENCE) != 0)
                report.Broken(instance->id, "the instance is in a sequence but names no sequence instance");
            return;
        }
        const auto* sequenceInstance = static_cast<const CSequenceInstance*>(owner);
        // The kind is tested before the index is read through the cast pointer. Comparing the
        // table's entry by address also catches an owner that has left the table while another
        // instance took its index.
        if (owner->objectKind != OBJECT_KIND_SEQUENCE_INSTANCE ||
            CSequenceManager::GetInstance(sequenceInstance->index) != sequenceInstance) {
            report.Broken(instance->id, "the instance names a sequence instance that the table does not hold");
            return;
        }
        const int64_t pair =
            (static_cast<int64_t>(sequenceInstance->index) << 32) | static_cast<uint32_t>(instance->id);
        // The owner's side must know this instance too. The set is complete only after
        // CheckInstance has run for the whole table.
        if (held.count(pair) == 0)
            report.Broken(instance->id, "the instance names the sequence instance %d, whose instance tracks do "
                                        "not hold it",
                          sequenceInstance->index);
    });
}

} // namespace

void Sequence_CheckIntegrity(IntegrityReport& report) {
    CheckTable<CSequence>(report, "sequence", OBJECT_KIND_SEQUENCE, CSequenceManager::SequenceCount(),
                          CSequenceManager::SequenceCapacity(), CSequenceManager::GetSequence);
    CheckTable<CSequenceInstance>(report, "sequence instance", OBJECT_KIND_SEQUENCE_INSTANCE,
                                  CSequenceManager::InstanceCount(), CSequenceManager::InstanceCapacity(),
                                  CSequenceManager::GetInstance);
    CheckTrackTable(report);
    // The check runs at rest, when no walk should have objects left on this stack.
    if (Sequence_EvalStackCount() != 0)
        report.Broken(-1, "the evaluation stack holds %d objects", Sequence_EvalStackCount());
    const auto players = CheckElements(report);
    // Both sets outlive the loop: the first finds systems shared between instances, the second is
    // read once the loop is over.
    std::unordered_set<int32_t> systems;
    std::unordered_set<int64_t> held;
    for (int32_t i = 0; i < CSequenceManager::InstanceCapacity(); ++i) {
        CSequenceInstance* instance = CSequenceManager::GetInstance(i);
        // An instance whose index differs from its slot was reported with its table. It is skipped
        // because the players and the pairs go by index, and would be matched to the wrong
        // instance.
        if (instance == nullptr || instance->index != i) continue;
        const auto found = players.find(i);
        CheckInstance(report, instance, found != players.end() ? &found->second : nullptr, systems, held);
    }
    CheckObjectInstances(report, held);
}
