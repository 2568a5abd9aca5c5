// The "instances" family of the integrity check: the rules that tie every instance to the room lists,
// the id map, its object's instance lists, the collision tree and the pending lists. The rooms live in
// the room layer above, which hands them over (the family is registered there).
//
// Between frames every activation, object and depth change has been applied: the pending lists are empty.
// After a built-in returned within an event phase, the changes it made wait on those lists until the
// phase ends, and only the instances listed there may stand as the changes leave them. A room change is never at rest halfway: between a room's end and
// the next room's start the room left may still be the current one, out of the id map. What rest does not settle is destruction: an instance destroyed
// after the frame's purge (in a Draw event, or in a step cut short by a room change or the game's end)
// waits dead in the current room's lists for the next purge, and one marked for deferred destruction
// waits until the frame that rollback confirms; both must be counted so that a purge frees them.
#pragma once

#include <vector>

class CInstance;
class CRoomInstances;
class IntegrityReport;

struct InstanceRooms {
    // The current room; null when there is none.
    const CRoomInstances* current = nullptr;
    // The run-time rooms kept for a later visit, other than the current one: their live instances wait
    // out of the id map and their objects' lists (a marked one stays in both until the room's purge).
    std::vector<const CRoomInstances*> kept;
    // Room templates: they hold no instances.
    std::vector<const CRoomInstances*> templates;
    // The persistent instances carried from one room to the next: live, in no list and not in the id map.
    std::vector<const CInstance*> carried;
};

// Reports every broken rule:
// - each instance is on exactly one list (a room's active or deactivated list, or the carried list), whose
//   links lead back and whose count matches its chain; it holds the deactivated-list flag exactly on a
//   deactivated list and, unless dead, the deactivated flag too;
// - the current room's instances are in the id map under their ids, and the map holds nothing else;
// - an instance is in its object's own list once and in the lists of its object and each ancestor once
//   exactly when it is on the current room's active list;
// - the current room's dead and marked instances are counted for the purge; a kept room holds none
//   dead; nothing marked waits on a deactivated list, which the purge does not walk; destruction never
//   stops halfway (started and not dead);
// - no instance is left changed; at a frame's end the pending lists and the queued ancestor removals are
//   empty. Within a phase, an instance on the activation-change list may hold the deactivated flag of the
//   list it moves to when the phase ends, and one on the changed-instance list waits changed, held by
//   the lists of the object it was changed from; nothing else is excused;
// - the collision tree's rules (collision_tree_integrity.h).
void Instance_CheckIntegrity(IntegrityReport& report, const InstanceRooms& rooms);
