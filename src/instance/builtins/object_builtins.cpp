/*
 * Lets scripts create, delete, query and change object definitions by numeric index. Most
 * functions turn the index into a CObject pointer with Object_Get and work directly on its fields,
 * so a change is seen by whatever else reads that definition. For a missing object the numeric
 * getters answer -1 or 0, and the setters of flags, mask and sprite do nothing. Three of the
 * on/off properties are bits of one flags word and share SetFlag. No pointer is kept after a
 * built-in returns.
 */
#include "instance/builtins/object_builtins.h"

#include "base/console/console.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/object_parent.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

// Converts and looks up in one step, which suits built-ins with a single argument. Those with more
// read all their arguments first and then call Object_Get, so that no conversion can run script
// code while a pointer is held. The result may be null, and the callers test it.
CObject* ArgObject(RValue* args, int index) {
    return Object_Get(Arg_GetInt32(args, index));
}

// The flag of the object of argument 0 from the truth of argument 1, both read first.
void SetFlag(RValue* args, uint32_t flag) {
    const int32_t index = Arg_GetInt32(args, 0);
    const bool on = Arg_GetBool(args, 1);
    CObject* object = Object_Get(index);
    if (!object) return;
    // Only the given bit changes. With flag 4, flags 3 become 7 when switched on, and 7 goes back
    // to 3 when switched off.
    if (on)
        object->flags |= flag;
    else
        object->flags &= ~flag;
}

// Reads no arguments; the script gets the value of Object_AddInternal as a real.
void F_ObjectAdd(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, Object_AddInternal());
}

void F_ObjectDelete(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    // Checked apart from the deletion so that the two failures get different messages. Both answer
    // 0, and only a completed deletion answers 1.
    if (!Object_Exists(index)) {
        Code_RaiseError("Trying to delete non-existing object.");
        RValue_ReplaceWithReal(result, 0);
        return;
    }
    // The object is known to exist at this point, so a false return is reported as a refusal
    // because it is still in use.
    if (!Object_Delete(index)) {
        Code_RaiseError("Trying to delete an object that is still in use.");
        RValue_ReplaceWithReal(result, 0);
        return;
    }
    RValue_ReplaceWithReal(result, 1);
}

// Only prints a notice to the debug console: the arguments are not read and result is left alone.
void F_ObjectEventAdd(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    DebugConsole().Output("object_event_add :: deprecated function\n");
}

void F_ObjectEventClear(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), type = Arg_GetInt32(args, 1), subtype = Arg_GetInt32(args, 2);
    CObject* object = Object_Get(index);
    if (object && object->GetOwnEvent(type, subtype) && !ObjectLists_Build())
        Code_RaiseErrorText("Out of memory: object lists not rebuilt");
}

// Answers the numbers 1 and 0, not a boolean value; the yes/no getters below do the same.
void F_ObjectExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, ArgObject(args, 0) ? 1 : 0);
}

void F_ObjectGetMask(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CObject* object = ArgObject(args, 0);
    // The -1 for a missing object looks the same as a stored mask of -1; object_exists tells the
    // two apart.
    RValue_ReplaceWithReal(result, object ? object->mask : -1);
}

// The index is not resolved here, so the text for a missing object is whatever Object_GetName
// returns for it.
void F_ObjectGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetString(result, Object_GetName(Arg_GetInt32(args, 0)));
}

void F_ObjectGetParent(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CObject* object = ArgObject(args, 0);
    // Answers the stored index of the direct parent only; object_is_ancestor is the built-in for
    // asking about ancestry.
    RValue_ReplaceWithReal(result, object ? object->parentIndex : -1);
}

void F_ObjectGetPersistent(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CObject* object = ArgObject(args, 0);
    // The && binds tighter than the ?:, so the whole test selects 1 or 0, and a missing object
    // answers 0 without its flags being read.
    RValue_ReplaceWithReal(result, object && (object->flags & COBJECT_PERSISTENT) ? 1 : 0);
}

void F_ObjectGetPhysics(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CObject* object = ArgObject(args, 0);
    // Physics has a field of its own, so this getter tests no bit of flags.
    RValue_ReplaceWithReal(result, object && object->physicsEnabled ? 1 : 0);
}

void F_ObjectGetSolid(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CObject* object = ArgObject(args, 0);
    RValue_ReplaceWithReal(result, object && (object->flags & COBJECT_SOLID) ? 1 : 0);
}

void F_ObjectGetSprite(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CObject* object = ArgObject(args, 0);
    RValue_ReplaceWithReal(result, object ? object->sprite : -1);
}

void F_ObjectGetVisible(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CObject* object = ArgObject(args, 0);
    RValue_ReplaceWithReal(result, object && (object->flags & COBJECT_VISIBLE) ? 1 : 0);
}

// The object asked about comes first and the possible ancestor second. Only the first is looked up
// here; the second goes on as a bare index.
void F_ObjectIsAncestor(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), ancestor = Arg_GetInt32(args, 1);
    CObject* object = Object_Get(index);
    RValue_ReplaceWithReal(result, object && Object_IsChildOf(object, ancestor) ? 1 : 0);
}

void F_ObjectSetMask(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), mask = Arg_GetInt32(args, 1);
    // Stored as given, so object_get_mask answers the same number afterwards.
    if (CObject* object = Object_Get(index)) object->mask = mask;
}

void F_ObjectSetParent(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), parent = Arg_GetInt32(args, 1);
    // Both indices go on unresolved and parentIndex is not written here, unlike mask and sprite,
    // which are set directly.
    Object_SetParent(index, parent);
}

void F_ObjectSetPersistent(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetFlag(args, COBJECT_PERSISTENT);
}

void F_ObjectSetSolid(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetFlag(args, COBJECT_SOLID);
}

void F_ObjectSetSprite(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), sprite = Arg_GetInt32(args, 1);
    // Sprite and mask are separate fields, so changing the sprite leaves the mask as it was.
    if (CObject* object = Object_Get(index)) object->sprite = sprite;
}

void F_ObjectSetVisible(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetFlag(args, COBJECT_VISIBLE);
}

} // namespace

// Binds the script names to the functions with their argument counts. object_event_add is
// registered with 4 although its function reads none of them.
void Object_InitFunctions() {
    Function_Add("object_add", F_ObjectAdd, 0);
    Function_Add("object_delete", F_ObjectDelete, 1);
    Function_Add("object_event_add", F_ObjectEventAdd, 4);
    Function_Add("object_event_clear", F_ObjectEventClear, 3);
    Function_Add("object_exists", F_ObjectExists, 1);
    Function_Add("object_get_mask", F_ObjectGetMask, 1);
    Function_Add("object_get_name", F_ObjectGetName, 1);
    Function_Add("object_get_parent", F_ObjectGetParent, 1);
    Function_Add("object_get_persistent", F_ObjectGetPersistent, 1);
    Function_Add("object_get_physics", F_ObjectGetPhysics, 1);
    Function_Add("object_get_solid", F_ObjectGetSolid, 1);
    Function_Add("object_get_sprite", F_ObjectGetSprite, 1);
    Function_Add("object_get_visible", F_ObjectGetVisible, 1);
    Function_Add("object_is_ancestor", F_ObjectIsAncestor, 2);
    Function_Add("object_set_mask", F_ObjectSetMask, 2);
    Function_Add("object_set_parent", F_ObjectSetParent, 2);
    Function_Add("object_set_persistent", F_ObjectSetPersistent, 2);
    Function_Add("object_set_solid", F_ObjectSetSolid, 2);
    Function_Add("object_set_sprite", F_ObjectSetSprite, 2);
    Function_Add("object_set_visible", F_ObjectSetVisible, 2);
}
