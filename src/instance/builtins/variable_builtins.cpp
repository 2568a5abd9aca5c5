/*
 * Lets scripts test, read, write, list and remove variables whose names are given as strings. A
 * name is first turned into an id; the readers leave unknown names unregistered, while the writers
 * register them. Except for the global forms and the existence test, the functions act on the
 * single object that ResolveTarget picks. Getters start from an unset result, let the access rules
 * fill it by id, and turn whatever is still unset into undefined before the script sees it.
 */
#include "instance/builtins/variable_builtins.h"

#include "base/containers/hash.h"
#include "instance/commands/target_iterator.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/registries/variable_global.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/value_pool.h"
#include "runtime/values/variable_access.h"

#include <cstring>

namespace {

// A built-in variable's id, else the id the name map holds (-1 when none): the readers' resolution.
int32_t FindId(const char* name) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Code_Variable_FindGlobalOrMinus1(name);
}

// The writers' resolution: a new name is registered.
int32_t FindOrAddId(const char* name) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Code_Variable_FindOrAdd(name);
}

// Unset is the internal mark for a read that found nothing. The payload and flags are cleared as
// well, so nothing of the earlier contents remains beside the new kind.
void UnsetToUndefined(RValue* result) {
    if (RValue_GetKind(result) != RVK_UNSET) return;
    result->v64 = 0;
    result->flags = 0;
    result->kind = RVK_UNDEFINED;
}

// Frees only the kinds that own something, then marks the value undefined so that it no longer
// refers to what was freed.
void ReleaseValue(RValue* value) {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
    value->kind = RVK_UNDEFINED;
}

// The first argument as a target: a struct or instance value is the target itself; anything else is
// a target id whose first yield is the target.
QXObjectBase* ResolveTarget(QXObjectBase* self, QXObjectBase* other, RValue* args) {
    // The pointer is passed on as it is, so callers must test the result for null, as they must
    // when a target id yields nothing.
    if (RValue_GetKind(&args[0]) == RVK_OBJECT) return args[0].obj;
    const int32_t id = Arg_GetInt32(args, 0);
    TargetIterator iterator;
    iterator.Init(id, self, other, false);
    return iterator.Get();
}

// Names that start with "@@" belong to the engine; scripts may not write them.
bool RefuseInternalName(const char* name) {
    // The second character is read only when the first is '@', so a shorter name is not read past
    // its end.
    if (name[0] != '@' || name[1] != '@') return false;
    Code_RaiseError("illegal to use internal names (names that start with @@)");
    return true;
}

// Whether id, written on target, is an own member that bypasses the access rules: not on the global
// struct, and above the instance built-ins (for a struct, at least at their end).
bool WritesOwnSlot(QXObjectBase* target, int32_t id) {
    if (target == GC_GetGlobalObject()) return false;
    // The two kinds differ only at the boundary. If the count were 100, id 100 would go through
    // the access rules on an instance but straight to the slot on a struct; id 101 would be an own
    // slot on both.
    if (target->objectKind == OBJECT_KIND_INSTANCE) return id > g_InstanceBuiltinCount;
    return id >= g_InstanceBuiltinCount;
}

// target's own slot for id := value; the old value is copied into previous when it is given.
void WriteOwnSlot(QXObjectBase* target, int32_t id, RValue* value, RValue* previous) {
    GCOwnerScope owner(target);
    RValue* slot = target->GetOrCreateSlotById(id);
    // The copy must come before the write, or previous would receive the new value.
    if (previous != nullptr) RValue_Copy(previous, slot);
    RValue_ArraySetValue(slot, value, target, ARRAY_INDEX_NONE);
}

// Existence is decided by a trial read through the access rules. A member that holds undefined
// still exists, since only unset counts as absent. The value read is released again, as the caller
// wants only the answer.
bool ReadExists(QXObjectBase* object, int32_t id) {
    RValue value{};
    const bool read = Variable_GetValue(object, id, ARRAY_INDEX_NONE, &value, false, false);
    const bool exists = read && RValue_GetKind(&value) != RVK_UNSET;
    ReleaseValue(&value);
    return exists;
}

void F_VariableGlobalExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Set first, so that the early return for an unknown name or a missing global struct answers
    // false.
    RValue_SetBool(result, false);
    const int32_t id = FindId(Arg_GetString(args, 0));
    QXObjectBase* global = GC_GetGlobalObject();
    if (id < 0 || global == nullptr) return;
    // The global struct is no instance: a built-in's name addresses its own member of that id.
    RValue_SetBool(result, ReadExists(global, id));
}

void F_VariableGlobalGet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    result->kind = RVK_UNSET;
    const char* name = Arg_GetString(args, 0);
    const int32_t builtin = Variable_BuiltIn_Find(name);
    QXObjectBase* global = GC_GetGlobalObject();
    // Names of instance built-ins, with ids below g_InstanceBuiltinCount, are not read from the
    // global struct: the result stays unset and comes back as undefined.
    if (global != nullptr && (builtin < 0 || builtin >= g_InstanceBuiltinCount)) {
        const int32_t id = builtin >= 0 ? builtin : Code_Variable_FindGlobalOrMinus1(name);
        Variable_GetValue(global, id, ARRAY_INDEX_NONE, result, false, false);
    }
    UnsetToUndefined(result);
}

void F_VariableGlobalSet(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    const int32_t builtin = Variable_BuiltIn_Find(name);
    // An ordinary name is registered if it is new and goes through the global variable setter.
    // Built-in names take the path below, where those of instance built-ins are ignored without an
    // error.
    if (builtin < 0) {
        Variable_Global_SetValue(Code_Variable_FindOrAdd(name), ARRAY_INDEX_NONE, &args[1]);
        return;
    }
    QXObjectBase* global = GC_GetGlobalObject();
    if (builtin >= g_InstanceBuiltinCount && global != nullptr)
        Variable_SetValue(global, builtin, ARRAY_INDEX_NONE, &args[1]);
}

void F_VariableInstanceExists(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t,
                              RValue* args) {
    RValue_SetBool(result, false);
    // A struct or instance value is asked directly, with no walk and no test for being live.
    if (RValue_GetKind(&args[0]) == RVK_OBJECT) {
        RValue_SetBool(result, args[0].obj != nullptr && args[0].obj->VariableExists(Arg_GetString(args, 1)));
        return;
    }
    // The arguments first to last, then the walk: a conversion that runs script code runs before it.
    const int32_t id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    TargetIterator iterator;
    iterator.Init(id, self, other, false);
    for (QXObjectBase* object = iterator.Get(); object != nullptr;
         iterator.Advance(), object = iterator.Get()) {
        // Only instances can fail to be live; structs reached by the walk are always asked.
        if (object->objectKind == OBJECT_KIND_INSTANCE && !static_cast<CInstance*>(object)->IsLive())
            continue;
        // One match is enough, so for a target with several instances the answer is whether at
        // least one of them has the variable.
        if (object->VariableExists(name)) {
            RValue_SetBool(result, true);
            return;
        }
    }
}

void F_VariableInstanceGet(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    result->kind = RVK_UNSET;
    QXObjectBase* target = ResolveTarget(self, other, args);
    const char* name = Arg_GetString(args, 1);
    if (target != nullptr) {
        // Looking up without registering keeps a read of an unknown name from adding it to the
        // name map.
        const int32_t id = FindId(name);
        if (id >= 0) Variable_GetValue(target, id, ARRAY_INDEX_NONE, result, false, false);
    }
    UnsetToUndefined(result);
}

void F_VariableInstanceSet(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 1);
    // The name is checked before the target is resolved, so an internal name raises its error even
    // when the target does not exist.
    if (RefuseInternalName(name)) return;
    QXObjectBase* target = ResolveTarget(self, other, args);
    if (target == nullptr) return;
    // The name is registered only here, once a target is known, so a set on a missing target adds
    // nothing to the map.
    Variable_SetValue(target, FindOrAddId(name), ARRAY_INDEX_NONE, &args[2]);
}

// Writes the third argument and returns the value the variable held before, as a postfix increment
// does. A refused name or missing target leaves result untouched.
void F_VariableStructSetPost(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 1);
    if (RefuseInternalName(name)) return;
    QXObjectBase* target = ResolveTarget(self, other, args);
    if (target == nullptr) return;
    const int32_t id = FindOrAddId(name);
    result->kind = RVK_UNSET;
    if (WritesOwnSlot(target, id)) {
        WriteOwnSlot(target, id, &args[2], result);
    } else {
        // Under the access rules the old value has to be fetched by a separate read, and before
        // the write replaces it.
        Variable_GetValue(target, id, ARRAY_INDEX_NONE, result, false, false);
        Variable_SetValue(target, id, ARRAY_INDEX_NONE, &args[2]);
    }
    UnsetToUndefined(result);
}

// Writes like the post form but returns the new value, so the old one is not read.
void F_VariableStructSetPre(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 1);
    if (RefuseInternalName(name)) return;
    QXObjectBase* target = ResolveTarget(self, other, args);
    if (target == nullptr) return;
    const int32_t id = FindOrAddId(name);
    if (WritesOwnSlot(target, id))
        WriteOwnSlot(target, id, &args[2], nullptr);
    else
        Variable_SetValue(target, id, ARRAY_INDEX_NONE, &args[2]);
    // The result is a copy of the argument, not a read back from the target, so it does not show
    // any change the access rules make to the value.
    RValue_Copy(result, &args[2]);
}

void F_VariableInstanceGetNames(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t,
                                RValue* args) {
    QXObjectBase* target = ResolveTarget(self, other, args);
    // The array is made before the target is tested, so a missing target or one without a slot map
    // gives an empty array.
    result->arr = RefArray_New();
    result->flags = 0;
    result->kind = RVK_ARRAY;
    if (target == nullptr || target->slotMap == nullptr) return;
    int32_t next = 0;
    // Only the target's own slots are listed, in the order the map yields them; members found
    // through a prototype are not.
    target->slotMap->ForEach([&](ObjectSlotMap::Element& entry) {
        RValue name{};
        RValue_SetString(&name, Code_Variable_GetName(entry.key));
        RValue_ArraySetValue(result, &name, self, next++);
        // The array has its element by now, so the local string is released on each pass.
        ReleaseValue(&name);
    });
}

void F_VariableInstanceNamesCount(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t,
                                  RValue* args) {
    QXObjectBase* target = ResolveTarget(self, other, args);
    // -1 marks a missing target, distinct from 0 for a target that has no members.
    if (target == nullptr)
        RValue_SetReal(result, -1);
    else
        RValue_SetReal(result, target->slotMap != nullptr ? target->slotMap->Count() : 0);
}

void F_VariableStructRemove(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    QXObjectBase* target = ResolveTarget(self, other, args);
    const char* name = Arg_GetString(args, 1);
    if (target == nullptr || target->slotMap == nullptr) return;
    int32_t id = FindId(name);
    if (id < 0) return;
    ObjectSlotMap::Element* entry = target->slotMap->Find(id);
    if (entry == nullptr) {
        // A built-in's name may also be an ordinary member of a struct under its map id.
        id = Code_Variable_FindGlobalOrMinus1(name);
        entry = id >= 0 ? target->slotMap->Find(id) : nullptr;
    }
    if (entry == nullptr) return;
    // The slot pointer is taken out of the entry before the entry is removed. The contents are
    // released first, and the storage returns to the pool only after the map has stopped referring
    // to it.
    RValue* slot = entry->value;
    ReleaseValue(slot);
    target->slotMap->Remove(id);
    ValuePool_Return(slot);
}

} // namespace

bool QXObjectBase::VariableExists(const char* name) {
    const int32_t id = FindId(name);
    if (id < 0) return false;
    // Instances are tested by a read, so built-in variables are found too. Other objects are
    // searched slot by slot along the prototype chain, so inherited members count as existing.
    if (objectKind == OBJECT_KIND_INSTANCE) return ReadExists(this, id);
    for (QXObjectBase* object = this; object != nullptr; object = object->prototype)
        if (Variable_FindOwnSlot(object, id) != nullptr) return true;
    return false;
}

// The number given with each name is its argument count and must cover the highest args index its
// function reads. Only the pre and post setters and the removal have no instance form.
void Variable_InitFunctions() {
    Function_Add("variable_global_exists", F_VariableGlobalExists, 1);
    Function_Add("variable_global_get", F_VariableGlobalGet, 1);
    Function_Add("variable_global_set", F_VariableGlobalSet, 2);
    Function_Add("variable_instance_exists", F_VariableInstanceExists, 2);
    Function_Add("variable_instance_get", F_VariableInstanceGet, 2);
    Function_Add("variable_instance_set", F_VariableInstanceSet, 3);
    Function_Add("variable_instance_get_names", F_VariableInstanceGetNames, 1);
    Function_Add("variable_instance_names_count", F_VariableInstanceNamesCount, 1);
    Function_Add("variable_struct_exists", F_VariableInstanceExists, 2);
    Function_Add("variable_struct_get", F_VariableInstanceGet, 2);
    Function_Add("variable_struct_set", F_VariableInstanceSet, 3);
    Function_Add("variable_struct_set_pre", F_VariableStructSetPre, 3);
    Function_Add("variable_struct_set_post", F_VariableStructSetPost, 3);
    Function_Add("variable_struct_get_names", F_VariableInstanceGetNames, 1);
    Function_Add("variable_struct_names_count", F_VariableInstanceNamesCount, 1);
    Function_Add("variable_struct_remove", F_VariableStructRemove, 2);
}
