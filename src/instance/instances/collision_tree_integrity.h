// The integrity rules of the collision tree and its two queues, as part of the "instances" family: the
// tree's nodes nest (levels step down by one to the leaves at 0, a node other than the root holds at
// least 2 branches, every branch's rectangle covers its child's entries); an instance's in-tree bit is
// set exactly when the tree holds one entry of it; a live instance of the active list that belongs in
// the tree, whose box is up to date and that waits in no queue, is in it, filed under its box; every
// entry and every queued link belongs to an instance of the current room's lists, and each queue's links
// lead back and name their queue as owner.
#pragma once

#include <functional>
#include <vector>

class CInstance;
class IntegrityReport;

// An instance of the current room's lists, and whether it is on the active one.
struct CollisionTreeMember {
    const CInstance* instance;
    bool active;
};

// members: the current room's instances as the caller walked its lists (none without a room); isMember:
// whether an instance is one of them (the caller's record, so that an entry of a freed instance is never
// read through).
void CollisionTree_CheckIntegrity(IntegrityReport& report, const std::vector<CollisionTreeMember>& members,
                                  const std::function<bool(const CInstance*)>& isMember);
