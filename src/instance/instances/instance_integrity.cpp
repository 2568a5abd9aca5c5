/*
 * Checks that the engine's records of where each instance stands agree, and reports disagreements
 * without repairing them. The room lists are walked first and build a census of the instances met
 * and their places. The later checks then go both ways: from each instance to the flags, id map
 * and object lists its place calls for, and from the map and the object lists back to the census.
 * A pointer from those two is looked up by address, and read only when the census knows it.
 * Changes still waiting for a phase to end excuse some rules.
 */
#include "instance/instances/instance_integrity.h"

#include "base/integrity/integrity_check.h"
#include "instance/instances/collision_tree_integrity.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_census.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/room_instances.h"
#include "runtime/state/loaded_game.h"

#include <unordered_map>

namespace {

// The list an instance was found on. It decides which flags and records CheckPlace and
// CheckObjectLists expect; templates need no split, since any instance there is reported.
enum Place : uint8_t {
    PLACE_CURRENT_ACTIVE,
    PLACE_CURRENT_DEACTIVATED,
    PLACE_KEPT_ACTIVE,
    PLACE_KEPT_DEACTIVATED,
    PLACE_TEMPLATE,
    PLACE_CARRIED,
};

const char* PlaceName(Place place) {
    switch (place) {
    case PLACE_CURRENT_ACTIVE: return "the current room's active list";
    case PLACE_CURRENT_DEACTIVATED: return "the current room's deactivated list";
    case PLACE_KEPT_ACTIVE: return "a kept room's active list";
    case PLACE_KEPT_DEACTIVATED: return "a kept room's deactivated list";
    case PLACE_TEMPLATE: return "a room template's list";
    case PLACE_CARRIED: return "the carried list";
    }
    return "";
}

bool IsCurrent(Place place) {
    return place == PLACE_CURRENT_ACTIVE || place == PLACE_CURRENT_DEACTIVATED;
}

bool IsDeactivatedList(Place place) {
    return place == PLACE_CURRENT_DEACTIVATED || place == PLACE_KEPT_DEACTIVATED;
}

struct Visit {
    const CInstance* instance;
    Place place;
};

// Every instance the rooms hold, in the order walked, with where it was found, and the instances the
// current phase's activation and object changes wait for.
struct Census {
    std::unordered_map<const CInstance*, Place> places;
    // Keeps the walk order, so the reports on instances come out in list order rather than hash
    // order.
    std::vector<Visit> order;
    PendingCensus pending;

    const Place* Find(const CInstance* instance) const {
        const auto found = places.find(instance);
        return found != places.end() ? &found->second : nullptr;
    }
};

// Walks one room list: its links lead back, its tail is its last instance, its count its length, and no
// instance of it is on another list.
void WalkList(IntegrityReport& report, const CRoomInstanceList& list, Place place, Census& census) {
    const CInstance* previous = nullptr;
    int32_t length = 0;
    for (const CInstance* instance = list.head; instance; instance = instance->roomNext) {
        // An instance met before ends the walk, which also stops a chain that runs into itself.
        // The tail and count below are then compared with the part walked, so one bad link can
        // give several reports.
        const auto [found, fresh] = census.places.emplace(instance, place);
        if (!fresh) {
            report.Broken(instance->id, "the instance is on %s and again on %s", PlaceName(found->second),
                          PlaceName(place));
            break;
        }
        census.order.push_back({instance, place});
        if (instance->roomPrevious != previous)
            report.Broken(instance->id, "on %s the instance does not link back to the one before it", PlaceName(place));
        previous = instance;
        ++length;
    }
    // An empty list passes only with a null tail and a count of 0.
    if (list.tail != previous) report.Broken(-1, "%s ends at an instance other than its tail", PlaceName(place));
    if (list.count != length)
        report.Broken(-1, "%s counts %d instances but its chain holds %d", PlaceName(place), list.count, length);
}

void WalkRoom(IntegrityReport& report, const CRoomInstances& room, Place active, Place deactivated, Census& census) {
    WalkList(report, room.active, active, census);
    WalkList(report, room.deactivated, deactivated, census);
}

// Counts of the object lists that hold each instance.
struct Membership {
    // Numbers rather than flags, so an instance entered twice in one list shows as 2.
    int32_t own = 0;
    int32_t all = 0;
};

// The lengths of the objects' lists are bounded by their counts: a chain that runs in a cycle is the
// objects family's report, and its walk stops here too.
template <typename Fn> void ForEachListed(const SLinkedList<CInstance*>& list, Fn&& fn) {
    // At most one node more than the count is visited: with a count of 3, four.
    int32_t steps = 0;
    for (const auto* node = list.head; node && steps <= list.count; node = node->next, ++steps)
        fn(node->value);
}

// The objects of the chain from object up: the object itself and each ancestor.
int32_t ChainLength(const CObject* object) {
    // An object with a parent and a grandparent gives 3, null gives 0; the bound ends a chain of
    // parents that runs in a circle.
    int32_t length = 0;
    for (; object && length <= Object_Count(); object = object->parent)
        ++length;
    return length;
}

// Counts the entries each instance has in the lists of all objects, then compares them with what
// its place calls for. Both directions are needed: the first loop over the counts finds entries of
// instances no room holds, the second finds missing or extra entries.
void CheckObjectLists(IntegrityReport& report, const Census& census) {
    std::unordered_map<const CInstance*, Membership> listed;
    for (int32_t index = 0; index < Object_Count(); ++index) {
        const CObject* object = Object_Get(index);
        if (object == nullptr) continue;
        ForEachListed(object->ownInstances, [&](const CInstance* instance) { ++listed[instance].own; });
        ForEachListed(object->allInstances, [&](const CInstance* instance) { ++listed[instance].all; });
    }
    // Reported under -1 rather than an id: no room list holds the instance, so it is not read.
    for (const auto& [instance, membership] : listed)
        if (census.Find(instance) == nullptr)
            report.Broken(-1, "the objects' instance lists hold %d entries of an instance on no list of a room",
                          membership.own + membership.all);
    for (const Visit& visit : census.order) {
        const CInstance* instance = visit.instance;
        // Until an object change is applied, the lists of the object changed from hold the instance.
        const CObject* object = census.pending.Listed(instance);
        // A kept room's marked instance stays in its object's lists until the room's purge.
        const bool linked = object != nullptr &&
                            (visit.place == PLACE_CURRENT_ACTIVE ||
                             (visit.place == PLACE_KEPT_ACTIVE && (instance->flags & INSTANCE_MARKED)));
        const auto found = listed.find(instance);
        const Membership membership = found != listed.end() ? found->second : Membership{};
        // On the current active list, an instance whose object has two ancestors is due 1 own and
        // 3 all-instance entries; on a deactivated list, 0 and 0.
        const int32_t own = linked ? 1 : 0, all = linked ? ChainLength(object) : 0;
        if (membership.own != own || membership.all != all)
            report.Broken(instance->id,
                          "on %s the instance should be in %d own and %d all-instance list entries of its objects, "
                          "but is in %d and %d",
                          PlaceName(visit.place), own, all, membership.own, membership.all);
    }
}

// Covers the map's side only: each entry must lead to an instance on a list and carry that
// instance's id. CheckPlace covers the other side, that the instances which should be filed are.
void CheckIdMap(IntegrityReport& report, const Census& census) {
    InstanceIdMap_CheckChains(report);
    InstanceIdMap_ForEachEntry([&](int32_t key, const CInstance* value) {
        const Place* place = value != nullptr ? census.Find(value) : nullptr;
        if (place == nullptr) {
            report.Broken(key, "the id map files an instance that is on no list of a room");
            return;
        }
        if (value->id != key) report.Broken(key, "the id map files the instance of id %d under another id", value->id);
    });
}

// Goes from the special places to the ordinary ones: the carried and template cases return at
// once, the flag rules then apply to current and kept rooms alike, and what differs between those
// two comes last.
void CheckPlace(IntegrityReport& report, const Census& census, const CInstance* instance, Place place) {
    const uint32_t flags = instance->flags;
    // Needs the same instance, not just the id: another instance filed under this id counts as not
    // in the map.
    const bool inMap = InstanceMap_Find(instance->id) == instance;
    if (place == PLACE_CARRIED) {
        if (!instance->IsLive()) report.Broken(instance->id, "the carried persistent instance is not live");
        if (inMap) report.Broken(instance->id, "the carried persistent instance is in the id map");
        return;
    }
    if (place == PLACE_TEMPLATE) {
        report.Broken(instance->id, "a room template holds an instance");
        return;
    }
    if (instance->IsUnlinked())
        report.Broken(instance->id, "on %s the instance counts as taken out of every engine list", PlaceName(place));
    const bool onDeactivated = IsDeactivatedList(place);
    // Applies to dead instances too, unlike the deactivated flag below, which may differ from the
    // list once the instance is dead.
    if (((flags & INSTANCE_IN_DEACTIVATED_LIST) != 0) != onDeactivated)
        report.Broken(instance->id, "on %s the instance's deactivated-list flag is %s", PlaceName(place),
                      onDeactivated ? "clear" : "set");
    // An activation change made in this phase moves the instance to its new list when the phase ends.
    const bool activationPending = IsCurrent(place) && census.pending.activation.contains(instance);
    if (!(flags & INSTANCE_DEAD) && !activationPending && ((flags & INSTANCE_DEACTIVATED) != 0) != onDeactivated)
        report.Broken(instance->id, "on %s the instance's deactivated flag is %s", PlaceName(place),
                      onDeactivated ? "clear" : "set");
    if ((flags & INSTANCE_DESTROY_STARTED) && !(flags & INSTANCE_DEAD))
        report.Broken(instance->id, "on %s the instance's destruction started but it is not dead", PlaceName(place));
    // Either trace is enough: the flag, or a former object still recorded. An instance on the
    // current room's lists whose change is still pending is excused.
    const bool changed = (flags & INSTANCE_OBJECT_CHANGED) || instance->changedFromObject != nullptr;
    if (changed && !(IsCurrent(place) && census.pending.change.contains(instance)))
        report.Broken(instance->id, "the instance's object change was never applied");
    // An instance without an object passes; otherwise the table must give back the very same
    // object for its index.
    if (instance->object != nullptr && Object_Get(instance->object->index) != instance->object)
        report.Broken(instance->id, "the instance's object is not in the object table");
    if ((flags & INSTANCE_MARKED) && onDeactivated)
        report.Broken(instance->id, "the instance marked for deferred destruction waits on %s, which the purge "
                                    "does not walk", PlaceName(place));
    // Dead instances must be filed too; the rule against dead ones comes after this return, as it
    // binds kept rooms only.
    if (IsCurrent(place)) {
        if (!inMap) report.Broken(instance->id, "the current room's instance is not in the id map under its id");
        return;
    }
    if (flags & INSTANCE_DEAD) report.Broken(instance->id, "a kept room holds the dead instance");
    // The room's end takes only its active instances out of the id map: a deactivated one stays filed
    // and on its layer while the room is kept. A load builds a kept room's deactivated instances in
    // neither; the room's next start files and places them. Without layers either may hold.
    if (place == PLACE_KEPT_DEACTIVATED) {
        const bool onLayer = (flags & INSTANCE_ON_LAYER) != 0;
        if (g_LoadedGame.newerLayout && inMap != onLayer)
            report.Broken(instance->id, "the kept room's deactivated instance is %s but %s",
                          inMap ? "in the id map under its id" : "not in the id map under its id",
                          onLayer ? "flagged on a layer" : "on no layer");
        return;
    }
    // By now only a kept room's active list is left; a marked instance there may still be filed.
    if (inMap && !(flags & INSTANCE_MARKED))
        report.Broken(instance->id, "the instance of %s is in the id map", PlaceName(place));
}

// Only a purge count that is too low is reported: 3 dead against a count of 2 is broken, 2 against
// 3 passes.
void CheckPurgeCounts(IntegrityReport& report, const Census& census) {
    int32_t dead = 0, marked = 0;
    for (const Visit& visit : census.order) {
        if (!IsCurrent(visit.place)) continue;
        if (visit.instance->flags & INSTANCE_DEAD) ++dead;
        if (visit.place == PLACE_CURRENT_ACTIVE && (visit.instance->flags & INSTANCE_MARKED)) ++marked;
    }
    if (dead > Room_DeathCount)
        report.Broken(-1, "%d dead instances wait on the current room's lists but the purge counts %d deaths", dead,
                      Room_DeathCount);
    if (marked > Room_MarkedCount)
        report.Broken(-1, "%d marked instances wait on the current room's active list but the purge counts %d", marked,
                      Room_MarkedCount);
}

// The changes an event phase records wait until the phase ends: none waits at a frame's end.
void CheckPending(IntegrityReport& report) {
    if (!Integrity_AtFrameEnd()) return;
    const struct {
        const InstanceList& list;
        const char* name;
    } lists[] = {{ActivationChangeList, "activation-change"},
                 {ChangedInstanceList, "changed-instance"},
                 {DepthChangedList, "depth-changed"}};
    for (const auto& pending : lists)
        if (pending.list.count != 0)
            report.Broken(-1, "the %s list holds %d instances at the frame's end", pending.name, pending.list.count);
    if (const size_t removals = Object_PendingAncestorRemovals(); removals != 0)
        report.Broken(-1, "%zu removals from former ancestors' lists wait at the frame's end", removals);
}

} // namespace

// The order matters: every walk must be done before the checks, since a census short of a room
// would make its instances look unlisted to the id map and object checks.
void Instance_CheckIntegrity(IntegrityReport& report, const InstanceRooms& rooms) {
    Census census;
    if (rooms.current != nullptr)
        WalkRoom(report, *rooms.current, PLACE_CURRENT_ACTIVE, PLACE_CURRENT_DEACTIVATED, census);
    // Built while the census holds the current room alone, so no kept, template or carried
    // instance is added from their lists; the flag tells active members from deactivated ones.
    std::vector<CollisionTreeMember> members;
    members.reserve(census.order.size());
    for (const Visit& visit : census.order)
        members.push_back({visit.instance, visit.place == PLACE_CURRENT_ACTIVE});
    for (const CRoomInstances* room : rooms.kept)
        WalkRoom(report, *room, PLACE_KEPT_ACTIVE, PLACE_KEPT_DEACTIVATED, census);
    for (const CRoomInstances* room : rooms.templates)
        WalkRoom(report, *room, PLACE_TEMPLATE, PLACE_TEMPLATE, census);
    for (const CInstance* instance : rooms.carried) {
        const auto [found, fresh] = census.places.emplace(instance, PLACE_CARRIED);
        if (!fresh) {
            report.Broken(instance->id, "the instance is on %s and again on the carried list", PlaceName(found->second));
            // It keeps its first place and is checked once, under that place.
            continue;
        }
        census.order.push_back({instance, PLACE_CARRIED});
    }
    for (const Visit& visit : census.order)
        CheckPlace(report, census, visit.instance, visit.place);
    CheckPurgeCounts(report, census);
    CheckIdMap(report, census);
    CheckObjectLists(report, census);
    CheckPending(report);
    // The lambda answers by address whether an instance is on a list of the current room, so a
    // pointer the census does not know gives false and is not read.
    CollisionTree_CheckIntegrity(report, members, [&](const CInstance* instance) {
        const Place* place = census.Find(instance);
        return place != nullptr && IsCurrent(*place);
    });
}
