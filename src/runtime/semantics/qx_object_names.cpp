// Members by name: the variable-name table gives each name its id, and the slot of that id holds the
// member. Also the two dispose methods found by name: "@@Dispose@@", which the collector calls on an
// unreachable object before freeing it, and "dispose", which an explicit Dispose of a plain struct
// calls.
#include "runtime/registries/code_variable.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"

#include <new>

namespace {

bool (*s_running)() = nullptr;

// The own dense value or slot-map slot of an id, or null.
RValue* OwnSlot(QXObjectBase* object, int32_t id) {
    if (object->denseValues != nullptr && id >= 0 && id < object->denseCount) return &object->denseValues[id];
    return object->FindSlot(id);
}

// Stores value (owned by the caller, moved in) under name with the attribute flags.
void AddValue(QXObjectBase* object, const char* name, const RValue& value, uint32_t attributes) {
    if (!object->IsExtensible()) return;
    RValue* slot = object->GetOrCreateByName(name);
    if (RValue_NeedsRelease(slot->kind)) RValue_Free(slot);
    *slot = value;
    slot->flags = attributes;
}

RValue Number(double number) {
    RValue value{};
    value.val = number;
    value.kind = RVK_NUMBER;
    return value;
}

} // namespace

RValue* QXObjectBase::GetOrCreateByName(const char* name) {
    // A name the registry had no memory for is refused as a slot the object has no room for is.
    const int32_t id = Code_Variable_FindOrAdd(name);
    if (id < 0) throw std::bad_alloc();
    return GetOrCreateSlotById(id);
}

RValue* QXObjectBase::FindVariable(const char* name) {
    const int32_t id = Code_Variable_FindGlobal(name);
    return id < 0 ? nullptr : GetOrCreateSlotById(id);
}

bool QXObjectBase::HasVariable(const char* name) {
    if (slotMap == nullptr) return false;
    const int32_t id = Code_Variable_FindGlobal(name);
    const RValue* slot = id < 0 ? nullptr : FindSlot(id);
    return slot != nullptr && (slot->kind & RVK_MASK) != RVK_UNSET;
}

void QXObjectBase::AddString(const char* name, const char* text, uint32_t attributes) {
    if (!IsExtensible()) return;
    // The slot first: the copy of the text is the slot's as soon as it is made, so a refusal of the
    // slot's memory that raises leaves no string that nothing holds.
    RValue* slot = GetOrCreateByName(name);
    RValue_SetString(slot, text);
    slot->flags = attributes;
}

void QXObjectBase::AddRValue(const char* name, const RValue* value, uint32_t attributes) {
    if (!IsExtensible()) return;
    RValue* slot = GetOrCreateByName(name);
    GC_PushOwner(this);
    RValue_Copy(slot, value);
    GC_PopOwner();
    slot->flags = attributes;
}

void QXObjectBase::AddInt(const char* name, int32_t value, uint32_t attributes) {
    AddValue(this, name, Number(value), attributes);
}

void QXObjectBase::AddReal(const char* name, double value, uint32_t attributes) {
    AddValue(this, name, Number(value), attributes);
}

void QXObjectBase::AddObject(const char* name, QXObjectBase* object, uint32_t attributes) {
    if (!IsExtensible()) return;
    RValue value{};
    value.obj = object;
    value.kind = RVK_OBJECT;
    AddValue(this, name, value, attributes);
    GC_WriteBarrier(this, object);
}

void QXObjectBase::AddPointer(const char* name, void* pointer, uint32_t attributes) {
    RValue value{};
    value.ptr = pointer;
    value.kind = RVK_PTR;
    AddValue(this, name, value, attributes);
}

void QXObjectBase::AddInt64(const char* name, int64_t number, uint32_t attributes) {
    RValue value{};
    value.v64 = number;
    value.kind = RVK_INT64;
    AddValue(this, name, value, attributes);
}

void QXObjectBase::AddBool(const char* name, int32_t truth, uint32_t attributes) {
    RValue value = Number((truth & 0xFF) != 0 ? 1.0 : 0.0);
    value.kind = RVK_BOOL;
    AddValue(this, name, value, attributes);
}

void QXObject_SetRunningTest(bool (*running)()) {
    s_running = running;
}

bool QXObject_DisposeMethodsPossible() {
    return s_running != nullptr && s_running() && Code_Variable_FindGlobal("@@Dispose@@") >= 0;
}

RValue* QXObjectBase::FindDisposeMethod() {
    if (s_running == nullptr || !s_running()) return nullptr;
    const int32_t id = Code_Variable_FindGlobal("@@Dispose@@");
    if (id < 0) return nullptr;
    RValue* slot = OwnSlot(this, id);
    return slot != nullptr && (slot->kind & RVK_MASK) == RVK_OBJECT ? slot : nullptr;
}

void GC_CallDisposeProperty(QXObjectBase* object) {
    const int32_t id = Code_Variable_FindGlobal("dispose");
    if (id < 0) return;
    const RValue* found = nullptr;
    for (QXObjectBase* holder = object; holder != nullptr && found == nullptr; holder = holder->prototype)
        found = OwnSlot(holder, id);
    if (found == nullptr || (found->kind & RVK_MASK) != RVK_OBJECT || !Script_IsMethodObject(found->obj))
        return;
    const RValue method = *found;
    RValue result{};
    result.kind = RVK_UNDEFINED;
    Script_CallMethod(object, &result, &method, 0, nullptr);
    if (RValue_NeedsRelease(result.kind)) RValue_Free(&result);
}
