// The activation built-ins. Activation changes take effect in the room's lists after the current
// phase (the pending activation-change list); until then the two views below tell which instances
// count as active and which as deactivated.
//
// Active view: the live instances of the active list, then, while activation changes are pending, the
// live instances still in the deactivated list (activated during this step). Deactivated view: while
// changes are pending, the instances of the active list that are deactivated and neither dead nor
// marked (deactivated during this step), then those of the deactivated list with the same test.
// Both are built afresh whenever they are asked for, so they always follow the latest changes.
#include "instance/builtins/builtin_entries.h"
#include "instance/builtins/builtin_support.h"
#include "instance/commands/target_iterator.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/room_instances.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/rvalue.h"
#include "sprite/sprite.h"

#include <vector>

namespace {

// Dead, deactivated or marked, masked to exactly "deactivated".
bool OnlyDeactivated(const CInstance* instance) {
    return (instance->flags & INSTANCE_NOT_LIVE) == INSTANCE_DEACTIVATED;
}

bool NeitherDeadNorMarked(const CInstance* instance) {
    return (instance->flags & INSTANCE_GONE) == 0;
}

std::vector<CInstance*> ActiveView() {
    std::vector<CInstance*> view;
    if (!Room_Current) return view;
    for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext)
        if (instance->IsLive()) view.push_back(instance);
    if (ActivationChangeList.count > 0)
        for (CInstance* instance = Room_Current->deactivated.head; instance; instance = instance->roomNext)
            if (instance->IsLive()) view.push_back(instance);
    return view;
}

std::vector<CInstance*> DeactivatedView() {
    std::vector<CInstance*> view;
    if (!Room_Current) return view;
    if (ActivationChangeList.count > 0)
        for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext)
            if (OnlyDeactivated(instance)) view.push_back(instance);
    for (CInstance* instance = Room_Current->deactivated.head; instance; instance = instance->roomNext)
        if (OnlyDeactivated(instance)) view.push_back(instance);
    return view;
}

// The region of the region built-ins: left, top, width, height, inside.
struct Region {
    float left, top, right, bottom;
    bool inside;

    explicit Region(RValue* args)
        : left(Arg_GetFloat(args, 0)), top(Arg_GetFloat(args, 1)), right(left + Arg_GetFloat(args, 2)),
          bottom(top + Arg_GetFloat(args, 3)), inside(Arg_GetBool(args, 4)) {}

    bool BoxOutside(CInstance* instance) const {
        instance->RefreshBox();
        return instance->bbox_top > bottom || top > instance->bbox_bottom || instance->bbox_left > right ||
               left > instance->bbox_right;
    }
    bool PointOutside(const CInstance* instance) const {
        return instance->y > bottom || top > instance->y || instance->x > right || instance->x < left;
    }
};

void ActivateIfOnlyDeactivated(CInstance* instance) {
    if (instance && (instance->flags & INSTANCE_DEACTIVATED) && NeitherDeadNorMarked(instance))
        instance->Activate();
}

// The id map also files the deactivated instances a persistent room keeps while another room runs;
// only an instance of the current room's lists can change its activation here.
bool InCurrentRoom(const CInstance* instance) {
    if (!Room_Current || !instance) return false;
    return (instance->flags & INSTANCE_IN_DEACTIVATED_LIST) ? Room_Current->deactivated.Contains(instance)
                                                            : Room_Current->active.Contains(instance);
}

// Every member of the deactivated view, with the test, gets its deactivated flag cleared and is
// recorded as a pending activation change.
template <typename Test> void ActivateView(Test&& test) {
    for (CInstance* instance : DeactivatedView()) {
        if (!test(instance)) continue;
        if (!ActivationChangeList.AddOnce(instance)) return;
        instance->SetDeactivated(false);
    }
}

} // namespace

void F_InstanceDeactivateAll(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const bool notMe = Arg_GetBool(args, 0);
    for (CInstance* instance : ActiveView())
        instance->Deactivate();
    CInstance* me = Builtin_SelfInstance(self);
    if (notMe && me && NeitherDeadNorMarked(me)) me->Activate();
}

void F_InstanceDeactivateObject(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const int32_t target = Arg_GetInt32(args, 0);
    std::vector<CInstance*> found;
    TargetIterator iterator;
    iterator.Init(target, self, other, false);
    for (QXObjectBase* entry; (entry = iterator.Get()) != nullptr; iterator.Advance()) {
        CInstance* instance = Builtin_SelfInstance(entry);
        if (instance && instance->IsLive()) found.push_back(instance);
    }
    for (CInstance* instance : found)
        instance->Deactivate();
}

void F_InstanceDeactivateRegion(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const Region region(args);
    const bool notMe = Arg_GetBool(args, 5);
    if (Room_Current) {
        std::vector<CInstance*> candidates;
        for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext)
            if (instance->IsLive()) candidates.push_back(instance);
        if (ActivationChangeList.count > 0)
            for (CInstance* instance = Room_Current->deactivated.head; instance;
                 instance = instance->roomNext)
                if (instance->IsLive()) candidates.push_back(instance);
        for (CInstance* instance : candidates)
            if (region.BoxOutside(instance) != region.inside) instance->Deactivate();
    }
    if (notMe) ActivateIfOnlyDeactivated(Builtin_SelfInstance(self));
}

void F_InstanceActivateAll(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    ActivateView([](CInstance*) { return true; });
}

void F_InstanceActivateObject(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const int32_t target = Arg_GetInt32(args, 0);
    if (target == -1 || target == -2) {
        ActivateIfOnlyDeactivated(Builtin_SelfInstance(target == -1 ? self : other));
    } else if (target == -3) {
        ActivateView([](CInstance*) { return true; });
    } else if (target >= 100000) {
        CInstance* instance = CInstance::Find(target);
        if (InCurrentRoom(instance)) ActivateIfOnlyDeactivated(instance);
    } else if (target >= 0) {
        ActivateView([&](CInstance* instance) {
            return instance->object &&
                   (instance->object->index == target || Object_IsChildOf(instance->object, target));
        });
    }
}

void F_InstanceActivateRegion(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const Region region(args);
    for (CInstance* instance : DeactivatedView()) {
        const bool shaped = Sprite_Get(instance->sprite_index) || Sprite_Get(instance->mask_index);
        const bool outside = shaped ? region.BoxOutside(instance) : region.PointOutside(instance);
        if (outside != region.inside) ActivateIfOnlyDeactivated(instance);
    }
}
