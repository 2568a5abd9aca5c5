/*
 * Two process-wide sentinels head circular lists threaded through links inside each instance, so
 * queuing only relinks nodes and an instance sits at most once in each queue.
 */
#include "instance/collision_queues.h"

#include "instance/instance.h"
#include "instance/object.h"

namespace {

CInstanceLink g_Moved{&g_Moved, &g_Moved, nullptr};
CInstanceLink g_Events{&g_Events, &g_Events, nullptr};

// Unlinking first lets a queued instance move without leaving its old neighbours pointing at it.
void MoveToFront(CInstanceLink* link, CInstanceLink* head) {
    if (link->IsLinked()) link->Unlink();
    link->InsertAfter(head, head);
}

void Empty(CInstanceLink* head) {
    while (head->next != head)
        head->next->Unlink();
}

} // namespace

bool CollisionTree_FullMode = false;

CInstanceLink* CollisionQueues_Moved() {
    return &g_Moved;
}
CInstanceLink* CollisionQueues_Events() {
    return &g_Events;
}

void CInstance::MarkMoved() {
    MoveToFront(&movedLink, &g_Moved);
    MoveToFront(&collisionEventLink, &g_Events);
}

// MarkMoved queues for events whatever the object; this needs an object carrying the
// collision-event flag.
void CInstance::QueueCollisionEvents() {
    if (object && (object->flags & COBJECT_COLLISION_EVENTS)) MoveToFront(&collisionEventLink, &g_Events);
}

void CollisionTree_AddInstance(CInstance* instance) {
    instance->ComputeBoundingBox(true);
    instance->QueueCollisionEvents();
}

// The links are tested separately, since QueueCollisionEvents fills only one queue.
void CollisionTree_RemoveInstance(CInstance* instance) {
    instance->flags &= ~INSTANCE_IN_COLLISION_TREE;
    if (instance->movedLink.IsLinked()) instance->movedLink.Unlink();
    if (instance->collisionEventLink.IsLinked()) instance->collisionEventLink.Unlink();
}

void CollisionQueues_Reset() {
    Empty(&g_Moved);
    Empty(&g_Events);
}
