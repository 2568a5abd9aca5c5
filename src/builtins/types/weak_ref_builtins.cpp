// Weak references to structs, instances and other objects.
#include "builtins/types/type_builtins.h"
#include "builtins/types/type_functions.h"

#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/weak_ref.h"

namespace typefn {

namespace {

// The kind check is what makes the downcast valid, so it must stay ahead of the cast. Other kinds,
// null objects and other objects all give null.
const CWeakRef* WeakRefOf(const RValue* value) {
    if (RValue_GetKind(value) != RVK_OBJECT || value->obj == nullptr) return nullptr;
    return value->obj->objectKind == OBJECT_KIND_WEAKREF ? static_cast<const CWeakRef*>(value->obj) : nullptr;
}

} // namespace

void WeakRefCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 1) {
        Code_RaiseErrorText("incorrect number of arguments to weak_ref_create");
        return;
    }
    if (RValue_GetKind(&args[0]) != RVK_OBJECT || args[0].obj == nullptr) {
        Code_RaiseErrorText("invalid argument passed to weak_ref_create");
        return;
    }
    // The reference is made before result is released. If result and the argument were the same
    // slot, releasing first would lose the target.
    CWeakRef* made = WeakRef_Create(args[0].obj);
    RValue_FreeAndSetUndefined(result);
    result->obj = made;
    result->kind = RVK_OBJECT;
}

void WeakRefAlive(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc != 1) {
        Code_RaiseErrorText("incorrect number of arguments to weak_ref_alive");
        return;
    }
    // Anything but a weak reference leaves result untouched, which keeps it distinct from false,
    // the answer for a reference whose target is gone.
    if (const CWeakRef* ref = WeakRefOf(&args[0])) RValue_ReplaceWithBool(result, ref->target != nullptr);
}

// true when a weak reference in the range is alive; undefined when the range is empty or holds
// anything but weak references.
void WeakRefAnyAlive(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 1 || argc > 3) {
        Code_RaiseErrorText("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (RValue_GetKind(&args[0]) != RVK_ARRAY) {
        Code_RaiseErrorText("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].arr;
    if (array == nullptr || array->items == nullptr) {
        Code_RaiseErrorText("array passed to weak_ref_any_alive is invalid");
        return;
    }
    // This length is held across the two conversions below, which is why the registration settles
    // those arguments before this body runs.
    const int32_t length = array->length;
    const int32_t offset = argc > 1 ? Arg_GetInt32(args, 1) : 0;
    // Held in 64 bits so that adding a negative offset to a very negative count cannot overflow.
    int64_t count = argc > 2 ? Arg_GetInt32(args, 2) : length;
    const int32_t start = offset > 0 ? offset : 0;
    // The part of the range before the first element is cut off: with length 5, offset -2 and
    // count 4, start is 0 and count becomes 2, leaving elements 0 and 1.
    if (offset < 0) count += offset;
    // Clips the range at the end of the array: length 5, offset 3 and count 10 leave 2 elements. A
    // start beyond the end makes count negative, and the next test returns with result untouched.
    if (count > length - start) count = length - start;
    if (start >= length || count < 1) return;
    bool alive = false;
    for (int32_t i = start; i < start + count; ++i) {
        const CWeakRef* ref = WeakRefOf(&array->items[i]);
        if (ref == nullptr) {
            RValue_FreeAndSetUndefined(result);
            return;
        }
        // The loop goes on after a live reference is found, because a later element that is not a
        // weak reference must still turn the answer into undefined.
        alive = alive || ref->target != nullptr;
    }
    RValue_ReplaceWithBool(result, alive);
}

} // namespace typefn
