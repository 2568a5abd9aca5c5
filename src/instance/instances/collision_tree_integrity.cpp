/*
 * Cross-checks the collision tree, the instances' flags and boxes, and the two queues, and reports
 * each disagreement without repairing it. One walk of the tree records, per instance pointer, how
 * many leaf entries it has and under which rectangle. Each member is then compared with that
 * record, entries of non-members are reported, and last the queues are followed link by link.
 * Instance pointers found in the tree serve only as map keys there, since the instance behind one
 * may be gone.
 */
#include "instance/instances/collision_tree_integrity.h"

#include "base/integrity/integrity_check.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace {

using Node = CollisionRTree::Node;
using Rect = CollisionRTree::Rect;

// A fresh map record starts at 0 entries, so the first leaf entry makes it 1. With duplicates the
// rectangle is that of the last entry walked.
struct Filed {
    int32_t entries = 0;
    Rect rect{};
};

// Shared edges count as covered and there is no tolerance: an outer side ending at 10 covers an
// inner one ending at 10, not one ending at 10.5.
bool Covers(const Rect& outer, const Rect& inner) {
    return outer.min[0] <= inner.min[0] && outer.min[1] <= inner.min[1] && outer.max[0] >= inner.max[0] &&
           outer.max[1] >= inner.max[1];
}

// Walks a node: its level, its fill, its branches inside the rectangle its parent files it under, and
// the entries of its leaves into filed.
void WalkNode(IntegrityReport& report, const Node* node, int32_t level, const Rect* within, bool root,
              std::unordered_map<const CInstance*, Filed>& filed) {
    // This test also bounds the recursion. Each step down expects one level less, so a branch
    // leading back to an ancestor meets a level that is too high and the walk stops there.
    if (node->level != level) {
        report.Broken(-1, "a collision tree node of level %d hangs at level %d", node->level, level);
        return;
    }
    // The 6 is the node capacity given to CollisionRTree. A count outside the range cannot be used
    // to index the branches, so the node is left unread.
    if (node->count < 0 || node->count > 6) {
        report.Broken(-1, "a collision tree node holds %d branches, outside 0..6", node->count);
        return;
    }
    // Too few branches are reported but can still be read, so the walk goes on. The root is
    // exempt: an empty tree has a root with 0 branches.
    if (!root && node->count < 2)
        report.Broken(-1, "a collision tree node below the root holds %d branch(es), fewer than 2", node->count);
    for (int32_t i = 0; i < node->count; ++i) {
        const Rect& rect = node->branch[i].rect;
        if (within != nullptr && !Covers(*within, rect))
            report.Broken(-1, "a collision tree branch at level %d lies outside the rectangle its parent files it under",
                          level);
        // Above level 0 a branch leads to a child node, which must fit inside this branch's
        // rectangle; at level 0 it holds an instance pointer.
        if (level > 0) {
            WalkNode(report, node->Child(i), level - 1, &rect, false, filed);
            continue;
        }
        Filed& entry = filed[node->Data(i)];
        ++entry.entries;
        entry.rect = rect;
    }
}

// The rectangle the tree files a box under: corners in order, held to the float range.
Rect FiledRect(const CInstance* instance) {
    // Must follow the same arithmetic as CollisionTree_UpdateInstance, because the result is
    // compared for exact equality. A flipped box with left 40 and right 8 gives min 8 and max 40.
    Rect rect{{std::min(instance->bbox_left, instance->bbox_right), std::min(instance->bbox_top, instance->bbox_bottom)},
              {std::max(instance->bbox_left, instance->bbox_right), std::max(instance->bbox_top, instance->bbox_bottom)}};
    // An infinite right side becomes FLT_MAX, as it does when the entry is inserted.
    for (int axis = 0; axis < 2; ++axis) {
        rect.min[axis] = std::clamp(rect.min[axis], -FLT_MAX, FLT_MAX);
        rect.max[axis] = std::clamp(rect.max[axis], -FLT_MAX, FLT_MAX);
    }
    return rect;
}

// Tests the four raw sides, because FiledRect can hide a NaN: std::min(5, NaN) returns its first
// argument, 5.
bool BoxIsNaN(const CInstance* instance) {
    return std::isnan(instance->bbox_left) || std::isnan(instance->bbox_top) || std::isnan(instance->bbox_right) ||
           std::isnan(instance->bbox_bottom);
}

// An instance the tree keeps filed under its current box: live, belonging in the tree, its box up to
// date and waiting in no refresh, with a mask sprite (an instance without one has a point for a box that
// is never filed) and no skeleton (whose box follows its pose between refreshes).
bool KeptFiled(const CInstance* instance) {
    return instance->IsLive() && !instance->IsUnlinked() && CollisionTree_Qualifies(instance) &&
           !(instance->flags & INSTANCE_BBOX_DIRTY) && !instance->movedLink.IsLinked() &&
           instance->skeleton == nullptr && Sprite_Get(instance->GetMaskSpriteIndex()) != nullptr &&
           !BoxIsNaN(instance);
}

// The in-tree bit is compared with the entry count for every member, deactivated ones included;
// presence and rectangle are checked only for active instances that KeptFiled accepts. A null
// filed means the walk met no entry.
void CheckInstance(IntegrityReport& report, const CInstance* instance, bool active, const Filed* filed) {
    const int32_t entries = filed != nullptr ? filed->entries : 0;
    const bool inTree = (instance->flags & INSTANCE_IN_COLLISION_TREE) != 0;
    // Both 0 and 2 entries break the rule: the first is a stale bit, the second a duplicate.
    if (inTree && entries != 1)
        report.Broken(instance->id, "the instance's in-tree bit is set but the collision tree holds %d entries of it",
                      entries);
    if (!inTree && entries != 0)
        report.Broken(instance->id, "the collision tree holds %d entries of the instance but its in-tree bit is clear",
                      entries);
    if (!active || !KeptFiled(instance)) return;
    // Returning here also protects the code below, since filed is null when no entry was found.
    if (entries == 0) {
        report.Broken(instance->id,
                      "the live instance belongs in the collision tree, its box is up to date and it waits in no "
                      "refresh, but the tree does not hold it");
        return;
    }
    const Rect box = FiledRect(instance);
    const Rect& rect = filed->rect;
    // Exact comparison is right here: both rectangles come from the same float operations on the
    // same box.
    if (rect.min[0] != box.min[0] || rect.min[1] != box.min[1] || rect.max[0] != box.max[0] ||
        rect.max[1] != box.max[1])
        report.Broken(instance->id,
                      "the collision tree files the instance under (%g, %g, %g, %g) but its up-to-date box is (%g, %g, "
                      "%g, %g)",
                      rect.min[0], rect.min[1], rect.max[0], rect.max[1], box.min[0], box.min[1], box.max[0],
                      box.max[1]);
}

// A queue's links: each leads back, names the queue as owner, is the right link of its instance, and
// belongs to an instance of the current room.
void CheckQueue(IntegrityReport& report, const CInstanceLink* head, CInstanceLink CInstance::*field,
                const char* name, const std::function<bool(const CInstance*)>& isMember, int32_t bound) {
    // Without the step limit a cycle that misses the head would keep the loop running for ever.
    // With a bound of 3, the fourth link is reported and the check ends.
    int32_t steps = 0;
    for (const CInstanceLink* link = head->next; link != head; link = link->next) {
        if (++steps > bound) {
            report.Broken(-1, "the %s queue runs longer than the room's instances: its links run in a cycle", name);
            return;
        }
        // For the last link the next one is the head, so this also checks the sentinel's back
        // pointer.
        if (link->next->previous != link)
            report.Broken(-1, "a link of the %s queue is not linked back by the one after it", name);
        // Membership is settled before the instance is read through; for a stranger the walk just
        // moves on by the link.
        const CInstance* instance = link->instance;
        if (instance == nullptr || !isMember(instance)) {
            report.Broken(-1, "the %s queue holds an instance of none of the current room's lists", name);
            continue;
        }
        // The member pointer selects which of the instance's links this queue should use, so a
        // collisionEventLink spliced into the moved queue is caught.
        if (link != &(instance->*field))
            report.Broken(instance->id, "the %s queue holds another link of the instance than its own", name);
        if (link->owner != head) report.Broken(instance->id, "the instance's link in the %s queue names another owner", name);
    }
}

} // namespace

void CollisionTree_CheckIntegrity(IntegrityReport& report, const std::vector<CollisionTreeMember>& members,
                                  const std::function<bool(const CInstance*)>& isMember) {
    std::unordered_map<const CInstance*, Filed> filed;
    // Without a tree the map stays empty, so a member whose in-tree bit is still set is reported
    // as having 0 entries.
    if (const CollisionRTree* tree = CollisionTree_Get()) {
        const Node* root = tree->Root();
        // The root's own level is the starting point, so its level test passes and its children
        // are held to one less.
        WalkNode(report, root, root->level, nullptr, true, filed);
    }
    for (const CollisionTreeMember& member : members) {
        const auto found = filed.find(member.instance);
        CheckInstance(report, member.instance, member.active, found != filed.end() ? &found->second : nullptr);
    }
    // These pointers are not among the caller's instances, so the report gives -1 instead of
    // reading an id through them.
    for (const auto& [instance, entry] : filed)
        if (!isMember(instance))
            report.Broken(-1, "the collision tree holds %d entries of an instance of none of the current room's lists",
                          entry.entries);
    // An instance has one link per queue, so a sound queue cannot be longer than the member list.
    const auto bound = static_cast<int32_t>(members.size());
    CheckQueue(report, CollisionQueues_Moved(), &CInstance::movedLink, "moved-instance", isMember, bound);
    CheckQueue(report, CollisionQueues_Events(), &CInstance::collisionEventLink, "collision-event", isMember, bound);
}
