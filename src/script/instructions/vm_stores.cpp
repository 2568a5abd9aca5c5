// Stores of byte code: pop and popv into every scope, deletes, the swap form of pop, and popz.
#include <cstdio>
#include <cstring>

#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_variable.h"
#include "runtime/registries/variable_global.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"
#include "runtime/values/variable_access.h"
#include "script/calls/target_resolver.h"
#include "script/code/byte_code.h"
#include "script/code/code.h"
#include "script/code/vm_names.h"
#include "script/instructions/vm_variable_access.h"
#include "script/vm/js_exception.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_hooks.h"
#include "script/vm/vm_stack.h"

namespace {

// Bytes of one value, both on the stack and in the argument array.
constexpr int32_t kValueSize = 16;

void Release(RValue* value) {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
}

// The kinds that StoreByScope accepts as a target number when the target was popped from the
// stack. Objects and pointers are resolved separately.
bool IsTargetKind(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL ||
           kind == RVK_REF;
}

// Failed makes DoPop raise an error, and so does Done when an index error was recorded. Skipped
// ends the store quietly, because an error was already raised or there is nothing to report.
enum class Store { Done, Failed, Skipped };

// Writes argument k of the context with the index; a failed store beyond the count.
Store StoreArgument(VMExecContext* context, int32_t k, int32_t index, const RValue* value) {
    if (k < 0 || k >= context->argumentCount) return Store::Failed;
    uint8_t* at = context->arguments + int64_t{k} * kValueSize;
    // The argument is changed in a local copy and then written back, so the array in the context
    // sees the result only at the store below.
    RValue argument = VM_LoadValue(at);
    bool stored = true;
    if (index == ARRAY_INDEX_NONE) {
        RValue_Copy(&argument, value);
    } else {
        stored = RValue_ArraySetValue(&argument, value, context->self, index);
    }
    // The write back happens after a refused element write too, so the slot holds whatever state
    // the copy was left in.
    VM_StoreValue(at, argument);
    return stored ? Store::Done : Store::Failed;
}

// Stores into a -10 container: container[key] := value, or deletes the key.
Store StoreContainer(VMExecContext* context, RValue& container, const RValue& key, int32_t id, int32_t index,
                     const RValue* value, bool remove) {
    const uint32_t kind = RValue_GetKind(&container);
    // Deleting from a variable that does not exist raises a reference error. The check comes first
    // because an unset container would otherwise reach the general resolving error.
    if (remove && kind == RVK_UNSET) {
        JS_ThrowReferenceError("Cannot find variable to delete");
        return Store::Skipped;
    }
    if (kind == RVK_ARRAY) {
        if (remove) return Store::Skipped;
        // For an array the key is turned into a number and then an int32, so a key of 2.0 writes
        // element 2.
        return RValue_ArraySetValue(&container, value, context->self, Double_ToInt32(RValue_ToReal(&key)))
                   ? Store::Done
                   : Store::Failed;
    }
    // A pointer container is an object only where the collector holds one.
    QXObjectBase* object = Script_ObjectOfValue(container);
    if (object == nullptr) {
        if (g_VMLenient) return Store::Skipped;
        RValue keyText = VM_Undefined();
        const bool hasText = JS_ToString(&keyText, &key) == JS_DONE;
        // The key's text goes before the error is raised: raising leaves this function.
        char message[1024];
        std::snprintf(message, sizeof message, "Variable %s[%s](%d, %d) cannot be resolved.",
                      RValue_KindName(&container), hasText ? RValue_StringOrEmpty(&keyText) : "?", id, index);
        Release(&keyText);
        Code_RaiseErrorText(message);
        return Store::Skipped;
    }
    RValue name = VM_Undefined();
    // Property names are strings, so a numeric key is converted first. Whatever the conversion
    // left in name is released before the error is raised.
    if (JS_ToString(&name, &key) != JS_DONE || RValue_GetKind(&name) != RVK_STRING) {
        Release(&name);
        Code_RaiseErrorText("could not convert array-style access key to a string");
        return Store::Skipped;
    }
    // The text belongs to name, so name may be released only after the last use of text at the end
    // of the function.
    const char* text = RValue_StringOrEmpty(&name);
    if (remove) {
        RValue answer = VM_Undefined();
        // The object's own hook does the deleting, and an object without one is left unchanged.
        // The answer is not used here, only released.
        if (object->deleteHook != nullptr) object->deleteHook(object, &answer, text, false);
        Release(&answer);
    } else {
        // A name without a global id cannot be looked up as an own slot, so it goes straight to
        // the ordinary property write.
        const int32_t nameId = Code_Variable_FindGlobal(text);
        const RValue* slot = nameId >= 0 ? Variable_FindOwnSlot(object, nameId) : nullptr;
        // An own slot that holds an accessor pair must have its setter called. Other slots, and
        // names without one, go through JS_PutValue.
        if (slot != nullptr && JS_AccessorPairOf(slot) != nullptr)
            JS_CallSetter(object, value, slot);
        else
            JS_PutValue(object, value, text, false);
    }
    Release(&name);
    return Store::Done;
}

Store StoreOnObject(QXObjectBase* object, int32_t id, int32_t index, RValue* value) {
    // A missing object counts as a failed store, so DoPop reports it.
    return object != nullptr && Variable_SetValue(object, id, index, value) ? Store::Done : Store::Failed;
}

Store StoreOnTarget(int32_t target, int32_t id, int32_t index, RValue* value) {
    const VMInstanceHooks& hooks = VM_InstanceHooks();
    // The hook is optional. Without one, a store to a target number fails as a refused write does.
    if (hooks.setOnTarget == nullptr) return Store::Failed;
    return hooks.setOnTarget(target, id, index, value) ? Store::Done : Store::Failed;
}

// The store by scope. *sp moves past the values that scopes -9 and -10 pop (when they lie above the
// value; otherwise the caller has popped them into stackValues).
Store StoreByScope(VMExecContext* context, int32_t scope, int32_t id, int32_t index, RValue* value,
                   bool remove, RValue* stackValues, uint8_t** sp) {
    switch (scope) {
    case VMSCOPE_STATIC: {
        if (context->code == nullptr || remove) return Store::Skipped;
        QXObjectBase* statics = VM_StaticsOf(context->code);
        // A static that exists is written in its slot, with the statics object as the owner during
        // the write. One that does not exist yet goes through the general setter.
        if (RValue* slot = Variable_FindOwnSlot(statics, id)) {
            GCOwnerScope owner(statics);
            return RValue_ArraySetValue(slot, value, statics, index) ? Store::Done : Store::Failed;
        }
        return StoreOnObject(statics, id, index, value);
    }
    case VMSCOPE_BUILTIN_ARGUMENT:
        // Ids above the builtin count name arguments. The count plus 1 takes the argument number
        // from index, and the count plus 2 is argument 0, so the count plus 4 is argument 2.
        if (remove || id <= g_BuiltinVariableCount) return remove ? Store::Skipped : Store::Failed;
        if (id == g_BuiltinVariableCount + 1) return StoreArgument(context, index, ARRAY_INDEX_NONE, value);
        return StoreArgument(context, id - g_BuiltinVariableCount - 2, index, value);
    case VMSCOPE_ARGUMENT: {
        // Deleting an argument removes nothing and pushes 0 as the answer.
        if (remove) {
            *sp = VM_Push(*sp, int32_t{0});
            return Store::Skipped;
        }
        // The low byte is the argument's slot and the next byte the number of function levels to
        // climb: 0x0203 is slot 3, two levels out.
        const int32_t slot = id & 0xFF;
        const int32_t levels = (id >> 8) & 0xFF;
        if (levels == 0) return StoreArgument(context, slot, index, value);
        // Each level is one step along the prototype chain of the locals. The walk stops at null,
        // which is then reported as a missing instance.
        QXObjectBase* holder = context->locals;
        for (int32_t i = 0; i < levels && holder != nullptr; ++i)
            holder = holder->prototype;
        // Slot 0 of the object reached must hold an object, and slot 1 of that one must hold the
        // object whose slots are the arguments. Each step is checked before the next follows it.
        const RValue* first = holder != nullptr ? Variable_FindOwnSlot(holder, 0) : nullptr;
        const RValue* second =
            first != nullptr && RValue_GetKind(first) == RVK_OBJECT && first->obj != nullptr
                ? Variable_FindOwnSlot(first->obj, 1)
                : nullptr;
        if (second == nullptr || RValue_GetKind(second) != RVK_OBJECT) {
            VM_Error(context, "Unable to find any instance for argument scope '%d / %d'", levels, slot);
            return Store::Skipped;
        }
        return StoreOnObject(second->obj, slot, index, value);
    }
    case VMSCOPE_STACK_CONTAINER:
        return StoreContainer(context, stackValues[0], stackValues[1], id, index, value, remove);
    case VMSCOPE_STACK_OBJECT: {
        RValue& target = stackValues[0];
        const uint32_t kind = RValue_GetKind(&target);
        if (remove) {
            if (kind == RVK_UNSET) JS_ThrowReferenceError("Cannot find variable to delete");
            return Store::Skipped;
        }
        // A number names its target by value, so it goes through the instance hook and is never
        // treated as an address.
        if (IsTargetKind(kind)) return StoreOnTarget(RValue_ToInt32(&target), id, index, value);
        if (kind == RVK_OBJECT || kind == RVK_PTR) {
            // A store on a null object or pointer is dropped without an error.
            if (target.ptr == nullptr) return Store::Skipped;
            // A pointer names an object only where the collector holds one.
            if (QXObjectBase* object = Script_ObjectOfValue(target))
                return StoreOnObject(object, id, index, value);
        }
        // Lenient mode drops a store whose target cannot be resolved, otherwise the error names
        // the target's kind and the variable.
        if (!g_VMLenient)
            Code_RaiseError("Variable %s.%s(%d, %d) cannot be resolved.", RValue_KindName(&target),
                            Code_Variable_GetName(id), id, index);
        return Store::Skipped;
    }
    case VMSCOPE_LOCAL_THEN_SELF:
        if (remove) return Store::Skipped;
        // A defined global takes the store before self does, so a global and an instance variable
        // with the same id resolve to the global.
        if (Variable_Global_IsDefined(id)) {
            Variable_Global_SetValue(id, index, value);
            return Store::Done;
        }
        return StoreOnObject(context->self, id, index, value);
    case VMSCOPE_LOCAL:
        // A delete leaves the local in place and pushes its answer: 1 when the slot exists and
        // holds undefined, 0 otherwise, also when there are no locals.
        if (remove) {
            const RValue* slot =
                context->locals != nullptr ? Variable_FindOwnSlot(context->locals, id) : nullptr;
            *sp = VM_Push(*sp, int32_t{slot != nullptr && RValue_GetKind(slot) == RVK_UNDEFINED ? 1 : 0});
            return Store::Skipped;
        }
        // A refused element write has raised its error (an index out of range is read from
        // g_ArrayIndexError by the caller); code without locals stores nothing.
        (void)VM_StoreLocal(context, id, index, value);
        return Store::Done;
    case VMSCOPE_BUILTIN:
        if (remove) return Store::Skipped;
        if (Variable_Global_IsDefined(id)) {
            Variable_Global_SetValue(id, index, value);
            return Store::Done;
        }
        // Ids below the builtin count, or above 9999, are tried on self. Those from the count up
        // to 9999 raise the error below.
        if (id < g_BuiltinVariableCount || id > 9999) return StoreOnObject(context->self, id, index, value);
        // Ids up to 9999 come from byte code; one past the registry has no record to set.
        Code_RaiseError("unable to set built in variable %s\n", Variable_BuiltIn_GetName(id));
        return Store::Skipped;
    case VMSCOPE_GLOBAL:
        if (remove) return Store::Skipped;
        Variable_Global_SetValue(id, index, value);
        return Store::Done;
    case VMSCOPE_OTHER:
        return remove ? Store::Skipped : StoreOnObject(context->other, id, index, value);
    case VMSCOPE_SELF:
        return remove ? Store::Skipped : StoreOnObject(context->self, id, index, value);
    default:
        break;
    }
    // All instances (-3) are a target as the other target numbers are, for stores as for reads.
    if (scope >= 0 || scope == VMSCOPE_ALL)
        return remove ? Store::Skipped : StoreOnTarget(scope, id, index, value);
    VM_Error(context, "Pop :: Execution Error - Variable references invalid object (%d).%s", scope,
             Code_Variable_GetName(id));
    return Store::Skipped;
}

// Pops the value of a store by its type; false for a type that no store takes.
bool PopStoredValue(uint8_t type, bool variableTyped, uint8_t** sp, RValue* value, bool* remove) {
    *remove = false;
    // Each case moves sp past the bytes it read. The caller owns the popped value and must release
    // it after the store.
    switch (type) {
    case VMT_DOUBLE:
        *value = VM_Number(VM_Load<double>(*sp));
        *sp += 8;
        return true;
    case VMT_INT32:
        *value = VM_Number(VM_Load<int32_t>(*sp));
        *sp += 4;
        return true;
    case VMT_BOOL:
        *value = VM_BoolValue(VM_Load<int32_t>(*sp) != 0);
        *sp += 4;
        return true;
    case VMT_INT64: {
        const int64_t number = VM_Load<int64_t>(*sp);
        *sp += 8;
        // A variable-typed store keeps all 64 bits. The other form makes a double, where 2^53 + 1
        // rounds to 2^53.
        if (variableTyped) {
            value->v64 = number;
            value->flags = 0;
            value->kind = RVK_INT64;
        } else {
            *value = VM_Number(static_cast<double>(number));
        }
        return true;
    }
    case VMT_VARIABLE:
        *value = VM_LoadValue(*sp);
        *sp += kValueSize;
        return true;
    case VMT_STRING:
        // The reference moves from the stack into the value without a count, and DoPop releases it
        // once the store has finished.
        value->str = VM_Load<RefCountedString*>(*sp);
        value->flags = 0;
        value->kind = RVK_STRING;
        *sp += 8;
        return true;
    case VMT_UNDEFINED:
        // This type has no bytes on the stack, so sp stays where it is, and the value is marked
        // unset.
        value->v64 = 0;
        value->flags = 0;
        value->kind = RVK_UNSET;
        return true;
    case VMT_DELETE:
        // A delete has no value to pop and is only accepted in the variable-typed form.
        if (!variableTyped) return false;
        *value = VM_Undefined();
        *remove = true;
        return true;
    default:
        return false;
    }
}

uint8_t* SwapPop(VMExecContext* context, uint32_t word, uint8_t* sp) {
    // The item's size must not exceed the 16 bytes of saved below, which is the size of a value.
    const int32_t size = VM_StackItemSize(VM_Type2(word));
    // Both distances are signed bytes that count units of four. A low byte of 4 gives m = 16, and
    // a byte of 0xFF gives -4.
    const int32_t m = static_cast<int8_t>(word & 0xFF) * 4;
    const int32_t k = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
    // With a positive m the exchange reaches m + size bytes from sp, so the check covers both the
    // item and the bytes it passes over.
    if (!VM_StackHolds(context, sp, (m > 0 ? m : 0) + size) || !VM_StackHolds(context, sp, k)) return sp;
    uint8_t saved[16];
    std::memcpy(saved, sp, static_cast<size_t>(size));
    // The bytes below the top item slide up first, then the item goes into the gap. With size 4, m
    // 4 and k 4, A B becomes B A, and the returned sp leaves only A.
    if (m > 0) std::memmove(sp, sp + size, static_cast<size_t>(m));
    std::memcpy(sp + m, saved, static_cast<size_t>(size));
    return sp + k;
}

// A store that failed without an index error: a read-only variable, unless an earlier error was shown,
// whose text then explains it.
void RaiseSetFailed(VMExecContext* context, int32_t id) {
    // VM_Error may not come back, and the two messages exclude each other, hence the separate
    // branches.
    if (!g_ErrorOccurred) {
        VM_Error(context, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                 Code_Variable_GetName(id));
        return;
    }
    const char* last = Code_LastErrorText();
    VM_Error(context, "Pop :: Execution Error - Variable set failed %s. %s", Code_Variable_GetName(id),
             *last != '\0' ? last : "No error");
}

} // namespace

bool VM_StoreLocal(VMExecContext* context, int32_t id, int32_t index, const RValue* value) {
    QXObjectBase* locals = context->locals;
    // Locals with no dense values, no slot map and a dense count of zero are treated as no locals
    // at all: false is returned and no slot is created.
    if (locals == nullptr ||
        (locals->denseValues == nullptr && locals->slotMap == nullptr && locals->denseCount == 0))
        return false;
    // The owner has to be in place before the slot is created and written, and it stays until the
    // function returns.
    GCOwnerScope owner(locals);
    RValue* slot = locals->GetOrCreateSlotById(id);
    return RValue_ArraySetValue(slot, value, locals, index);
}

VM_HANDLER(DoPop) {
    const uint8_t type1 = VM_Type1(word);
    if (type1 == VMT_IMMEDIATE) return SwapPop(context, word, sp);
    // Beyond the swap form, the first type only says in which order target and value lie on the
    // stack, so only two types are valid.
    if (type1 != VMT_INT32 && type1 != VMT_VARIABLE) {
        VM_Error(context, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    const bool hasReference = (VM_Opcode(word) & VMOP_HAS_OPERAND) != 0;
    // A word without an operand gets a fixed reference word and the id -1. Its scope then comes
    // from the immediate alone, and no index or scope is popped.
    VMVariableRef ref{hasReference ? VM_Load<uint32_t>(operand) : 0xA0000000u};
    const int32_t id = hasReference ? ref.Id() : -1;
    const bool variableTyped = type1 == VMT_VARIABLE;
    RValue value = VM_Undefined();
    bool remove = false;
    int32_t index = ARRAY_INDEX_NONE;
    int32_t scope = VM_Immediate(word);
    RValue stackValues[2] = {VM_Undefined(), VM_Undefined()};
    // The pops must keep this order: index, then scope, then the object or container, because the
    // last step depends on the scope just read.
    const auto popTarget = [&]() {
        if (hasReference && ref.PopPopsIndex()) {
            index = VM_Load<int32_t>(sp);
            sp += 4;
        }
        if (hasReference && !ref.ScopeFromImmediate()) {
            scope = VM_Load<int32_t>(sp);
            sp += 4;
        } else if (hasReference && ref.ScopeIsInstanceId()) {
            // The immediate is an instance id relative to a base here, so the base is added to
            // form the target number.
            scope = VM_Immediate(word) + VMSCOPE_INSTANCE_ID_BASE;
        }
        if (scope == VMSCOPE_STACK_OBJECT) {
            stackValues[0] = VM_LoadValue(sp);
            sp += kValueSize;
        } else if (scope == VMSCOPE_STACK_CONTAINER) {
            // The container lies on top and its key 16 bytes beneath. Both are taken from the
            // stack with their references and released after the store.
            stackValues[0] = VM_LoadValue(sp);
            stackValues[1] = VM_LoadValue(sp + kValueSize);
            sp += 2 * kValueSize;
        }
    };
    bool typeKnown = true;
    // From the top, a variable-typed pop finds index, scope and any stack target before the value,
    // while an int32-typed one finds the value first. Reading them in the wrong order would take
    // one for another.
    if (variableTyped) {
        popTarget();
        typeKnown = PopStoredValue(VM_Type2(word), true, &sp, &value, &remove);
    } else {
        typeKnown = PopStoredValue(VM_Type2(word), false, &sp, &value, &remove);
        if (typeKnown) popTarget();
    }
    if (!typeKnown) {
        // The variable-typed form may already have popped a target when the value's type turns out
        // unknown, so that target is released before raising.
        Release(&stackValues[0]);
        Release(&stackValues[1]);
        VM_Error(context, "Pop :: Execution Engine");
        return sp;
    }
    if (hasReference && ref.ForWrite()) value.flags &= ~uint32_t{2};
    // Cleared before the store, so that an index error left by an earlier instruction is not
    // reported for this one.
    g_ArrayIndexError.set = 0;
    const Store stored = StoreByScope(context, scope, id, index, &value, remove, stackValues, &sp);
    // All three are released before any return or error below, since the store has finished with
    // them and raising may leave this function.
    Release(&stackValues[0]);
    Release(&stackValues[1]);
    Release(&value);
    // A script exception raised during the store takes precedence, so no second error is reported
    // over it.
    if (JS_IsUnwinding()) return sp;
    // Done is checked for an index error too, because a local store reports Done even when its
    // element write was refused.
    if (stored == Store::Failed || (stored == Store::Done && g_ArrayIndexError.set != 0)) {
        if (g_ArrayIndexError.set != 0) {
            // The error is copied and its flag cleared before raising, so the flag does not stay
            // set if VM_Error leaves.
            const ArrayIndexError error = g_ArrayIndexError;
            g_ArrayIndexError.set = 0;
            VM_Error(context, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                     error.index, error.length, scope, VM_VariableName(context->name, scope, id), id, index);
        } else {
            RaiseSetFailed(context, id);
        }
    }
    return sp;
}

VM_HANDLER(DoLocalStore) {
    const VMVariableRef ref{VM_Load<uint32_t>(operand)};
    // With an index on the stack the layout differs from a plain value, so the general pop handles
    // the whole instruction.
    if (ref.PopPopsIndex()) return DoPop(word, sp, operand, context);
    // Read as the words the stack was written in: one wider load would wait for them to be stored.
    RValue value;
    value.v64 = VM_Load<int64_t>(sp);
    value.flags = VM_Load<uint32_t>(sp + 8);
    value.kind = VM_Load<uint32_t>(sp + 12);
    if (ref.ForWrite()) value.flags &= ~uint32_t{2};
    // A value without a payload to count into a dense slot without one to release: the general store
    // would copy it all the same.
    RValue* slot = VM_DenseLocal(context, ref.Id());
    // Both checks are needed: a payload in the new value would have to be counted, and one in the
    // old slot would be lost when overwritten.
    if (slot != nullptr && !RValue_NeedsRelease(value.kind) && !RValue_NeedsRelease(slot->kind)) {
        slot->v64 = value.v64;
        slot->flags = value.flags;
        slot->kind = value.kind;
        return sp + kValueSize;
    }
    // A whole value is always written; code without locals stores nothing.
    (void)VM_StoreLocal(context, ref.Id(), ARRAY_INDEX_NONE, &value);
    // The store kept what it needs, so the reference that the popped item held is dropped here.
    if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
    return sp + kValueSize;
}

// Discards the top item and, unlike a plain move of sp, gives up the payload it holds.
VM_HANDLER(DoPopz) {
    (void)operand;
    switch (VM_Type1(word)) {
    case VMT_VARIABLE: {
        RValue value = VM_LoadValue(sp);
        // Discarding a variable that was not found still raises a reference error, and the item
        // then stays on the stack.
        if (RValue_GetKind(&value) == RVK_UNSET) {
            JS_ThrowReferenceError("DoPopNull : Could not find variable");
            return sp;
        }
        Release(&value);
        return sp + kValueSize;
    }
    case VMT_STRING:
        // A typed string owns a reference to its record, so moving sp alone would leak it.
        RefCountedString_Release(VM_Load<RefCountedString*>(sp));
        return sp + 8;
    case VMT_DOUBLE:
    case VMT_INT64:
        return sp + 8;
    case VMT_FLOAT:
    case VMT_INT32:
    case VMT_BOOL:
        return sp + 4;
    default:
        (void)context;
        // Types without a case here leave the stack pointer as it was.
        return sp;
    }
}
