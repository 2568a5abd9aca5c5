/*
 * Checks that the room tables, the run-time room states and the carried instances agree with each
 * other, and reports breaches without repairing them. RoomsWalk goes through the templates first,
 * then the states with their instance lists, then the carried list. The order matters, because
 * later stages look up the rooms and instances that earlier ones recorded in m_rooms and
 * m_instances. An instance is tested for being freed before its fields are read.
 */
#include "room/room_integrity.h"

#include "base/integrity/integrity_check.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/room_instances.h"
#include "room/carried_instances.h"
#include "room/freed_records.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"

#include <cstdint>
#include <cstdio>
#include <unordered_set>

namespace {

// Whether the collector keeps the instance alive: always without the collector.
bool Rooted(const CInstance* instance) {
    if (!g_GCEnabled) return true;
    const GCObjectContainer* roots = GC_GetRootContainer();
    // Without a root container or its kept table there is nothing to look in, so the instance
    // passes.
    return roots == nullptr || roots->kept == nullptr || roots->kept->Find(instance) != nullptr;
}

// What an instance that the engine keeps outside the current room must be: a live record, rooted, and on
// no layer unless its room keeps it there (a kept room's deactivated instances stay on their layers).
// False when the record cannot be read.
bool CheckKept(IntegrityReport& report, const CInstance* instance, int64_t id, const char* whose,
               bool keptOnLayer = false) {
    // Must come first: the flags and id below cannot be read from a freed record. The later tests
    // do not exclude each other, so one instance can give several reports.
    if (Record_Freed(instance)) {
        report.Broken(id, "%s holds a freed instance record", whose);
        return false;
    }
    if (instance->flags & INSTANCE_DEAD)
        report.Broken(id, "%s holds instance %d, which is dead", whose, instance->id);
    if (!Rooted(instance))
        report.Broken(id, "%s holds instance %d, which the collector does not keep", whose, instance->id);
    if (!keptOnLayer && (instance->flags & INSTANCE_ON_LAYER))
        report.Broken(id, "%s holds instance %d, which is flagged on a layer", whose, instance->id);
    return true;
}

class RoomsWalk {
  public:
    explicit RoomsWalk(IntegrityReport& report) : m_report(report) {}

    void Run() {
        CheckTable();
        CheckStates();
        CheckCarried();
    }

  private:
    void CheckTable() {
        if (Room_NameCount() != Room_Number())
            m_report.Broken(-1, "the room table holds %d entries and the name table %d", Room_Number(),
                            Room_NameCount());
        for (int32_t i = 0; i < Room_OrderCount(); ++i)
            if (!Room_Exists(Room_OrderEntry(i)))
                m_report.Broken(-1, "entry %d of the room order names room %d, which the table does not hold",
                                i, Room_OrderEntry(i));
        for (int32_t i = 0; i < Room_Number(); ++i) {
            const CRoom* room = Room_Data(i);
            if (room == nullptr) continue;
            // Templates enter m_rooms here, which lets CheckStates notice a state that is really a
            // template. A repeated template is reported and not examined again.
            if (!m_rooms.insert(room).second) {
                m_report.Broken(i, "room template %d is held twice", i);
                continue;
            }
            if (room->name != Room_GetName(i))
                m_report.Broken(i, "room template %d is named \"%s\" and its table entry \"%s\"", i,
                                room->name.c_str(), Room_GetName(i));
            if (room->active.count != 0 || room->active.head != nullptr || room->deactivated.count != 0 ||
                room->deactivated.head != nullptr)
                m_report.Broken(i, "room template %d holds instances", i);
            CheckRecord(room, i, "room template");
        }
    }

    // What every room record keeps at rest.
    void CheckRecord(const CRoom* room, int32_t index, const char* role) {
        if (!room->creationOrder.empty())
            m_report.Broken(index, "%s %d keeps %zu creation-order ids", role, index,
                            room->creationOrder.size());
        // With 3 tiles the index may be -1 to 2, with no tiles only -1. The cast keeps the
        // comparison signed: against an unsigned size, -1 would turn into a huge number and be
        // reported.
        if (room->lastTileIndex < -1 || room->lastTileIndex >= static_cast<int64_t>(room->tiles.size()))
            m_report.Broken(index, "%s %d's last tile index %d lies outside its %zu tiles", role, index,
                            room->lastTileIndex, room->tiles.size());
    }

    void CheckStates() {
        CRoom* current = Run_GetCurrentRoom();
        // A null current room skips this test, but the instance layer's pointer below must then be
        // null as well.
        if (current != nullptr && Run_GetRoomState(Run_GetCurrentRoomIndex()) != current)
            m_report.Broken(Run_GetCurrentRoomIndex(),
                            "the current room is not the state at the current index %d",
                            Run_GetCurrentRoomIndex());
        if (Room_Current != static_cast<CRoomInstances*>(current))
            m_report.Broken(-1, "the instance layer's current room is not the current room");
        for (int32_t i = 0; i < Run_RoomStateCount(); ++i) {
            const CRoom* room = Run_GetRoomState(i);
            if (room == nullptr) continue;
            if (!m_rooms.insert(room).second) {
                m_report.Broken(i, "room state %d is held twice (or is a template)", i);
                continue;
            }
            CheckRecord(room, i, "room state");
            // Only a state other than the current room counts as stored, and only its deactivated
            // list may keep the on-layer flag.
            CheckList(room->active, i, "active", room != current, false);
            CheckList(room->deactivated, i, "deactivated", room != current, true);
        }
    }

    // A list's links and count; its instances are rooted, and those of a stored state are kept records
    // (those of its deactivated list, layered, stay on their layers).
    void CheckList(const CRoomInstanceList& list, int32_t index, const char* which, bool stored, bool layered) {
        char whose[64];
        std::snprintf(whose, sizeof whose, "the %s list of room state %d", which, index);
        int32_t walked = 0;
        const CInstance* previous = nullptr;
        for (const CInstance* instance = list.head; instance != nullptr; instance = instance->roomNext) {
            // The walk has to stop, since the next link lies in the freed record. Returning also
            // skips the tail and count tests, which need a full walk.
            if (Record_Freed(instance)) {
                m_report.Broken(index, "%s holds a freed instance record", whose);
                return;
            }
            // m_instances spans the lists of all states, so this finds both an instance in two
            // lists and a cycle, which would otherwise keep the loop running forever.
            if (!m_instances.insert(instance).second) {
                m_report.Broken(index, "%s meets instance %d again (a cycle, or an instance of two lists)",
                                whose, instance->id);
                return;
            }
            ++walked;
            // previous is null at the head, so the first instance must have no previous link.
            if (instance->roomPrevious != previous)
                m_report.Broken(index, "%s: instance %d's previous link is wrong", whose, instance->id);
            // Stored lists get the full CheckKept, whose freed test has already passed above. The
            // current room's instances are only tested for being rooted, so a dead one there is no
            // breach.
            if (stored)
                CheckKept(m_report, instance, index, whose, layered);
            else if (!Rooted(instance))
                m_report.Broken(index, "%s holds instance %d, which the collector does not keep", whose,
                                instance->id);
            previous = instance;
        }
        // An empty list leaves previous null and walked at 0, so its tail must be null and its
        // count 0.
        if (list.tail != previous) m_report.Broken(index, "%s's tail is not its last instance", whose);
        if (walked != list.count)
            m_report.Broken(index, "%s holds %d instances and counts %d", whose, walked, list.count);
    }

    void CheckCarried() {
        // Kept apart from m_instances, so that being carried twice and being on a room's list give
        // separate reports.
        std::unordered_set<const CInstance*> carried;
        for (const CarriedInstance& entry : Run_CarriedInstances()) {
            const CInstance* instance = entry.instance;
            if (instance == nullptr) {
                m_report.Broken(-1, "the carried list holds an empty entry");
                continue;
            }
            // A freed record is already reported and cannot be read further.
            if (!CheckKept(m_report, instance, -1, "the carried list")) continue;
            if (!carried.insert(instance).second)
                m_report.Broken(instance->id, "instance %d is carried twice", instance->id);
            if (!(instance->flags & INSTANCE_PERSISTENT))
                m_report.Broken(instance->id, "carried instance %d is not persistent", instance->id);
            // Relies on CheckStates having run. Instances behind the point where a list walk broke
            // off may be absent from the set.
            if (m_instances.count(instance) != 0)
                m_report.Broken(instance->id, "carried instance %d is still on a room's list", instance->id);
            // Compares the pointer, so a different instance found under the same id is no breach.
            if (InstanceMap_Find(instance->id) == instance)
                m_report.Broken(instance->id, "carried instance %d is still in the id map", instance->id);
        }
    }

    IntegrityReport& m_report;
    std::unordered_set<const CRoom*> m_rooms;
    std::unordered_set<const CInstance*> m_instances;
};

} // namespace

void Room_CheckIntegrity(IntegrityReport& report) {
    RoomsWalk(report).Run();
}
