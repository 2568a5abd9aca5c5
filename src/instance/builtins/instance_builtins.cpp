// The built-ins that create, copy, change, destroy, count and find instances.
#include "instance/builtins/builtin_entries.h"
#include "instance/builtins/builtin_support.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_ref.h"
#include "instance/instances/object.h"
#include "instance/saving/managed_mode.h"
#include "instance/instances/room_instances.h"
#include "instance/commands/target_iterator.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <vector>

namespace {

// The optional variables struct of the creation built-ins: argument 5 when given; anything but a
// struct raises "argument 5 needs to be a struct" and is left out.
QXObjectBase* VariablesArgument(int32_t argc, RValue* args) {
    // args[4] may be read only once argc shows that it was given.
    if (argc < 5) return nullptr;
    const RValue* value = &args[4];
    // An instance can also arrive as an RVK_OBJECT value, so the object's own kind is tested to
    // keep instances out.
    if (RValue_GetKind(value) == RVK_OBJECT && value->obj && value->obj->objectKind != OBJECT_KIND_INSTANCE)
        return value->obj;
    Code_RaiseError("argument 5 needs to be a struct");
    return nullptr;
}

// The live instance of a target nearest to (or, furthest set, furthest from) the point; null for an
// instance id or when there is none. The first found wins a tie.
CInstance* Extreme(float x, float y, int32_t target, bool furthest) {
    CInstance* best = nullptr;
    double bestDistance = 0;
    // Squared distances order the same way as real ones, so no root is needed. Coordinates are
    // widened to double before subtracting, which keeps the squares from overflowing the float
    // range.
    auto consider = [&](CInstance* instance) {
        if (!instance->IsLive()) return;
        const double dx = static_cast<double>(instance->x) - x, dy = static_cast<double>(instance->y) - y;
        const double distance = dx * dx + dy * dy;
        // Testing best first lets the first live instance in whatever its distance, since the
        // initial 0 would beat any nearest candidate. The strict comparisons then leave an earlier
        // instance in place on equal distance.
        if (!best || (furthest ? distance > bestDistance : distance < bestDistance)) {
            best = instance;
            bestDistance = distance;
        }
    };
    // Target -3 scans the whole active list of the current room, while a target from 0 to 99999 is
    // looked up as an object and scans that object's allInstances. Other values match neither
    // branch and leave best null.
    if (target == -3) {
        if (Room_Current)
            for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext)
                consider(instance);
    } else if (target >= 0 && target < 100000) {
        if (CObject* object = Object_Get(target))
            for (auto* node = object->allInstances.head; node && node->value; node = node->next)
                consider(node->value);
    }
    return best;
}

// The instances of the active list whose masks contain the point (precisely), gathered before any
// of them is changed.
std::vector<CInstance*> InstancesAtPoint(float x, float y) {
    // Without a current room the list is empty, and the callers' loops then do nothing.
    std::vector<CInstance*> found;
    if (!Room_Current) return found;
    for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext)
        if (instance->IsLive() && instance->CollisionPoint(x, y, true)) found.push_back(instance);
    return found;
}

} // namespace

void F_InstanceCreateDepth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t depth = Arg_GetInt32(args, 2), object = Arg_GetInt32(args, 3);
    // The struct is checked before the instance is created, so the error for a wrong fifth
    // argument comes ahead of any creation.
    QXObjectBase* variables = VariablesArgument(argc, args);
    CInstance* instance = Command_CreateInstance(object, x, y, depth, nullptr, variables);
    // When nothing was created the result is set from -1, whereas F_InstanceCreateLayer uses -4.
    Instance_SetRef(result, instance ? instance->id : -1);
}

void F_InstanceCreateLayer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    // The third argument selects the layer by name if it is a string and by number otherwise.
    // Exactly one form is read: for a name the number stays 0, and for a number the name pointer
    // is null.
    const bool byName = RValue_GetKind(&args[2]) == RVK_STRING;
    const int32_t layer = byName ? 0 : Arg_GetInt32(args, 2);
    const char* layerName = byName ? Arg_GetString(args, 2) : nullptr;
    const int32_t object = Arg_GetInt32(args, 3);
    QXObjectBase* variables = VariablesArgument(argc, args);
    CInstance* instance = Command_CreateInstanceOnLayer(object, x, y, layer, layerName, nullptr, variables);
    Instance_SetRef(result, instance ? instance->id : -4);
}

void F_InstanceCopy(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CInstance* me = Builtin_SelfInstance(self);
    // A self that is not an instance gives a null me. Nothing is copied then, and the answer is
    // the plain real -1 instead of an instance reference.
    CInstance* copy = me ? Command_CopyInstance(me, Arg_GetBool(args, 0)) : nullptr;
    if (copy)
        Instance_SetRef(result, copy->id);
    else
        RValue_ReplaceWithReal(result, -1);
}

void F_InstanceChange(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t objectIndex = Arg_GetInt32(args, 0);
    const bool performEvents = Arg_GetBool(args, 1);
    CInstance* me = Builtin_SelfInstance(self);
    // Raises only while the managed write guard is up and the calling instance's present object
    // carries COBJECT_MANAGED. It has to come before the change, while object and object_index
    // still describe the old object.
    if (me && g_ManagedWriteGuard.Raised() && me->object && (me->object->flags & COBJECT_MANAGED))
        Code_RaiseError("Unable to change managed object: %s", Object_GetName(me->object_index));
    Command_ChangeInstance(self, objectIndex, performEvents);
}

void F_InstanceDestroy(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    // The result is left untouched; argc goes along because the function is registered without a
    // fixed count.
    instance_destroy_direct(self, other, argc, args);
}

void F_PositionDestroy(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    // The loop runs over the collected vector and not the room's list, so destroying an instance
    // cannot disturb the roomNext links being followed.
    for (CInstance* instance : InstancesAtPoint(x, y))
        Instance_Destroy(instance);
}

void F_PositionChange(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t objectIndex = Arg_GetInt32(args, 2);
    const bool performEvents = Arg_GetBool(args, 3);
    // The point is tested once, before the first change, so an instance that comes to cover it
    // through an earlier change in this loop is not included.
    for (CInstance* instance : InstancesAtPoint(x, y))
        Command_ChangeInstance(instance, objectIndex, performEvents);
}

void F_InstanceExists(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const uint32_t kind = RValue_GetKind(&args[0]);
    // Undefined and arrays are answered with 0 here, before the argument is converted to a target
    // number.
    if (kind == RVK_UNDEFINED || kind == RVK_ARRAY) {
        RValue_ReplaceWithReal(result, 0);
        return;
    }
    const int32_t target = Arg_GetInt32(args, 0);
    // Only a live instance counts: not the global struct (-5), nor a struct as self or other.
    TargetIterator iterator;
    iterator.Init(target, self, other, false);
    for (QXObjectBase* entry; (entry = iterator.Get()) != nullptr; iterator.Advance()) {
        // Builtin_SelfInstance gives null for an entry that is not an instance, and such entries
        // are passed over. The first live instance settles the answer.
        const CInstance* instance = Builtin_SelfInstance(entry);
        if (instance != nullptr && instance->IsLive()) {
            RValue_ReplaceWithReal(result, 1);
            return;
        }
    }
    RValue_ReplaceWithReal(result, 0);
}

void F_InstanceNumber(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, Instance_TargetExists(self, other, Arg_GetInt32(args, 0)));
}

void F_InstanceFind(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const int32_t target = Arg_GetInt32(args, 0);
    int32_t n = Arg_GetInt32(args, 1);
    TargetIterator iterator;
    iterator.Init(target, self, other, false);
    // A negative n never enters the loop and answers -4. The continue below still runs Advance, so
    // skipped entries cannot stall the walk.
    for (QXObjectBase* entry; n >= 0 && (entry = iterator.Get()) != nullptr; iterator.Advance()) {
        CInstance* instance = Builtin_SelfInstance(entry);
        if (!instance || !instance->IsLive()) continue;
        // n counts down on live instances only. With n = 1 and the entries live, dead, live, the
        // first lowers n to 0, the second is skipped and the third is answered.
        if (n-- == 0) {
            Instance_SetRef(result, instance->id);
            return;
        }
    }
    RValue_ReplaceWithReal(result, -4);
}

void F_InstanceNearest(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t target = Arg_GetInt32(args, 2);
    // The flag is the sole difference from F_InstanceFurthest: false keeps the smallest distance,
    // true the largest. With no match, null goes to Builtin_AnswerInstance.
    CInstance* found = Extreme(x, y, target, false);
    Builtin_AnswerInstance(result, found);
}

void F_InstanceFurthest(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t target = Arg_GetInt32(args, 2);
    CInstance* found = Extreme(x, y, target, true);
    Builtin_AnswerInstance(result, found);
}

void F_InstanceIdGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t n = Arg_GetInt32(args, 0);
    // Goes through the built-in variable registry by name, so the indexed value comes from the
    // same getter that serves reads of the variable.
    const int32_t id = Variable_BuiltIn_Find("instance_id");
    // Releases what the result held before the getter writes to it, and leaves it in a defined
    // state should the getter write nothing. A negative id or a failed read then becomes -4.
    RValue_FreeAndSetUndefined(result);
    if (id < 0 || !Variable_GetBuiltIn(self, id, n, result)) RValue_ReplaceWithReal(result, -4);
}
