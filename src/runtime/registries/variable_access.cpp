/*
 * Reads and writes one variable of an object by id. On instances, ids of instance built-ins go to
 * the getter or setter in g_BuiltinVariables; other variables live in slots, looked up on the
 * object first and then by way of its prototype. A read for writing creates a missing variable as
 * an empty array, while a plain read of a missing one answers false.
 */
#include "runtime/values/variable_access.h"

#include "runtime/registries/builtin_variables.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/own_slot.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

// Set while Variable_GetValue works on a slot: the object itself, or the prototype the slot was
// found on.
QXObjectBase* g_pAccessedObject = nullptr;
bool g_VariableNoInstance = false;
ManagedWriteCheck Variable_ManagedWriteCheck = nullptr;
CodeStaticsSource Variable_CodeStatics = nullptr;

namespace {

// Sets the accessed object for one access and puts the previous one back however it ends.
class AccessedObjectScope {
  public:
    explicit AccessedObjectScope(QXObjectBase* object) : m_saved(g_pAccessedObject) {
        g_pAccessedObject = object;
    }
    ~AccessedObjectScope() { g_pAccessedObject = m_saved; }
    AccessedObjectScope(const AccessedObjectScope&) = delete;
    AccessedObjectScope& operator=(const AccessedObjectScope&) = delete;

  private:
    QXObjectBase* m_saved;
};

// The unsigned cast turns a negative id into a huge number, so one comparison rejects both -1 and
// ids above 9999.
bool IsInstanceBuiltin(int32_t id) {
    return static_cast<uint32_t>(id) <= 9999 && id < g_InstanceBuiltinCount;
}

} // namespace

RValue* Variable_FindOwnSlot(QXObjectBase* object, int32_t id) {
    return Object_FindOwnSlot(object, id);
}

bool Variable_GetValue(QXObjectBase* object, int32_t id, int32_t index, RValue* out, bool forWrite,
                       bool grow) {
    // Cleared first, so a read that finds nothing leaves out unset.
    out->kind = RVK_UNSET;
    if (object->objectKind == OBJECT_KIND_INSTANCE && IsInstanceBuiltin(id))
        return g_BuiltinVariables[id].getter(object, index, out);

    AccessedObjectScope scope(object);
    RValue* slot = Variable_FindOwnSlot(object, id);
    if (slot == nullptr) {
        // An object without a prototype falls back to what Variable_CodeStatics supplies, if that
        // hook is set.
        QXObjectBase* first = object->prototype;
        if (first == nullptr && Variable_CodeStatics != nullptr) first = Variable_CodeStatics();
        for (QXObjectBase* prototype = first; prototype != nullptr; prototype = prototype->prototype) {
            RValue* inherited = Variable_FindOwnSlot(prototype, id);
            if (inherited == nullptr) continue;
            // The holder becomes the accessed object, yet object is still passed on as the one
            // being read. The scope restores the earlier value on return.
            g_pAccessedObject = prototype;
            if (forWrite && index == ARRAY_INDEX_NONE) g_LastWriteVariable = {prototype, id};
            return RValue_GetProperty(out, inherited, object, index, forWrite, grow);
        }
        if (!forWrite) return false;
        // The array is made before the member claims it: a refusal leaves no array kind over nothing.
        RefDynamicArrayOfRValue* made = RefArray_New();
        // The array goes into the slot before the kind says so, and the barrier then tells the
        // collector that object refers to it.
        slot = object->GetOrCreateSlot(id);
        slot->arr = made;
        slot->kind = RVK_ARRAY;
        slot->flags = 0;
        GC_WriteBarrier(object, made);
    }
    if (forWrite && index == ARRAY_INDEX_NONE) g_LastWriteVariable = {object, id};
    return RValue_GetProperty(out, slot, object, index, forWrite, grow);
}

bool Variable_SetValue(QXObjectBase* object, int32_t id, int32_t index, RValue* value) {
    // Comes before the built-in test, so the hook sees writes to built-ins too. When it answers
    // true the write counts as done and nothing is stored here.
    if (Variable_ManagedWriteCheck != nullptr && object->objectKind == OBJECT_KIND_INSTANCE &&
        Variable_ManagedWriteCheck(object, id, value))
        return true;
    if (object->objectKind == OBJECT_KIND_INSTANCE && IsInstanceBuiltin(id)) {
        const BuiltinVariable& builtin = g_BuiltinVariables[id];
        if (builtin.writable) return builtin.setter(object, index, value);
        Code_RaiseError("unable to set built in variable %s\n", builtin.name);
        return false;
    }
    const GCOwnerScope owner(object);
    RValue* slot = Variable_FindOwnSlot(object, id);
    if (slot == nullptr && object->prototype != nullptr) {
        RValue* inherited = Variable_FindOwnSlot(object->prototype, id);
        // An inherited slot is used only when it holds a property accessor. An inherited plain
        // value is left alone, and the object gets a slot of its own that hides it from later
        // reads.
        if (inherited != nullptr && PropertyAccessor_Of(inherited) != nullptr) slot = inherited;
    }
    if (slot == nullptr) slot = object->GetOrCreateSlot(id);
    return RValue_ArraySetValue(slot, value, object, index);
}
