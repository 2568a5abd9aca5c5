// An instance's membership in its object's lists, object changes, activation, copying and the
// with-collection list.
#include "base/containers/hash.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/instance_physics.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/room_instances.h"
#include "runtime/gc/gc.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/rvalue.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "runtime/values/value_pool.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Sentinel of a ring that starts out linked to itself, so inserting before it appends at the tail,
// even when the list is empty.
CInstanceLink g_WithList{&g_WithList, &g_WithList, nullptr, nullptr};

struct AncestorRemoval {
    CObject* ancestor;
    CInstance* instance;
};
// Raw pointers wait here until Object_ApplyAncestorRemovals, so an instance must not be freed
// while an entry names it; Object_RemoveInstance purges its entries.
std::vector<AncestorRemoval> g_AncestorRemovals;

} // namespace

CInstance* CInstance::Find(int32_t instanceId) {
    return instanceId < 0 ? nullptr : InstanceMap_Find(instanceId);
}

void Object_AddInstance(CObject* object, CInstance* instance) {
    // Outside the try: if this append raises, no list has been joined and there is nothing to
    // undo.
    object->ownInstances.Append(instance);
    int32_t steps = 0;
    CObject* member = object;
    try {
        // The step bound ends the walk even if the parent links form a cycle.
        for (; member && steps <= Object_Count(); member = member->parent, ++steps)
            member->allInstances.Append(instance);
    } catch (...) {
        // A node refused by raising: the lists joined so far let the instance go again.
        object->ownInstances.Remove(instance);
        // member is the record whose append raised, so the undo stops short of it: if the
        // grandparent refuses, just the object and its parent let the instance go.
        for (CObject* joined = object; joined != member; joined = joined->parent)
            joined->allInstances.Remove(instance);
        throw;
    }
}

void Object_RemoveInstance(CObject* object, CInstance* instance) {
    object->ownInstances.Remove(instance);
    int32_t steps = 0;
    for (CObject* member = object; member && steps <= Object_Count(); member = member->parent, ++steps)
        member->allInstances.Remove(instance);
    // After a parent change the old ancestors are no longer on the chain walked above. Their
    // queued removals are carried out now and dropped, so a later apply does not touch an instance
    // that may be gone.
    std::erase_if(g_AncestorRemovals, [&](const AncestorRemoval& removal) {
        if (removal.instance != instance) return false;
        removal.ancestor->allInstances.Remove(instance);
        return true;
    });
}

void Object_QueueAncestorRemoval(CObject* ancestor, CInstance* instance) {
    g_AncestorRemovals.push_back({ancestor, instance});
}

void Object_ReserveAncestorRemovals(size_t count) {
    // With 10 queued, capacity 16 and count 10, needed is 20 and the reserve asks for max(20, 32)
    // = 32.
    const size_t needed = g_AncestorRemovals.size() + count;
    // Doubling, as the queueing itself would, so that many small changes in a phase copy little.
    if (needed > g_AncestorRemovals.capacity())
        g_AncestorRemovals.reserve(std::max(needed, 2 * g_AncestorRemovals.capacity()));
}

void Object_ApplyAncestorRemovals() {
    for (const AncestorRemoval& removal : g_AncestorRemovals)
        removal.ancestor->allInstances.Remove(removal.instance);
    g_AncestorRemovals.clear();
}

size_t Object_PendingAncestorRemovals() {
    return g_AncestorRemovals.size();
}

// Switches the instance's fields to the new object at once but leaves the object lists alone: the
// instance stays listed under the old object until LeaveChangedFromObject runs.
void CInstance::ChangeObject(int32_t objectIndex) {
    // Both lists have room before anything changes.
    if (!ChangedInstanceList.Reserve(1)) return;
    if (!g_LoadedGame.newerLayout && !DepthChangedList.Reserve(1)) return;
    (void)ChangedInstanceList.AddOnce(this); // room reserved above
    flags |= INSTANCE_OBJECT_CHANGED;
    // Keeps the first object across repeated changes: going A to B to C before the lists are
    // updated leaves A here, and A's lists are the ones still holding the instance.
    if (!changedFromObject) changedFromObject = object;
    object_index = objectIndex;
    // The body was built from the old object's settings.
    Instance_ReleasePhysics(this);
    CObject* record = Object_Get(objectIndex);
    // An index without an object still counts as a change: object_index keeps it, object is null,
    // and mask, sprite and flags stay as they were, with no new body.
    if (!record) {
        object = nullptr;
        return;
    }
    object = record;
    mask_index = record->mask;
    if (!g_LoadedGame.newerLayout) depth = static_cast<float>(record->depth);
    SetSolid((record->flags & COBJECT_SOLID) != 0);
    SetVisible((record->flags & COBJECT_VISIBLE) != 0);
    SetPersistent((record->flags & COBJECT_PERSISTENT) != 0);
    SetSpriteIndex(record->sprite);
    if (!g_LoadedGame.newerLayout) (void)DepthChangedList.AddOnce(this); // room reserved above
    MarkDirty();
    Instance_CreatePhysicsBody(this, Room_Current);
}

// INSTANCE_OBJECT_CHANGED is not cleared here, so while it stays set ListedObject answers null
// after this call. A second call does nothing.
void CInstance::LeaveChangedFromObject() {
    if (changedFromObject) Object_RemoveInstance(changedFromObject, this);
    changedFromObject = nullptr;
}

CObject* CInstance::ListedObject() const {
    // During a pending change object already names the new record, while the lists still hold the
    // instance under the old one.
    return (flags & INSTANCE_OBJECT_CHANGED) ? changedFromObject : object;
}

void CInstance::Deactivate() {
    // Queued just when the list it sits in disagrees with the wanted state. If the queue answers
    // false, the flag stays unchanged, so flag and list cannot drift apart unnoticed.
    if (!(flags & INSTANCE_IN_DEACTIVATED_LIST) && !ActivationChangeList.AddOnce(this)) return;
    flags |= INSTANCE_DEACTIVATED;
}

void CInstance::Activate() {
    // Mirror of Deactivate: for an instance deactivated and reactivated before the queue is
    // handled, this skips queueing and simply clears the flag again.
    if ((flags & INSTANCE_IN_DEACTIVATED_LIST) && !ActivationChangeList.AddOnce(this)) return;
    if (flags & INSTANCE_DEACTIVATED) MarkMoved();
    flags &= ~INSTANCE_DEACTIVATED;
}

void CInstance::CopyFrom(CInstance* source, bool link) {
    // A linking copy joins the engine's lists, and so may be queued below.
    if (link) m_unlinked = false;
    // Must come before object is overwritten, since that pointer is the way to the lists holding
    // this instance.
    if (object) Object_RemoveInstance(object, this);
    object = nullptr;
    imageFrameCount = -1;

    id = source->id;
    ReleaseSkeleton();
    sprite_index = source->sprite_index;
    if (source->skeleton != nullptr) {
        // A record of its own, filled from the source's, because each instance releases its
        // skeleton itself.
        skeleton = new CSkeletonInstance(nullptr);
        skeleton->CopyFrom(source->skeleton);
    }
    sequencePosition = source->sequencePosition;
    sequencePositionPrevious = source->sequencePositionPrevious;
    sequenceSpeedScale = source->sequenceSpeedScale;
    image_index = source->image_index;
    image_speed = source->image_speed;
    image_xscale = source->image_xscale;
    image_yscale = source->image_yscale;
    image_angle = source->image_angle;
    image_alpha = source->image_alpha;
    image_blend = source->image_blend;
    mask_index = source->mask_index;
    depth = source->depth;
    x = source->x;
    y = source->y;
    xstart = source->xstart;
    ystart = source->ystart;
    xprevious = source->xprevious;
    yprevious = source->yprevious;
    direction = source->direction;
    speed = source->speed;
    friction = source->friction;
    gravity_direction = source->gravity_direction;
    gravity = source->gravity;
    hspeed = source->hspeed;
    vspeed = source->vspeed;

    // The flags assignment further down replaces every bit but the collision tree one with the
    // source's.
    if (source->flags & INSTANCE_BBOX_DIRTY) {
        flags |= INSTANCE_BBOX_DIRTY;
        MarkMoved();
    } else {
        flags &= ~INSTANCE_BBOX_DIRTY;
    }
    bbox_left = source->bbox_left;
    bbox_top = source->bbox_top;
    bbox_right = source->bbox_right;
    bbox_bottom = source->bbox_bottom;

    object_index = source->object_index;
    object = source->object;
    if (link && object) Object_AddInstance(object, this);

    for (int32_t i = 0; i < 12; ++i)
        alarm[i] = source->alarm[i];

    if (source->slotMap) CopyVariablesFrom(source);

    // The in-tree bit tells whether this instance has an entry; the source's entry is not ours.
    flags = (source->flags & ~INSTANCE_IN_COLLISION_TREE) | (flags & INSTANCE_IN_COLLISION_TREE);

    // When the source has no path state, this instance's own is left as it was.
    if (CInstancePathState* state = source->pathState) {
        SetPathIndex(state->path_index);
        SetPathPosition(state->path_position);
        SetPathSpeed(state->path_speed);
        SetPathScale(state->path_scale);
        SetPathOrientation(state->path_orientation);
        SetPathEndAction(state->path_endaction);
        SetPathPositionPrevious(state->path_positionprevious);
        SetTimelineIndex(state->timeline_index);
        SetTimelinePositionPrevious(state->timelinePositionPrevious);
        SetTimelinePosition(state->timeline_position);
        SetTimelineSpeed(state->timeline_speed);
    }

    creationCode = source->creationCode;
    preCreateCode = source->preCreateCode;
    layerId = source->layerId;
}

// Needs a source with a slot map, and one other than this instance, whose map is destroyed first.
void CInstance::CopyVariablesFrom(CInstance* source) {
    if (slotMap) {
        // Deleting the map is not relied on to free the values, so each is released and its slot
        // returned beforehand.
        slotMap->ForEach([](ObjectSlotMap::Element& element) {
            RValue_Free(element.value);
            ValuePool_Return(element.value);
        });
        delete slotMap;
        slotMap = nullptr;
    }
    CreateSlotMap();
    GCOwnerScope owner(this);
    source->slotMap->ForEach([&](ObjectSlotMap::Element& element) {
        RValue* slot = ValuePool_Alloc();
        RValue_Copy(slot, element.value);
        // A variable the map has no room for fails the copy: a copy without it would pass for whole.
        if (!slotMap->Insert(element.key, slot)) {
            // The refused slot is in no map, so it is freed by hand; those inserted earlier stay
            // in slotMap.
            RValue_Free(slot);
            ValuePool_Return(slot);
            throw std::bad_alloc();
        }
    });
}

void CInstance::RemoveFromLists() {
    PendingLists_Forget(this);
    CollisionTree_RemoveInstance(this);
    if (object) Object_RemoveInstance(object, this);
    // Prevents a second removal on a repeated call, and Object_Delete refuses while a mapped
    // instance still points at its object.
    object = nullptr;
    UnlinkWith();
    m_unlinked = true;
}

void CInstance::UnlinkWith() {
    if (withLink.IsLinked()) withLink.Unlink();
}

bool CInstance::LinkLast() {
    // Read before unlinking, which may change the owner. An instance already listed moves to the
    // end and the answer is true.
    const bool wasListed = withLink.owner == &g_WithList;
    if (withLink.IsLinked()) withLink.Unlink();
    withLink.InsertBefore(&g_WithList, &g_WithList);
    return wasListed;
}

void Instance_DeleteAll() {
    // Asks the map afresh each time instead of iterating, so a destructor that changes the map
    // cannot invalidate the walk.
    while (CInstance* instance = InstanceMap_TakeAny())
        delete instance;
}
