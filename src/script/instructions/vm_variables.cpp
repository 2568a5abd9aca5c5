// Pushing constants and variables, and storing into variables: push, pushv, push.l, push.g, push.b,
// push.i, pop and popv.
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
#include "runtime/values/own_slot.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"
#include "runtime/values/variable_access.h"
#include "script/calls/target_resolver.h"
#include "script/code/byte_code.h"
#include "script/code/code.h"
#include "script/code/vm_names.h"
#include "script/instructions/vm_variable_access.h"
#include "script/vm/compiled_calls.h"
#include "script/vm/js_exception.h"
#include "script/vm/vm_debugger.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_hooks.h"
#include "script/vm/vm_operand.h"
#include "script/vm/vm_references.h"
#include "script/vm/vm_stack.h"

namespace {

// Size in bytes of one RValue on the VM stack and in the argument area. The pops step by it and
// ReadArgument scales by it.
constexpr int32_t kValueSize = 16;

// Starting value of a read's result. If it is still unset after the read succeeds, the variable
// was never set, which differs from a variable holding undefined.
RValue Unset() {
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = RVK_UNSET;
    return value;
}

// Acts only on kinds that own a payload and does not itself reset the fields, so a caller that
// keeps using the value must overwrite it, as KeyText does.
void Release(RValue* value) {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
}

const char* TargetText(VMExecContext* context, int32_t scope) {
    const VMInstanceHooks& hooks = VM_InstanceHooks();
    return hooks.targetName != nullptr ? hooks.targetName(context->self, context->other, scope)
                                       : "<unknown_object>";
}

const char* ObjectName(int32_t index) {
    const VMInstanceHooks& hooks = VM_InstanceHooks();
    return hooks.objectName != nullptr ? hooks.objectName(index) : "<undefined>";
}

// -1 printed as self's object index.
int32_t ShownScope(VMExecContext* context, int32_t scope) {
    // Only the self scope is translated, and only with a hook and a self at hand. Other scopes are
    // printed as the raw number.
    const VMInstanceHooks& hooks = VM_InstanceHooks();
    if (scope == VMSCOPE_SELF && hooks.objectIndexOf != nullptr && context->self != nullptr)
        return hooks.objectIndexOf(context->self);
    return scope;
}

// Kinds that can stand for an instance or object number. StackObject uses the answer only to
// choose the wording of its error.
bool IsTargetKind(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL ||
           kind == RVK_REF;
}

// "Variable %s.%s(%d, %d) cannot be resolved." for an access through an undefined target (or a pointer
// that names no object), or as a reference error through an unset one.
void RaiseUnresolved(const RValue& target, int32_t id, int32_t index) {
    const uint32_t kind = RValue_GetKind(&target);
    char message[1024];
    std::snprintf(message, sizeof message, "Variable %s.%s(%d, %d) cannot be resolved.",
                  kind == RVK_UNSET       ? "<unset>"
                  : kind == RVK_UNDEFINED ? "undefined"
                                          : RValue_KindName(&target),
                  Code_Variable_GetName(id), id, index);
    // An unset target becomes a script-level reference error, while the other kinds raise the
    // run-time error with the same text.
    if (kind == RVK_UNSET)
        JS_ThrowReferenceError(message);
    else
        Code_RaiseErrorText(message);
}

// The object a -9 value names; null after raising (or, when lenient, for undefined, unset and a
// pointer that names no object).
QXObjectBase* StackObject(VMExecContext* context, const RValue& value, int32_t id, int32_t index,
                          bool* skip) {
    // Three outcomes: an object, null with skip set (the caller reads undefined), or null with
    // skip clear (the caller reports a failed read).
    const uint32_t kind = RValue_GetKind(&value);
    *skip = false;
    if (kind == RVK_OBJECT || kind == RVK_PTR) {
        // A pointer names an object only where the collector holds one.
        QXObjectBase* object = Script_ObjectOfValue(value);
        // A null payload comes back as null with skip still false, so the read fails. A payload
        // that is not null but names no object goes on to the cases below.
        if (object != nullptr || value.ptr == nullptr) return object;
    }
    if (kind == RVK_UNDEFINED || kind == RVK_UNSET || kind == RVK_PTR) {
        *skip = true;
        // In lenient mode nothing is raised. Skip alone makes the caller produce undefined.
        if (!g_VMLenient) RaiseUnresolved(value, id, index);
        return nullptr;
    }
    // What is left is taken as a number and resolved to the first matching instance, seen from
    // self and other.
    const int32_t target = RValue_ToInt32(&value);
    QXObjectBase* object = Script_FirstTarget(context->self, context->other, target);
    // Skip is set before raising, so if the raise returns, the caller still yields undefined and
    // does not report a second failure.
    if (object == nullptr) {
        *skip = true;
        if (kind == RVK_STRING || IsTargetKind(kind))
            Code_RaiseError("Unable to find instance for object index %d", target);
        else
            Code_RaiseError("Unable to get object for index %d\n", target);
    }
    return object;
}

// Reads argument k of the context (undefined beyond the count) into out, with the index. Read for
// writing without an index, out becomes a reference to the argument itself.
bool ReadArgument(VMExecContext* context, int32_t k, int32_t index, RValue* out, bool forWrite) {
    // A position outside the passed arguments is no error: with 3 arguments, k = 3 or k = -1 reads
    // undefined and answers true.
    if (k < 0 || k >= context->argumentCount) {
        *out = VM_Undefined();
        return true;
    }
    // The product is taken in 64 bits, then added to the address of argument 0. Argument 2 lies 32
    // bytes above it.
    uint8_t* at = context->arguments + int64_t{k} * kValueSize;
    if (forWrite && index == ARRAY_INDEX_NONE) {
        VM_MakeArgumentReference(out, context, at);
        return true;
    }
    // RValue_GetProperty works on a local copy of the argument. Storing it back afterwards keeps
    // in the argument whatever a read for writing changed, such as a grown array.
    RValue argument = VM_LoadValue(at);
    const bool read = RValue_GetProperty(out, &argument, context->self, index, forWrite, forWrite);
    VM_StoreValue(at, argument);
    return read;
}

// The object whose slots hold the arguments of the function levels up from the locals: dense slot 0
// of that locals object holds an object whose slot 1 holds them. Null when the chain is shorter.
QXObjectBase* EnclosingArguments(VMExecContext* context, int32_t levels) {
    // One prototype step per level: levels = 1 looks at the locals' prototype, levels = 2 at the
    // prototype of that one.
    QXObjectBase* holder = context->locals;
    for (int32_t i = 0; i < levels && holder != nullptr; ++i)
        holder = holder->prototype;
    if (holder == nullptr) return nullptr;
    const RValue* first = Variable_FindOwnSlot(holder, 0);
    if (first == nullptr || RValue_GetKind(first) != RVK_OBJECT || first->obj == nullptr) return nullptr;
    const RValue* second = Variable_FindOwnSlot(first->obj, 1);
    if (second == nullptr || RValue_GetKind(second) != RVK_OBJECT) return nullptr;
    // This may still be null when slot 1 holds a null object, so callers test the result and not
    // just the length of the chain.
    return second->obj;
}

// The name of the key of a container access as text; false after raising when it has none.
bool KeyText(const RValue& key, RValue* text) {
    *text = VM_Undefined();
    // Both tests are needed: the conversion can stop with an exception, and its result counts only
    // if it really is a string.
    if (JS_ToString(text, &key) == JS_DONE && RValue_GetKind(text) == RVK_STRING) return true;
    Release(text);
    *text = VM_Undefined();
    return false;
}

// Reads a -10 access: container[key].
bool ReadContainer(VMExecContext* context, RValue& container, const RValue& key, int32_t id, int32_t index,
                   RValue* out) {
    // Only the array path can answer false. The other paths answer true and put undefined in out
    // when nothing is found, so the caller does not add a failed-read error.
    uint32_t kind = RValue_GetKind(&container);
    if (kind == RVK_ARRAY) {
        // Arrays take the key as a number and are read without the write and grow flags, so this
        // access never extends the array.
        return RValue_GetProperty(out, &container, context->self, Double_ToInt32(RValue_ToReal(&key)), false,
                                  false);
    }
    QXObjectBase* object = nullptr;
    if (kind == RVK_OBJECT || kind == RVK_PTR) object = Script_ObjectOfValue(container);
    // A pointer names an object only where the collector holds one.
    if (kind == RVK_UNDEFINED || kind == RVK_UNSET ||
        (kind == RVK_PTR && object == nullptr && container.ptr != nullptr)) {
        // The lenient switch drops only the error. The result is undefined either way.
        if (!g_VMLenient) RaiseUnresolved(container, id, index);
        *out = VM_Undefined();
        return true;
    }
    // Any other kind is taken as an instance or object number, as in StackObject.
    if (kind != RVK_OBJECT && kind != RVK_PTR) {
        const int32_t target = RValue_ToInt32(&container);
        object = Script_FirstTarget(context->self, context->other, target);
        if (object == nullptr) {
            Code_RaiseError("Unable to get object for index %d\n", target);
            *out = VM_Undefined();
            return true;
        }
    }
    // Reached with a null object or pointer, which reads as undefined here, whereas the same value
    // as a -9 target makes the read fail.
    if (object == nullptr) {
        *out = VM_Undefined();
        return true;
    }
    // A borrowed wrapper so that JS_GetElement can take the object as a value. It takes no count
    // and is not released.
    RValue objectValue = VM_Undefined();
    objectValue.obj = object;
    objectValue.kind = RVK_OBJECT;
    // Objects of class "Array" get the key as it is, so element access can treat it as an index.
    // Other objects are read by the key's text.
    if (object->className != nullptr && std::strcmp(object->className, "Array") == 0) {
        if (!JS_GetElement(&objectValue, &key, out)) *out = VM_Undefined();
    } else {
        RValue name;
        if (!KeyText(key, &name)) {
            *out = VM_Undefined();
            return true;
        }
        Script_GetProperty(object, out, RValue_StringOrEmpty(&name));
        // The text made from the key belongs to this function and must last until the property
        // read is done.
        Release(&name);
    }
    // A missing property must read as undefined. Left unset, it would make VM_PushVariable raise
    // its "not set before reading it" error.
    if (RValue_GetKind(out) == RVK_UNSET) *out = VM_Undefined();
    return true;
}

// The scope of a reference and what it pops; answers the stack pointer past them.
struct Reference {
    // These defaults hold when the instruction has no operand: no variable id, no index, and only
    // the scope filled in from the instruction word.
    int32_t id = -1;
    int32_t index = ARRAY_INDEX_NONE;
    int32_t scope = 0;
    bool forWrite = false;
};

// The stack grows down, so a pop adds to sp. The index is on top and the scope below it, 4 bytes
// each; the order of the two pops must match.
uint8_t* PopReference(uint32_t word, const uint8_t* operand, bool push, uint8_t* sp, Reference* reference) {
    reference->scope = VM_Immediate(word);
    if (operand == nullptr) return sp;
    const VMVariableRef ref{VM_Load<uint32_t>(operand)};
    reference->id = ref.Id();
    reference->forWrite = ref.ForWrite();
    // Push and pop instructions have separate tests for whether an index is on the stack, so the
    // caller must say which kind it is.
    if (push ? ref.PushPopsIndex() : ref.PopPopsIndex()) {
        reference->index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (!ref.ScopeFromImmediate()) {
        // A scope on the stack replaces the immediate. If it is -9 or -10, the values it refers to
        // lie right below and are popped later by VM_ReadVariable.
        reference->scope = VM_Load<int32_t>(sp);
        sp += 4;
    } else if (ref.ScopeIsInstanceId()) {
        // The immediate is an offset from the base of instance ids: an immediate of 5 means the
        // instance with id base + 5.
        reference->scope = VM_Immediate(word) + VMSCOPE_INSTANCE_ID_BASE;
    }
    return sp;
}

// Pushes a counted copy of the own slot id of object (push.l, push.g); a missing or unset slot is
// the fatal error of the format, given the variable's name and id.
uint8_t* PushSetSlot(VMExecContext* context, uint8_t* sp, QXObjectBase* object, int32_t scope, int32_t id,
                     const char* format) {
    const RValue* slot = object != nullptr ? Variable_FindOwnSlot(object, id) : nullptr;
    // Missing and unset slots are treated alike. After the error nothing is pushed and sp goes
    // back unchanged.
    if (slot == nullptr || RValue_GetKind(slot) == RVK_UNSET) {
        VM_Error(context, format, VM_VariableName(context->name, scope, id), id);
        return sp;
    }
    // The stack gets a count of its own, so the value survives if the variable is overwritten
    // before the value is popped.
    RValue copy = VM_Undefined();
    RValue_Copy(&copy, slot);
    return VM_Push(sp, copy);
}

} // namespace

// True with out still unset means the variable exists but has no value; false means it could not
// be reached. VM_PushVariable turns the two into different errors.
bool VM_ReadVariable(VMExecContext* context, int32_t scope, int32_t id, int32_t index, bool forWrite,
                     RValue* out, uint8_t** sp) {
    // A read for writing may also extend arrays, so that a nested write finds a place to store
    // into.
    const bool grow = forWrite;
    QXObjectBase* object = nullptr;
    switch (scope) {
    case VMSCOPE_STATIC:
        object = VM_StaticsOf(context->code);
        return object != nullptr && Variable_GetValue(object, id, index, out, forWrite, grow);
    // Ids are counted from N = g_BuiltinVariableCount. Id N+1 takes the argument number from the
    // index, so index 3 reads argument 3. Id N+2 is argument 0, and N+5 is argument 3 with the
    // index applied to its value.
    case VMSCOPE_BUILTIN_ARGUMENT: {
        if (id <= g_BuiltinVariableCount) return false;
        if (id == g_BuiltinVariableCount + 1)
            return ReadArgument(context, index, ARRAY_INDEX_NONE, out, forWrite);
        return ReadArgument(context, id - g_BuiltinVariableCount - 2, index, out, forWrite);
    }
    case VMSCOPE_UNSET:
        // Leaves out unset on purpose of the scope: VM_PushVariable then reports the variable as
        // not set.
        return true;
    case VMSCOPE_ARGUMENT: {
        // The id packs two bytes: the low one is the argument's slot, the next one the number of
        // function levels to go up. 0x0203 is slot 3, two levels up.
        const int32_t slot = id & 0xFF;
        const int32_t levels = (id >> 8) & 0xFF;
        // Level 0 is the running function, whose arguments lie on the VM stack and not in an
        // object.
        if (levels == 0) return ReadArgument(context, slot, index, out, forWrite);
        QXObjectBase* holder = EnclosingArguments(context, levels);
        if (holder == nullptr) {
            // Answering true with undefined after this error keeps VM_PushVariable from raising a
            // second one for the same read.
            VM_Error(context, "Unable to find any instance for argument scope '%d / %d'", levels, slot);
            *out = VM_Undefined();
            return true;
        }
        return Variable_GetValue(holder, slot, index, out, forWrite, grow);
    }
    case VMSCOPE_STACK_CONTAINER: {
        // The container is on top and the key one value below it. Both are popped whatever the
        // read gives, so the stack stays balanced.
        RValue container = VM_LoadValue(*sp);
        RValue key = VM_LoadValue(*sp + kValueSize);
        *sp += 2 * kValueSize;
        const bool read = ReadContainer(context, container, key, id, index, out);
        // The popped values are owned here and are given up only after the read, which still uses
        // both.
        Release(&container);
        Release(&key);
        return read;
    }
    case VMSCOPE_STACK_OBJECT: {
        RValue value = VM_LoadValue(*sp);
        *sp += kValueSize;
        bool skip = false;
        object = StackObject(context, value, id, index, &skip);
        Release(&value);
        // With skip set the read counts as done and gives undefined. A null object without skip
        // falls to the return below and fails.
        if (skip) {
            *out = VM_Undefined();
            return true;
        }
        return object != nullptr && Variable_GetValue(object, id, index, out, forWrite, grow);
    }
    case VMSCOPE_LOCAL_THEN_SELF:
        // Ids below kVariableIdBase are not looked up in the locals. A local that is missing or
        // unset falls through to the variable of self with the same id.
        if (id >= kVariableIdBase && context->locals != nullptr &&
            Variable_GetValue(context->locals, id, index, out, forWrite, grow) &&
            RValue_GetKind(out) != RVK_UNSET)
            return true;
        return context->self != nullptr && Variable_GetValue(context->self, id, index, out, forWrite, grow);
    case VMSCOPE_LOCAL: {
        QXObjectBase* locals = context->locals;
        // A locals object with neither dense values nor a slot map has nothing to read.
        if (locals == nullptr ||
            (locals->denseValues == nullptr && locals->slotMap == nullptr && locals->denseCount == 0))
            return false;
        // A missing local gets a slot here, even on a plain read, so slot can be used below
        // without a null test.
        RValue* slot = locals->GetOrCreateSlotById(id);
        // Writing into an element needs an array. A local holding 5 that is read for writing loses
        // the 5 and holds a new array instead; an existing array is kept.
        if (forWrite && RValue_GetKind(slot) != RVK_ARRAY) {
            Release(slot);
            slot->arr = RefArray_New();
            slot->flags = 0;
            slot->kind = RVK_ARRAY;
            // The locals object now refers to a new array, and the collector has to be told of
            // that link.
            GC_WriteBarrier(locals, slot->arr);
        }
        // Records which variable the coming nested write goes into. With an index the target is an
        // element, so nothing is recorded.
        if (forWrite && index == ARRAY_INDEX_NONE) g_LastWriteVariable = {locals, id};
        return RValue_GetProperty(out, slot, context->self, index, forWrite, grow);
    }
    case VMSCOPE_BUILTIN:
        // A defined global takes precedence over the built-in and self lookups that follow.
        if (Variable_Global_IsDefined(id)) return Variable_Global_GetValue(id, index, out, forWrite, grow);
        if (id < g_BuiltinVariableCount || id > 9999)
            return context->self != nullptr &&
                   Variable_GetValue(context->self, id, index, out, forWrite, grow);
        return Variable_GetBuiltIn(context->self, id, index, out);
    case VMSCOPE_GLOBAL:
        return Variable_Global_GetValue(id, index, out, forWrite, grow);
    case VMSCOPE_NOONE:
        // The flag makes VM_PushVariable say that no instance was found, not that the read itself
        // failed.
        g_VariableNoInstance = true;
        return false;
    case VMSCOPE_OTHER:
        return context->other != nullptr && Variable_GetValue(context->other, id, index, out, forWrite, grow);
    case VMSCOPE_SELF:
        return context->self != nullptr && Variable_GetValue(context->self, id, index, out, forWrite, grow);
    default:
        break;
    }
    // Scopes from 0 up name objects or instances. Finding them is left to the instance hook, and
    // without one there is no instance to find.
    if (scope >= 0 || scope == VMSCOPE_ALL) {
        const VMInstanceHooks& hooks = VM_InstanceHooks();
        if (hooks.readTarget == nullptr) {
            g_VariableNoInstance = true;
            return false;
        }
        return hooks.readTarget(scope, id, index, out, forWrite, grow);
    }
    // Other negative scopes fail with no flag set, which leads to the general "Variable Get"
    // error.
    return false;
}

uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    Reference reference;
    // Takes the index and scope off the stack first, because VM_ReadVariable expects sp to point
    // at the values of a -9 or -10 scope.
    sp = PopReference(word, operand, true, sp, &reference);
    RValue out = Unset();
    // The reads only set these globals, so they are cleared first. A flag left by an earlier read
    // would pick the wrong message below, and an old write target could be taken for this one's.
    g_ArrayIndexError.set = 0;
    g_VariableNoInstance = false;
    g_pLastWriteReference = nullptr;
    g_LastWriteVariable = {};
    const bool read = VM_ReadVariable(context, reference.scope, reference.id, reference.index,
                                      reference.forWrite, &out, &sp);
    // A getter or conversion run by the read may have thrown. That exception is already on its
    // way, so the result is dropped with no push and no further error.
    if (JS_IsUnwinding()) {
        Release(&out);
        return sp;
    }
    const int32_t id = reference.id;
    const int32_t index = reference.index;
    // The lenient switch spares only reads through a target that names nothing (they read
    // undefined): a variable never set is an error all the same.
    if (read && RValue_GetKind(&out) == RVK_UNSET) {
        VM_Error(context, "Variable %s.%s(%d, %d) not set before reading it.",
                 TargetText(context, reference.scope), VM_VariableName(context->name, reference.scope, id),
                 id, index);
        return sp;
    } else if (!read) {
        // A failed read may have left something in out, which would leak if it were not released.
        Release(&out);
        if (g_ArrayIndexError.set != 0) {
            // The details are copied and the flag cleared before VM_Error, which may not return
            // here. The index error is tested first because it is the most specific.
            const ArrayIndexError error = g_ArrayIndexError;
            g_ArrayIndexError.set = 0;
            VM_Error(context,
                     "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                     error.index, error.length, reference.scope,
                     VM_VariableName(context->name, reference.scope, id), id, index);
        } else if (g_VariableNoInstance) {
            VM_Error(context, "Unable to find any instance for object index '%d' name '%s'", reference.scope,
                     ObjectName(reference.scope));
        } else {
            // Scope -1 is shown as self's object index, which tells the reader more than -1 would.
            VM_Error(context, "Push :: Execution Error - Variable Get %d.%s(%d, %d)",
                     ShownScope(context, reference.scope),
                     VM_VariableName(context->name, reference.scope, id), id, index);
        }
        return sp;
    }
    // A read for writing hands on a reference of the interpreter's own, which the nested write's
    // instructions follow.
    if (reference.forWrite) VM_MakeReferenceOf(&out, index);
    return VM_Push(sp, out);
}

VM_HANDLER(DoPush) {
    const uint8_t type = VM_Type1(word);
    // Without an operand, only a variable or an immediate gives something to push. Other types
    // leave the stack as it is.
    if ((VM_Opcode(word) & VMOP_HAS_OPERAND) == 0) {
        if (type == VMT_VARIABLE) return VM_PushVariable(word, sp, nullptr, context);
        if (type == VMT_IMMEDIATE) return VM_Push(sp, static_cast<int32_t>(VM_Immediate(word)));
        return sp;
    }
    switch (type) {
    case VMT_DOUBLE:
    case VMT_INT64:
        // The 8 bytes are pushed as raw bits, so doubles and 64-bit integers share this path with
        // no conversion. The 4-byte types below do the same.
        return VM_Push(sp, VM_Load<uint64_t>(operand));
    case VMT_FLOAT:
    case VMT_INT32:
    case VMT_BOOL:
        return VM_Push(sp, VM_Load<uint32_t>(operand));
    case VMT_STRING: {
        const char* text = nullptr;
        VM_GameString(VM_Load<uint32_t>(operand), &text);
        RValue made = VM_Undefined();
        // The count held by made passes to the stack with the record, so made is not released. A
        // string with no text pushes a null record.
        RefCountedString* record = text != nullptr ? VM_CreateString(&made, text) : nullptr;
        return VM_Push(sp, record);
    }
    case VMT_VARIABLE: {
        GCOwnerScope owner(nullptr);
        return VM_PushVariable(word, sp, operand, context);
    }
    case VMT_DEBUG_STRING: {
        const VMDebuggerHooks& hooks = VM_DebuggerHooks();
        // The text comes from the debugger. Without its hook, or without a text for this id, a
        // null string is pushed, so the stack depth stays the same.
        const char* text =
            hooks.expressionString != nullptr ? hooks.expressionString(VM_Load<uint32_t>(operand)) : nullptr;
        return VM_Push(sp, text != nullptr ? VM_NewString(text) : static_cast<RefCountedString*>(nullptr));
    }
    case VMT_IMMEDIATE:
        return VM_Push(sp, static_cast<int32_t>(VM_Immediate(word)));
    default:
        return sp;
    }
}

// Only the id of the reference is decoded on the fast path. An index or scope on the stack would
// not be popped, so it suits plain references to locals only.
VM_HANDLER(DoLocalPush) {
    // A dense local holding a set value without a payload to count is pushed as it is, as the general
    // read would copy it.
    const RValue* slot = VM_DenseLocal(context, VMVariableRef{VM_Load<uint32_t>(operand)}.Id());
    if (slot == nullptr || RValue_NeedsRelease(slot->kind) || RValue_GetKind(slot) == RVK_UNSET)
        return DoPush(word, sp, operand, context);
    // Clears the same error state as VM_PushVariable, so both paths leave it alike.
    g_ArrayIndexError.set = 0;
    g_VariableNoInstance = false;
    return VM_Push(sp, *slot);
}

// Works as DoLocalPush does, but searches self's own slots. Inherited, missing, unset and counted
// values go through DoPush, which also raises the errors.
VM_HANDLER(DoSelfPush) {
    // An own variable of self holding a set value without a payload to count is pushed as it is, as the
    // general read would copy it.
    QXObjectBase* self = context->self;
    const RValue* slot =
        self != nullptr ? Object_FindOwnSlot(self, VMVariableRef{VM_Load<uint32_t>(operand)}.Id()) : nullptr;
    if (slot == nullptr || RValue_NeedsRelease(slot->kind) || RValue_GetKind(slot) == RVK_UNSET)
        return DoPush(word, sp, operand, context);
    g_ArrayIndexError.set = 0;
    g_VariableNoInstance = false;
    return VM_Push(sp, *slot);
}

VM_HANDLER(DoPushI) {
    (void)operand;
    (void)context;
    // The number sits in the instruction word, so no operand is read. It takes 4 bytes on the
    // stack, the size PopReference pops for an index or scope.
    return VM_Push(sp, static_cast<int32_t>(VM_Immediate(word)));
}

// Pushes a number directly as a full value. Any type other than pushi or double is read as a
// 32-bit integer, so the instruction must be one of these three.
VM_HANDLER(DoPushNumber) {
    double x;
    if (VM_Opcode(word) == VMOP_PUSHI)
        x = VM_Immediate(word);
    else if (VM_Type1(word) == VMT_DOUBLE)
        x = VM_Load<double>(operand);
    else
        x = VM_Load<int32_t>(operand);
    // The conv that follows, which has no operand, is done here: it would have made this whole number.
    VM_SkipNext(context);
    return VM_Push(sp, VM_Number(x));
}

VM_HANDLER(DoPushLocal) {
    (void)word;
    // Looks straight into the locals object with no index and no fallback to self, unlike the
    // general read in VM_ReadVariable.
    return PushSetSlot(context, sp, context->locals, VMSCOPE_LOCAL,
                       VMVariableRef{VM_Load<uint32_t>(operand)}.Id(),
                       "local variable %s(%d) not set before reading it.");
}

VM_HANDLER(DoPushGlobal) {
    (void)word;
    return PushSetSlot(context, sp, GC_GetGlobalObject(), VMSCOPE_GLOBAL,
                       VMVariableRef{VM_Load<uint32_t>(operand)}.Id(),
                       "global variable name '%s' index (%d) not set before reading it.");
}

VM_HANDLER(DoPushBuiltin) {
    (void)word;
    const int32_t id = VMVariableRef{VM_Load<uint32_t>(operand)}.Id();
    // Accepted ids run from g_InstanceBuiltinCount up to, but not including,
    // g_BuiltinVariableCount. With 10 and 50 that is 10 to 49. A refused id pushes nothing.
    if (id >= g_BuiltinVariableCount) {
        VM_Error(context, "DoPushBuiltin :: variable index is out of range %d max is %d", id,
                 g_BuiltinVariableCount);
        return sp;
    }
    if (id < g_InstanceBuiltinCount) {
        // An instance's getter reads its self, which push.b does not give.
        VM_Error(context, "DoPushBuiltin :: variable %s belongs to an instance",
                 Variable_BuiltIn_GetName(id));
        return sp;
    }
    RValue out = Unset();
    // The getter runs without a self. Its answer is not tested: out starts unset, and if it stays
    // so, undefined is pushed.
    Variable_GetBuiltIn(nullptr, id, ARRAY_INDEX_NONE, &out);
    if (RValue_GetKind(&out) == RVK_UNSET) out = VM_Undefined();
    return VM_Push(sp, out);
}
