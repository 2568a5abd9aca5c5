#include "instance/instances/collision_tree.h"

#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/room_instances.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

bool CollisionTree_AllObjectsTracked = false;
uint32_t CollisionTree_ExclusionMask =
    INSTANCE_DEAD | INSTANCE_DEACTIVATED | INSTANCE_IN_COLLISION_TREE | INSTANCE_MARKED;
bool Collision_RollbackActive = false;

namespace {

CollisionRTree* g_Tree = nullptr;
CInstanceLink g_Moved{&g_Moved, &g_Moved, nullptr, nullptr};
CInstanceLink g_Events{&g_Events, &g_Events, nullptr, nullptr};

void MoveToFront(CInstanceLink* link, CInstanceLink* head) {
    if (link->IsLinked()) link->Unlink();
    link->InsertAfter(head, head);
}

void Empty(CInstanceLink* head) {
    while (head->next != head)
        head->next->Unlink();
}

CollisionRTree& Tree() {
    if (!g_Tree) g_Tree = new CollisionRTree(1024);
    return *g_Tree;
}

bool ObjectTakesPart(const CObject* object) {
    return object && (object->flags & (COBJECT_COLLISION_EVENTS | COBJECT_COLLISION_TRACKED));
}

// Removes the instance's entry filed under box, or wherever it is.
void RemoveEntry(CInstance* instance, const CInstanceBox& box) {
    const float min[2] = {std::min(box.left, box.right), std::min(box.top, box.bottom)};
    const float max[2] = {std::max(box.left, box.right), std::max(box.top, box.bottom)};
    if (!g_Tree->Remove(min, max, instance)) return;
    const CollisionRTree::Rect cover = g_Tree->RootCover();
    g_Tree->Remove(cover.min, cover.max, instance);
}

} // namespace

CInstanceLink* CollisionQueues_Moved() {
    return &g_Moved;
}
CInstanceLink* CollisionQueues_Events() {
    return &g_Events;
}

bool CollisionTree_Qualifies(const CInstance* instance) {
    if (Collision_RollbackActive && (instance->flags & INSTANCE_MANAGED)) return false;
    return CollisionTree_AllObjectsTracked || (instance->flags & INSTANCE_SOLID) ||
           ObjectTakesPart(instance->object);
}

CollisionRTree* CollisionTree_Get() {
    return g_Tree;
}

void CInstance::MarkMoved() {
    if (m_unlinked) return;
    if (!(flags & INSTANCE_SOLID) && !ObjectTakesPart(object)) return;
    MoveToFront(&movedLink, &g_Moved);
    QueueCollisionEvents();
}

void CInstance::QueueCollisionEvents() {
    if (!m_unlinked && object && (object->flags & COBJECT_COLLISION_EVENTS)) MoveToFront(&collisionEventLink, &g_Events);
}

void CollisionTree_Delete() {
    delete g_Tree;
    g_Tree = nullptr;
}

void CollisionTree_Reset() {
    CollisionTree_Delete();
    Tree();
    Empty(&g_Moved);
    Empty(&g_Events);
}

std::unique_ptr<CollisionRTree> CollisionTree_Make() {
    return std::make_unique<CollisionRTree>(1024);
}

void CollisionTree_Rebuild(bool forgetTracking) {
    // The new tree is made before the old one goes, so that a heap that refuses it leaves the old one.
    CollisionTree_RebuildWith(CollisionTree_Make(), forgetTracking);
}

void CollisionTree_RebuildWith(std::unique_ptr<CollisionRTree> fresh, bool forgetTracking) {
    CollisionTree_Delete();
    g_Tree = fresh.release();
    if (forgetTracking) {
        // The all-objects flag stands for every object being tracked: it goes with their flags, or an
        // instance of an object no longer tracked would be kept out of the moved queue while the flag
        // still has queries for all trust the tree to hold it where it is.
        CollisionTree_AllObjectsTracked = false;
        for (int32_t i = 0; i < Object_Count(); ++i)
            if (CObject* object = Object_Get(i)) object->flags &= ~COBJECT_COLLISION_TRACKED;
    }
    if (!Room_Current) return;
    // Every instance is queued before any is filed: when filing one fails for want of memory, those
    // not filed yet are still queued and go in with the next update.
    for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext) {
        instance->flags = (instance->flags & ~INSTANCE_IN_COLLISION_TREE) | INSTANCE_BBOX_DIRTY;
        if ((instance->flags & INSTANCE_SOLID) || ObjectTakesPart(instance->object)) {
            MoveToFront(&instance->movedLink, &g_Moved);
            instance->QueueCollisionEvents();
        }
    }
    for (CInstance* instance = Room_Current->deactivated.head; instance; instance = instance->roomNext)
        instance->flags &= ~INSTANCE_IN_COLLISION_TREE;
    for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext)
        if (!(instance->flags & CollisionTree_ExclusionMask)) instance->ComputeBoundingBox(true);
}

void CollisionTree_AddInstance(CInstance* instance) {
    Tree();
    instance->ComputeBoundingBox(true);
    instance->QueueCollisionEvents();
}

void CollisionTree_UpdateInstance(CInstance* instance, const CInstanceBox& oldBox) {
    if (instance->IsUnlinked()) return;
    const bool hasEntry = (instance->flags & INSTANCE_IN_COLLISION_TREE) != 0;
    if (!hasEntry && (instance->flags & INSTANCE_NOT_LIVE)) return;
    if (!CollisionTree_Qualifies(instance)) return;
    Tree();
    if (hasEntry) RemoveEntry(instance, oldBox);
    float min[2] = {std::min(instance->bbox_left, instance->bbox_right),
                    std::min(instance->bbox_top, instance->bbox_bottom)};
    float max[2] = {std::max(instance->bbox_left, instance->bbox_right),
                    std::max(instance->bbox_top, instance->bbox_bottom)};
    // A box with a NaN side overlaps nothing and could never be found again to be removed.
    if (std::isnan(min[0]) || std::isnan(min[1]) || std::isnan(max[0]) || std::isnan(max[1])) {
        instance->flags &= ~INSTANCE_IN_COLLISION_TREE;
        return;
    }
    // An infinite side (a scale past the float range) is filed at the range's end: the entry still
    // overlaps everything its box does.
    for (int axis = 0; axis < 2; ++axis) {
        min[axis] = std::clamp(min[axis], -FLT_MAX, FLT_MAX);
        max[axis] = std::clamp(max[axis], -FLT_MAX, FLT_MAX);
    }
    g_Tree->Insert(min, max, instance);
    instance->flags |= INSTANCE_IN_COLLISION_TREE;
}

void CollisionTree_RemoveInstance(CInstance* instance) {
    if ((instance->flags & INSTANCE_IN_COLLISION_TREE) && g_Tree)
        RemoveEntry(instance,
                    {instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom});
    instance->flags &= ~INSTANCE_IN_COLLISION_TREE;
    if (instance->movedLink.IsLinked()) instance->movedLink.Unlink();
    if (instance->collisionEventLink.IsLinked()) instance->collisionEventLink.Unlink();
}

void CollisionTree_UpdateMoved() {
    if (g_Moved.next == &g_Moved) return;
    // A box's refresh may run game code (a skeleton's events while its bounds are posed), which may move
    // or make instances and so queue them: the walk takes the queue as it stands onto a list of its own,
    // and what is queued meanwhile waits for the next refresh, so that the walk ends. The links keep
    // their queue as owner: queuing an instance again, or taking it out of the tree, unlinks it from
    // the taken list by its neighbours as from the queue.
    CInstanceLink taken{g_Moved.next, g_Moved.previous, nullptr, nullptr};
    taken.next->previous = &taken;
    taken.previous->next = &taken;
    g_Moved.next = g_Moved.previous = &g_Moved;
    // A refresh that raises (game code, or memory refused for the tree) ends the walk: the instance it
    // was refreshing and those not reached yet go back to the front of the queue, so that no link is
    // left on this frame's list and the next refresh files them.
    struct GiveBack {
        CInstanceLink& taken;
        CInstance* refreshing = nullptr;
        ~GiveBack() {
            if (taken.next != &taken) {
                taken.previous->next = g_Moved.next;
                g_Moved.next->previous = taken.previous;
                g_Moved.next = taken.next;
                taken.next->previous = &g_Moved;
            }
            if (refreshing != nullptr && refreshing->IsLive() && !refreshing->movedLink.IsLinked())
                MoveToFront(&refreshing->movedLink, &g_Moved);
        }
    } giveBack{taken};
    while (taken.next != &taken) {
        CInstanceLink* link = taken.next;
        link->Unlink();
        CInstance* instance = link->instance;
        if (!instance->IsLive()) continue;
        giveBack.refreshing = instance;
        instance->ComputeBoundingBox(true);
        giveBack.refreshing = nullptr;
    }
}
