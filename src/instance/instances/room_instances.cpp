// The room side of an instance's life: its two lists, creation, linking, deletion, list moves, the
// end-of-frame purge and the release of whole lists.
#include "instance/instances/room_instances.h"

#include "base/memory/memory_manager_control.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/instance_physics.h"
#include "instance/instances/managed_write_check.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/run_pending.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"

#include <cstdint>
#include <new>

CIdCounter Room_InstanceIds(kRoomFirstInstanceId);
int32_t Room_DeathCount = 0;
int32_t Room_MarkedCount = 0;
CRoomInstances* Room_Current = nullptr;

int32_t Room_TakeInstanceID() {
    return Room_InstanceIds.Take([](int32_t id) { return InstanceMap_Find(id) != nullptr; });
}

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
    ReleaseActive();
    ReleaseDeactivated();
}

CInstance* CRoomInstances::CreateInstance(float x, float y, int32_t objectIndex) {
    CInstance* instance = new CInstance(x, y, Room_TakeInstanceID(), objectIndex, true);
    LinkInstance(instance);
    Instance_CreatePhysicsBody(instance, this);
    return instance;
}

CInstance* CRoomInstances::AddInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex) {
    CInstance* instance = NewCheckedInstance(x, y, static_cast<float>(depth), objectIndex);
    LinkInstance(instance);
    Instance_CreatePhysicsBody(instance, this);
    return instance;
}

CInstance* CRoomInstances::NewCheckedInstance(float x, float y, float depth, int32_t objectIndex) {
    CInstance* instance = new CInstance(x, y, Room_TakeInstanceID(), objectIndex, true);
    instance->depth = depth;
    try {
        Instance_CheckManagedCreation(instance);
    } catch (...) {
        // Refused before anything but its object's lists holds it: it leaves them and is freed (by the
        // collector when it runs, which no root keeps it from).
        instance->RemoveFromLists();
        if (!g_GCEnabled) delete instance;
        throw;
    }
    return instance;
}

void CRoomInstances::PlaceOnLayer(CInstance*, CLayer*) {}
CLayer* CRoomInstances::FindLayer(int32_t) {
    return nullptr;
}
CLayer* CRoomInstances::FindLayerByName(const char*) {
    return nullptr;
}
CInstance* CRoomInstances::AddInstanceOnLayer(float, float, CLayer*, int32_t) {
    return nullptr;
}
void CRoomInstances::RemoveFromLayer(CInstance*) {}
void CRoomInstances::ActivationChanged(CInstance*) {}
void CRoomInstances::DepthChanged(CInstance*) {}

void CRoomInstances::LinkInstance(CInstance* instance) {
    LinkInstanceOn(instance, nullptr);
}

void CRoomInstances::LinkInstanceOn(CInstance* instance, CLayer* layer) {
    try {
        // An instance the root set cannot take would be collected while the room holds it.
        if (g_GCEnabled && !GC_AddToRootContainer(instance)) throw std::bad_alloc();
        active.Append(instance);
        InstanceMap_Add(instance);
        PlaceOnLayer(instance, layer);
        CObject* object = instance->object;
        if (object && !(object->flags & (COBJECT_COLLISION_TRACKED | COBJECT_COLLISION_EVENTS))) {
            int32_t steps = 0;
            for (CObject* ancestor = object->parent; ancestor && steps < Object_Count();
                 ancestor = ancestor->parent, ++steps) {
                if (ancestor->flags & (COBJECT_COLLISION_TRACKED | COBJECT_COLLISION_EVENTS)) {
                    object->flags |= COBJECT_COLLISION_TRACKED;
                    break;
                }
            }
        }
        CollisionTree_AddInstance(instance);
    } catch (...) {
        // Refused memory on the way: the instance leaves everything it joined, its object's lists
        // included, and is freed as a released one is (by the collector when it runs). Nothing of the
        // unlinking is raised.
        const MemoryManagerUnraisedScope unraised;
        RemoveFromLayer(instance);
        InstanceMap_Remove(instance);
        if (active.Contains(instance)) active.Unlink(instance);
        instance->RemoveFromLists();
        if (!g_GCEnabled)
            delete instance;
        else
            GC_RemoveFromRootContainer(instance);
        throw;
    }
}

void CRoomInstances::Release(CInstance* instance, CRoomInstanceList& list, bool dropRoot) {
    Instance_ReleasePhysics(instance);
    list.Unlink(instance);
    instance->RemoveFromLists();
    if (!g_GCEnabled)
        delete instance;
    else if (dropRoot)
        GC_RemoveFromRootContainer(instance);
}

void CRoomInstances::DeleteInstance(CInstance* instance, bool dropRoot) {
    RemoveFromLayer(instance);
    InstanceMap_Remove(instance);
    Release(instance, (instance->flags & INSTANCE_IN_DEACTIVATED_LIST) ? deactivated : active, dropRoot);
}

void CRoomInstances::RemoveDeactivated(CInstance* instance) {
    if (active.Contains(instance))
        active.Unlink(instance);
    else if (deactivated.Contains(instance))
        deactivated.Unlink(instance);
}

void CRoomInstances::DeletePersistentCarried(CInstance* instance) {
    RemoveFromLayer(instance);
    InstanceMap_Remove(instance);
    CObject* object = instance->object;
    PendingLists_Forget(instance);
    CollisionTree_RemoveInstance(instance);
    if (object) Object_RemoveInstance(object, instance);
    ((instance->flags & INSTANCE_IN_DEACTIVATED_LIST) ? deactivated : active).Unlink(instance);
}

void CRoomInstances::UpdateActiveLists() {
    for (CInstance* instance = deactivated.head; instance;) {
        CInstance* next = instance->roomNext;
        if (!(instance->flags & INSTANCE_DEACTIVATED)) {
            // The object's lists first, the one step that asks for memory: a refusal that raises leaves
            // this instance and those after it waiting on the deactivated list, their changes pending.
            if (CObject* object = instance->ListedObject()) Object_AddInstance(object, instance);
            deactivated.Unlink(instance);
            active.Append(instance);
            instance->flags &= ~INSTANCE_IN_DEACTIVATED_LIST;
            ActivationChanged(instance);
        }
        instance = next;
    }
    for (CInstance* instance = active.head; instance;) {
        CInstance* next = instance->roomNext;
        if (instance->flags & INSTANCE_DEACTIVATED) {
            active.Unlink(instance);
            deactivated.Append(instance);
            if (CObject* object = instance->ListedObject()) Object_RemoveInstance(object, instance);
            instance->flags |= INSTANCE_IN_DEACTIVATED_LIST;
            ActivationChanged(instance);
        }
        instance = next;
    }
}

void CRoomInstances::Clean(bool useCurrentFrame) {
    const int64_t limit = useCurrentFrame ? Run_FrameNumber + 1 : Run_GetConfirmedFrame();
    if (Room_MarkedCount > 0) {
        for (CInstance* instance = active.head; instance;) {
            CInstance* next = instance->roomNext;
            if ((instance->flags & INSTANCE_MARKED) && instance->destroyFrame < limit) {
                if (instance->flags & INSTANCE_MARKED_DESTROY_EVENT) {
                    Instance_Destroy(instance);
                } else {
                    PerformEvent(instance, instance, instance->object_index, EVENT_CLEANUP, 0);
                    instance->flags |= INSTANCE_DEAD;
                    ++Room_DeathCount;
                }
                --Room_MarkedCount;
            }
            instance = next;
        }
    }
    if (Room_DeathCount <= 0) return;
    const bool rebuild = Room_DeathCount > kRoomPurgeRebuildThreshold;
    if (rebuild) CollisionTree_Delete();
    // One walk over both lists frees every dead instance, however the deaths were counted.
    for (CRoomInstanceList* list : {&active, &deactivated}) {
        for (CInstance* instance = list->head; instance;) {
            CInstance* next = instance->roomNext;
            if (instance->flags & INSTANCE_DEAD) {
                DepthChangedList.Remove(instance);
                RemoveFromLayer(instance);
                InstanceMap_Remove(instance);
                Release(instance, *list, true);
            }
            instance = next;
        }
    }
    if (rebuild) CollisionTree_Rebuild(false);
    Room_DeathCount = 0;
}

void CRoomInstances::CleanUpPersistent() {
    // The events may make instances, which join the list's tail, and destroy others: those made meanwhile
    // are not visited (a Clean Up that makes a persistent instance would otherwise keep the walk going),
    // and one destroyed meanwhile had its Clean Up then. An instance in its Clean Up counts as being
    // destroyed, so that destroying itself there runs no second Clean Up.
    const int64_t stamp = g_DispatchStamp++;
    for (CInstance* instance = active.head; instance;) {
        CInstance* next = instance->roomNext;
        if ((instance->flags & INSTANCE_PERSISTENT) && instance->IsLive() &&
            !(instance->flags & INSTANCE_DESTROY_STARTED) && instance->createStamp <= stamp) {
            instance->flags |= INSTANCE_DESTROY_STARTED;
            PerformEvent(instance, instance, instance->object_index, EVENT_CLEANUP, 0);
        }
        instance = next;
    }
}

void CRoomInstances::UnmapManagedInstances() {
    for (CInstance* instance = active.head; instance;) {
        CInstance* next = instance->roomNext;
        if (instance->flags & INSTANCE_MANAGED) {
            instance->flags &= ~INSTANCE_PERSISTENT;
            PendingLists_Forget(instance);
            RemoveFromLayer(instance);
            InstanceMap_Remove(instance);
            Release(instance, active, true);
        }
        instance = next;
    }
}

void CRoomInstances::ReleaseActive() {
    while (CInstance* instance = active.head) {
        PendingLists_Forget(instance);
        RemoveFromLayer(instance);
        InstanceMap_Remove(instance);
        Release(instance, active, true);
    }
}

void CRoomInstances::ReleaseDeactivated() {
    while (CInstance* instance = deactivated.head) {
        RemoveFromLayer(instance);
        InstanceMap_Remove(instance);
        Release(instance, deactivated, true);
    }
}
