/*
 * Property accessors keep a self and two native functions as raw pointers in ordinary value slots
 * of an object, so an accessor can sit wherever an object value can. A caller first asks
 * PropertyAccessor_Of whether a value holds one, then reads or writes through it. Both directions
 * settle the self first, then fetch the function back from its slot and call it; if either is
 * missing, an error is raised and no native function runs.
 */
#include "runtime/values/property_accessor.h"

#include "runtime/semantics/js_object.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

namespace {

enum AccessorSlot : int32_t { kBoundSelf = 0, kGetter = 1, kSetter = 2 };

// Overwrites without releasing old contents, which suits slots of an accessor that has just been
// allocated.
void SetPointer(QXObjectBase* accessor, int32_t slot, void* pointer) {
    RValue* value = accessor->GetOrCreateSlotById(slot);
    value->ptr = pointer;
    value->flags = 0;
    value->kind = RVK_PTR;
}

// A slot that is absent, holds another kind or holds a null pointer gives the same null, so
// callers need one test. FindSlot suffices because accessors are made without a dense array.
void* PointerAt(QXObjectBase* accessor, int32_t slot) {
    const RValue* value = accessor->FindSlot(slot);
    return value != nullptr && RValue_GetKind(value) == RVK_PTR ? value->ptr : nullptr;
}

// The self an accessor runs with, or null after raising the message.
QXObjectBase* SelfFor(QXObjectBase* accessor, QXObjectBase* self) {
    // The bound self wins even when the caller passes another; a null self is an error only for an
    // unbound accessor.
    auto* bound = static_cast<QXObjectBase*>(PointerAt(accessor, kBoundSelf));
    if (bound != nullptr) return bound;
    if (self == nullptr) Code_RaiseError("Dynamically bound property called with NULL self");
    return self;
}

} // namespace

QXObjectBase* RValue_NewPropertyAccessor(QXObjectBase* boundSelf, PropertyAccessorFn getter,
                                         PropertyAccessorFn setter) {
    QXObjectBase* accessor = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_PROPERTY, false);
    accessor->className = "Property";
    accessor->prototype = nullptr;
    JS_InstallDefaultHooks(accessor);
    SetPointer(accessor, kBoundSelf, boundSelf);
    SetPointer(accessor, kGetter, reinterpret_cast<void*>(getter));
    SetPointer(accessor, kSetter, reinterpret_cast<void*>(setter));
    return accessor;
}

QXObjectBase* PropertyAccessor_Of(const RValue* value) {
    if (RValue_GetKind(value) != RVK_OBJECT || value->obj == nullptr) return nullptr;
    return value->obj->objectKind == OBJECT_KIND_PROPERTY ? value->obj : nullptr;
}

void PropertyAccessor_Get(QXObjectBase* accessor, QXObjectBase* self, RValue* result, int32_t argc,
                          RValue* args) {
    self = SelfFor(accessor, self);
    if (self == nullptr) return;
    auto getter = reinterpret_cast<PropertyAccessorFn>(PointerAt(accessor, kGetter));
    if (getter == nullptr) {
        Code_RaiseError("Unable to get property");
        return;
    }
    getter(self, self, result, argc, args);
    // The kind is read after the call because the getter sets it.
    const uint32_t kind = RValue_GetKind(result);
    if (kind == RVK_ARRAY) GC_WriteBarrier(GC_GetCurrentOwner(), result->arr);
    if (kind == RVK_OBJECT) GC_WriteBarrier(GC_GetCurrentOwner(), result->obj);
}

void PropertyAccessor_Set(QXObjectBase* accessor, QXObjectBase* self, const RValue* value, int32_t index) {
    self = SelfFor(accessor, self);
    if (self == nullptr) return;
    auto setter = reinterpret_cast<PropertyAccessorFn>(PointerAt(accessor, kSetter));
    if (setter == nullptr) {
        Code_RaiseError("Unable to set property");
        return;
    }
    RValue result{};
    result.kind = RVK_UNDEFINED;
    RValue arguments[2] = {*value, {}};
    arguments[1].v64 = index;
    arguments[1].kind = RVK_INT64;
    // INT32_MIN stands for a whole write, so the setter sees one argument; index 3 gives two, the
    // second an int64 3.
    setter(self, self, &result, index == INT32_MIN ? 1 : 2, arguments);
    // The setter's answer is dropped, so whatever it holds must be released here.
    if (RValue_NeedsRelease(result.kind)) RValue_Free(&result);
}
