// The room side of an instance's life: its two lists, creation, linking, deletion, list moves and
// the end-of-frame purge.
#include "instance/room_instances.h"

#include "instance/collision_queues.h"
#include "instance/instance.h"
#include "instance/instance_id_map.h"
#include "instance/object.h"
#include "instance/pending_lists.h"
#include "runtime/gc.h"
#include "runtime/object_container.h"

// Creation increments before use, so from this start value the first id handed out is 100001.
int32_t Room_LastInstanceID = 100000;
int32_t Room_DeathCount = 0;
int32_t Room_MarkedCount = 0;
CRoomInstances* Room_Current = nullptr;

// Overwrites both links, so the instance must not be in a list at this point: the two lists share
// the same pair of links.
void CRoomInstanceList::Append(CInstance* instance) {
    instance->roomNext = nullptr;
    instance->roomPrevious = tail;
    if (tail)
        tail->roomNext = instance;
    else
        head = instance;
    tail = instance;
    ++count;
}

// Each conditional picks the place that points at the instance: the neighbour's link, or the
// list's own head or tail when there is no neighbour. The instance must be in this very list, or
// the wrong head, tail and count change.
void CRoomInstanceList::Unlink(CInstance* instance) {
    (instance->roomPrevious ? instance->roomPrevious->roomNext : head) = instance->roomNext;
    (instance->roomNext ? instance->roomNext->roomPrevious : tail) = instance->roomPrevious;
    instance->roomNext = instance->roomPrevious = nullptr;
    --count;
}

bool CRoomInstanceList::Contains(const CInstance* instance) const {
    for (CInstance* member = head; member; member = member->roomNext)
        if (member == instance) return true;
    return false;
}

CRoomInstances::~CRoomInstances() {
    // Each pass ends with a new head because DeleteInstance unlinks the old one, choosing the list
    // by the instance's flag; that flag must therefore agree with the list.
    for (CRoomInstanceList* list : {&active, &deactivated}) {
        while (CInstance* instance = list->head)
            DeleteInstance(instance, true);
    }
}

CInstance* CRoomInstances::CreateInstance(float x, float y, int32_t objectIndex) {
    CInstance* instance = new CInstance(x, y, ++Room_LastInstanceID, objectIndex, true);
    LinkInstance(instance);
    return instance;
}

CInstance* CRoomInstances::AddInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex) {
    CInstance* instance = new CInstance(x, y, ++Room_LastInstanceID, objectIndex, true);
    instance->depth = static_cast<float>(depth);
    LinkInstance(instance);
    return instance;
}

void CRoomInstances::LinkInstance(CInstance* instance) {
    if (g_GCEnabled) GC_AddToRootContainer(instance);
    active.Append(instance);
    InstanceMap_Add(instance);
    CObject* object = instance->object;
    // The result is kept in the object's own flags, so the next instance of the object skips the
    // walk. With the flag on a grandparent only, the object gets it and the parent between them
    // stays unmarked.
    if (object && !(object->flags & (COBJECT_COLLISION_TRACKED | COBJECT_COLLISION_EVENTS))) {
        for (CObject* ancestor = object->parent; ancestor; ancestor = ancestor->parent) {
            if (ancestor->flags & (COBJECT_COLLISION_TRACKED | COBJECT_COLLISION_EVENTS)) {
                object->flags |= COBJECT_COLLISION_TRACKED;
                break;
            }
        }
    }
    CollisionTree_AddInstance(instance);
}

void CRoomInstances::DeleteInstance(CInstance* instance, bool dropRoot) {
    InstanceMap_Remove(instance);
    CRoomInstanceList& list = (instance->flags & INSTANCE_IN_DEACTIVATED_LIST) ? deactivated : active;
    // With the collector on, the object is only detached here and not deleted. Either way its
    // links are gone afterwards, so a caller walking the list must read roomNext first.
    if (g_GCEnabled) {
        instance->RemoveFromLists();
        if (dropRoot) GC_RemoveFromRootContainer(instance);
        list.Unlink(instance);
        return;
    }
    list.Unlink(instance);
    delete instance;
}

// Searches the lists instead of going by the flag, because the instance may already be unlinked.
// Unlinking it twice would find both links null and set head and tail to null, losing the whole
// list.
void CRoomInstances::RemoveDeactivated(CInstance* instance) {
    if (active.Contains(instance))
        active.Unlink(instance);
    else if (deactivated.Contains(instance))
        deactivated.Unlink(instance);
}

void CRoomInstances::UpdateActiveLists() {
    for (CInstance* instance = deactivated.head; instance;) {
        // Read before the move, since Append clears roomNext.
        CInstance* next = instance->roomNext;
        if (!(instance->flags & INSTANCE_DEACTIVATED)) {
            deactivated.Unlink(instance);
            // A reactivated instance joins at the tail, not at its former place. The second loop
            // meets it again but leaves it, as its deactivated flag is clear.
            active.Append(instance);
            instance->flags &= ~INSTANCE_IN_DEACTIVATED_LIST;
            if (instance->object) Object_AddInstance(instance->object, instance);
        }
        instance = next;
    }
    for (CInstance* instance = active.head; instance;) {
        CInstance* next = instance->roomNext;
        if (instance->flags & INSTANCE_DEACTIVATED) {
            active.Unlink(instance);
            deactivated.Append(instance);
            if (instance->object) Object_RemoveInstance(instance->object, instance);
            instance->flags |= INSTANCE_IN_DEACTIVATED_LIST;
        }
        instance = next;
    }
}

void CRoomInstances::Clean(bool) {
    // The count only decides whether to walk; the walk itself goes by the dead flag and takes
    // whatever carries it, in both lists.
    if (Room_DeathCount <= 0) return;
    for (CRoomInstanceList* list : {&active, &deactivated}) {
        for (CInstance* instance = list->head; instance;) {
            CInstance* next = instance->roomNext;
            if (instance->flags & INSTANCE_DEAD) {
                // Removed first, so that the list of depth changes holds no pointer to a freed
                // instance.
                DepthChangedList.Remove(instance);
                DeleteInstance(instance, true);
            }
            instance = next;
        }
    }
    Room_DeathCount = 0;
}
