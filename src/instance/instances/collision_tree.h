// The collision tree: the spatial index of instance boxes of the current room, one per process,
// with the two instance queues that feed it.
//
// An instance is filed in the tree when its object has collision events (0x8) or is
// collision-tracked (0x20), when every object is tracked (CollisionTree_AllObjectsTracked), or when
// the instance is solid; never a managed instance while a rollback session runs. Its in-tree bit
// (0x8000) is set exactly while it has an entry. An entry is refreshed from the box the instance was
// filed under; an instance that is dead, deactivated or marked gets no new entry, but an entry it
// has is kept up to date until it is removed.
//
// The moved-instance queue holds instances whose boxes must be refreshed in the tree; the
// collision-event queue those to test for collision events. Both are intrusive lists through the
// instance's movedLink and collisionEventLink; queuing moves an instance to the front, so the most
// recently queued comes first. Main thread only.
#pragma once

#include "instance/instances/rtree.h"
#include "sprite/sprite.h"

#include <cstdint>
#include <memory>

class CInstance;
struct CInstanceLink;

using CollisionRTree = RTree<CInstance*, float, float, 6, 2>;

// Set by a query for all instances, which tracks every object; cleared with the objects' tracking (a
// rebuild that forgets it, a room's clearing). While set every instance qualifies for the tree and the
// solid setter removes nothing.
extern bool CollisionTree_AllObjectsTracked;
// Instance flags that keep an instance out of a rebuilt tree: dead, deactivated, in the tree and
// marked (0x108003); a rollback session adds managed (0x200000).
extern uint32_t CollisionTree_ExclusionMask;
// Set while a rollback session runs: managed instances stay out of the tree.
extern bool Collision_RollbackActive;

// The sentinels of the two queues.
CInstanceLink* CollisionQueues_Moved();
CInstanceLink* CollisionQueues_Events();

// Whether the instance belongs in the tree (by its object, its solidity or the all-objects flag, and
// not managed during a rollback session), whatever its life state.
bool CollisionTree_Qualifies(const CInstance* instance);
// The tree, or null when there is none.
CollisionRTree* CollisionTree_Get();
// Replaces the tree by an empty one and empties both queues (room end, game end).
void CollisionTree_Reset();
// Deletes the tree; until one is made again removals do nothing.
void CollisionTree_Delete();
// Deletes the tree and files the current room's active instances in a new one: each gets its in-tree
// bit cleared and its box marked out of date; those that qualify by object or solidity are queued in
// both queues; those the exclusion mask does not exclude have their boxes recomputed into the tree.
// forgetTracking clears every object's collision-tracked flag and the all-objects flag first. The
// deactivated instances get their in-tree bits cleared.
void CollisionTree_Rebuild(bool forgetTracking);
// The same with a tree made ahead (CollisionTree_Make, which throws when memory is refused): the
// replacement itself asks for no memory. Filing the instances may still be refused a block of nodes;
// those not filed then stay queued for the next refresh.
std::unique_ptr<CollisionRTree> CollisionTree_Make();
void CollisionTree_RebuildWith(std::unique_ptr<CollisionRTree> fresh, bool forgetTracking);
// Creates the tree when there is none, recomputes the instance's box into it and queues the
// instance for collision events: every instance that enters a room.
void CollisionTree_AddInstance(CInstance* instance);
// Brings the instance's entry in line with its current box; oldBox is the box it was filed under
// (when no entry is found there, the whole tree is searched). Creates the tree when there is none.
// A box with a NaN side is not filed (it could never be found again); an infinite side is filed at the
// float range's end.
void CollisionTree_UpdateInstance(CInstance* instance, const CInstanceBox& oldBox);
// Takes the instance's entry out (when it has one) and unlinks it from both queues.
void CollisionTree_RemoveInstance(CInstance* instance);
// Refreshes the box of every live instance of the moved-instance queue as it stands, front to back, and
// empties it of them; instances that game code run by a refresh queues (moved or made) stay queued for
// the next refresh.
void CollisionTree_UpdateMoved();
