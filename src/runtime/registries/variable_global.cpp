#include "runtime/registries/variable_global.h"

#include "base/memory/memory_manager.h"
#include "base/scope/scoped_value.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/own_slot.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"
#include "runtime/values/variable_access.h"

int32_t g_GlobalVariableCount = 0;

// Shared with the saved-state block (variable_global_save.cpp).
uint8_t* g_GlobalDefined = nullptr;
int32_t g_GlobalDefinedLength = 0;

namespace {

constexpr int32_t kDefinedEntries = 10000;

} // namespace

void Variable_Global_Init() {
    Variable_Global_FreeDefined();
    g_GlobalDefined = static_cast<uint8_t*>(MemoryManager_Alloc(kDefinedEntries, __FILE__, __LINE__, true));
    if (g_GlobalDefined != nullptr) g_GlobalDefinedLength = kDefinedEntries;
}

int32_t Variable_Global_IsDefined(int32_t id) {
    const int64_t entry = static_cast<int64_t>(id) - kVariableIdBase;
    if (entry < 0 || entry >= g_GlobalDefinedLength) return 0;
    return g_GlobalDefined[entry];
}

void Variable_Global_FreeDefined() {
    MemoryManager_Free(g_GlobalDefined);
    g_GlobalDefined = nullptr;
    g_GlobalDefinedLength = 0;
}

FunctionIdLookup Variable_GlobalFunctionLookup = Function_FindBuiltin;

bool Variable_Global_GetValue(int32_t id, int32_t index, RValue* out, bool forWrite, bool grow) {
    QXObjectBase* global = GC_GetGlobalObject();
    if (global == nullptr || global->denseCount == 0) return false;
    RValue* slot = global->GetOrCreateSlotById(id);
    if (forWrite && RValue_GetKind(slot) != RVK_ARRAY) {
        // The array is made before the old value goes: a refusal leaves the member as it was.
        RefDynamicArrayOfRValue* made = RefArray_New();
        if (RValue_NeedsRelease(slot->kind)) RValue_Free(slot);
        slot->arr = made;
        slot->kind = RVK_ARRAY;
        GC_WriteBarrier(global, made);
    }
    if (forWrite && index == ARRAY_INDEX_NONE) g_LastWriteVariable = {global, id};
    bool read = false;
    {
        const ScopedValue<QXObjectBase*> accessed(g_pAccessedObject, global);
        read = RValue_GetProperty(out, slot, global, index, forWrite, grow);
    }
    if (RValue_GetKind(out) != RVK_UNSET) return read;
    BuiltinFunctionPtr function = nullptr;
    const int32_t builtin = Variable_GlobalFunctionLookup(Code_Variable_GetName(id));
    if (!Function_GetById(builtin, nullptr, &function, nullptr)) return read;
    VM_CreateScriptRef(out);
    auto* made = static_cast<CScriptRef*>(out->obj);
    made->nativeEntry = function;
    made->builtinIndex = builtin;
    return true;
}

void Variable_Global_SetValue(int32_t id, int32_t index, RValue* value) {
    QXObjectBase* global = GC_GetGlobalObject();
    if (global == nullptr || global->denseCount == 0) return;
    // The member is had before the owner is pushed: a refusal of its memory leaves no owner behind.
    RValue* slot = global->GetOrCreateSlotById(id);
    const GCOwnerScope owner(global);
    const bool wasUnset = RValue_GetKind(slot) == RVK_UNSET;
    const uint32_t propertyFlags = slot->flags;
    // A refused write defines nothing: the member keeps the flags it had.
    if (!RValue_ArraySetValue(slot, value, global, index)) return;
    // A setter (the global's own, or an element's) may have run script code that took the global out
    // of the global struct: the member is found again, and one no longer there stays gone.
    if (RValue* member = Object_FindOwnSlot(global, id)) member->flags = wasUnset ? 7 : propertyFlags;
}
