// The two instance queues that feed the collision tree: the moved-instance queue (boxes to refresh
// in the tree) and the collision-event queue (instances to test for collision events). Both are
// intrusive circular lists through the instance's movedLink and collisionEventLink; queuing moves an
// instance to the front, so the most recently queued comes first.
#pragma once

class CInstance;
struct CInstanceLink;

// The sentinels of the two queues.
CInstanceLink* CollisionQueues_Moved();
CInstanceLink* CollisionQueues_Events();

// Set while the collision tree keeps every instance: the solid setter then removes nothing.
extern bool CollisionTree_FullMode;

// Brings the instance's box up to date for the tree and queues it for collision events; called for
// every instance that enters a room.
void CollisionTree_AddInstance(CInstance* instance);
// Takes the instance out of the collision tree (clearing the in-tree bit) and out of both queues.
void CollisionTree_RemoveInstance(CInstance* instance);
// Empties both queues.
void CollisionQueues_Reset();
