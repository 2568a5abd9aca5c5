// Branches, the `with` body instructions pushenv and popenv, and the special operations of `break`.
#include <cstdint>

#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/variable_access.h"
#include "script/code/byte_code.h"
#include "script/code/code.h"
#include "script/vm/vm_debugger.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_hooks.h"
#include "script/vm/vm_references.h"
#include "script/vm/vm_stack.h"

namespace {

constexpr int32_t kValueSize = 16;
constexpr int32_t kWord = 8; // the `with` entries: instance pointers and marks
// Marks the array form of a `with` visiting state.
QXObjectBase* const kArrayState = reinterpret_cast<QXObjectBase*>(~uintptr_t{0});
// The static slot that marks a function's statics as initialised.
constexpr int32_t kStaticsReadySlot = 99999;

RefDynamicArrayOfRValue* g_savedArrayContainer = nullptr;

// Drops the reference an instruction took once it is done with what it followed, also when an error
// leaves the instruction.
class TakenReference {
  public:
    explicit TakenReference(const RValue& item) : m_item(item) {}
    ~TakenReference() { VM_DropReference(&m_item); }
    TakenReference(const TakenReference&) = delete;
    TakenReference& operator=(const TakenReference&) = delete;

  private:
    RValue m_item;
};

int32_t BranchTarget(const VMExecContext* context, uint32_t word) {
    return context->currentPosition + VM_BranchOffset(word) * 4;
}

QXObjectBase* LoadPointer(const uint8_t* at) {
    return VM_Load<QXObjectBase*>(at);
}

// Restores self and other from the two saved words at sp and pops them.
uint8_t* LeaveWith(VMExecContext* context, uint8_t* sp) {
    context->other = LoadPointer(sp);
    context->self = LoadPointer(sp + kWord);
    VM_SetCurrentSelf(context->self);
    return sp + 2 * kWord;
}

// The instances a target id visits: pushes the visiting state and sets self; false when none.
bool BeginTarget(VMExecContext* context, int32_t target, QXObjectBase* savedSelf, QXObjectBase* savedOther,
                 uint8_t** sp) {
    switch (target) {
    case -1:
    case -6:
        *sp = VM_Push(*sp, static_cast<QXObjectBase*>(nullptr));
        return true;
    case -2:
        context->self = savedOther;
        *sp = VM_Push(*sp, static_cast<QXObjectBase*>(nullptr));
        return true;
    case -7:
        VM_Error(context, "Cannot use local in with statement");
        return false;
    case -5:
        VM_Error(context, "Cannot use global in with statement");
        return false;
    default:
        break;
    }
    if (target < 0 && target != -3) return false;
    const VMInstanceHooks& hooks = VM_InstanceHooks();
    if (hooks.collectWith == nullptr) return false;
    QXObjectBase* first = nullptr;
    QXObjectBase** rest = nullptr;
    const int32_t count = hooks.collectWith(target, savedSelf, savedOther, &first, &rest);
    if (count <= 0) {
        MemoryManager_Free(rest);
        return false;
    }
    if (count == 1) {
        MemoryManager_Free(rest);
        context->self = first;
        *sp = VM_Push(*sp, static_cast<QXObjectBase*>(nullptr));
    } else if (count == 2) {
        // Two are visited in collection order: the collected first, then the other.
        context->self = rest[1];
        MemoryManager_Free(rest);
        *sp = VM_Push(*sp, static_cast<QXObjectBase*>(nullptr));
        *sp = VM_Push(*sp, first);
    } else {
        context->self = first;
        *sp = VM_Push(*sp, reinterpret_cast<QXObjectBase*>(rest));
        *sp = VM_Push(*sp, reinterpret_cast<QXObjectBase*>(rest + count));
        *sp = VM_Push(*sp, kArrayState);
    }
    return true;
}

// The breakpoint set at the instruction being run, or null.
const VMBreakpoint* BreakpointAt(const VMExecContext* context) {
    const auto* address = reinterpret_cast<const uint32_t*>(context->codeWords + context->currentPosition);
    const VMBreakpoint* entry = nullptr;
    for (const VMBreakpoint& breakpoint : g_VMBreakpoints)
        if (breakpoint.address == address) entry = &breakpoint;
    return entry;
}

} // namespace

uint32_t g_VMBranchCounter = 0;

VM_HANDLER(DoB) {
    (void)operand;
    VM_CountBranch();
    VM_JumpTo(context, BranchTarget(context, word));
    return sp;
}

VM_HANDLER(DoBt) {
    (void)operand;
    VM_CountBranch();
    const int32_t flag = VM_Load<int32_t>(sp);
    if (flag != 0) VM_JumpTo(context, BranchTarget(context, word));
    return sp + 4;
}

VM_HANDLER(DoBf) {
    (void)operand;
    VM_CountBranch();
    const int32_t flag = VM_Load<int32_t>(sp);
    if (flag == 0) VM_JumpTo(context, BranchTarget(context, word));
    return sp + 4;
}

VM_HANDLER(DoPushEnv) {
    (void)operand;
    QXObjectBase* savedSelf = context->self;
    QXObjectBase* savedOther = context->other;
    if ((word & 0x800000) != 0) {
        RValue value = VM_LoadValue(sp);
        if (RValue_GetKind(&value) != RVK_OBJECT || value.obj == nullptr) {
            VM_Error(context, "FOo");
            return sp;
        }
        sp += kValueSize;
        sp = VM_Push(sp, savedSelf);
        sp = VM_Push(sp, savedOther);
        sp = VM_Push(sp, static_cast<QXObjectBase*>(nullptr));
        context->self = value.obj;
        context->other = savedSelf;
        VM_SetCurrentSelf(context->self);
        return sp;
    }
    int32_t target = VM_Load<int32_t>(sp);
    sp += 4;
    QXObjectBase* single = nullptr;
    bool none = false;
    if (target == VMSCOPE_STACK_OBJECT) {
        RValue value = VM_LoadValue(sp);
        sp += kValueSize;
        const uint32_t kind = RValue_GetKind(&value);
        if (kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL ||
            kind == RVK_REF) {
            // hazards: no-script: a number kind converts without script code.
            target = RValue_ToInt32(&value);
        } else if (kind == RVK_OBJECT) {
            single = value.obj;
            none = single == nullptr;
        } else if (kind == RVK_UNDEFINED) {
            none = true;
        } else {
            if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
            Code_RaiseErrorText("invalid with reference");
            none = true;
        }
    }
    sp = VM_Push(sp, savedSelf);
    sp = VM_Push(sp, savedOther);
    bool visiting;
    if (single != nullptr) {
        context->self = single;
        sp = VM_Push(sp, static_cast<QXObjectBase*>(nullptr));
        visiting = true;
    } else {
        visiting = !none && BeginTarget(context, target, savedSelf, savedOther, &sp);
    }
    if (!visiting) {
        if (context->position >= context->codeSize && g_VMSilentErrors) return sp;
        sp = VM_Push(sp, static_cast<QXObjectBase*>(nullptr));
        VM_JumpTo(context, BranchTarget(context, word));
        return sp;
    }
    context->other = savedSelf;
    VM_SetCurrentSelf(context->self);
    return sp;
}

bool VM_NextWithVisit(VMExecContext* context, uint8_t** sp) {
    QXObjectBase* next = nullptr;
    if (LoadPointer(*sp) == kArrayState) {
        auto** cursor = reinterpret_cast<QXObjectBase**>(LoadPointer(*sp + kWord)) - 1;
        next = *cursor;
        if (next == nullptr) return false;
        VM_Store(*sp + kWord, reinterpret_cast<QXObjectBase*>(cursor));
    } else {
        next = LoadPointer(*sp);
        if (next == nullptr) return false;
        *sp += kWord;
    }
    context->self = next;
    VM_SetCurrentSelf(next);
    return true;
}

VM_HANDLER(DoPopEnv) {
    (void)operand;
    const bool early = ((word >> 16) & 0xFF) == 0xF0;
    if (!early && VM_NextWithVisit(context, &sp)) {
        VM_JumpTo(context, BranchTarget(context, word));
        return sp;
    }
    // The statement ends: its visiting state goes, and self and other come back.
    if (LoadPointer(sp) == kArrayState) {
        MemoryManager_Free(LoadPointer(sp + 2 * kWord));
        sp += 3 * kWord;
    } else {
        while (LoadPointer(sp) != nullptr)
            sp += kWord;
        sp += kWord;
    }
    return LeaveWith(context, sp);
}

VM_HANDLER(DoBreak) {
    if (VM_Opcode(word) != VMOP_BREAK) return DoPopz(word, sp, operand, context);
    switch (VM_Immediate(word)) {
    case VMBREAK_BREAKPOINT: {
        const VMBreakpoint* entry = BreakpointAt(context);
        if (entry == nullptr) {
            // A break written into the code: the debugger holds the game here, then the code goes on.
            VM_PauseForBreak(true);
            return sp;
        }
        bool breaking = true;
        uint32_t saved = entry->savedWord;
        if (g_LoadedGame.majorVersion >= 2 && entry->condition != nullptr) {
            const VMDebuggerHooks& hooks = VM_DebuggerHooks();
            RValue answer = VM_Undefined();
            g_CodeErrorSeen = false;
            // Without an evaluator the condition cannot be evaluated, which breaks.
            if (hooks.evaluate != nullptr) hooks.evaluate(entry->condition, entry->conditionLength, &answer);
            breaking = hooks.evaluate == nullptr || g_CodeErrorSeen || RValue_ToReal(&answer) > 0.5;
            g_CodeErrorSeen = false;
            RValue_FreeAndSetUndefined(&answer);
            // The condition's code may serve the debugger, whose new breakpoint list can drop or set
            // again the one here: it is found again, and a dropped one has its instruction back in the
            // code.
            const VMBreakpoint* found = BreakpointAt(context);
            saved = found != nullptr ? found->savedWord
                                     : VM_Load<uint32_t>(context->codeWords + context->currentPosition);
        }
        VM_RemoveBreakpointPatches();
        if (breaking) VM_PauseForBreak(true);
        const int32_t at = context->currentPosition;
        context->position = at + 4 + VM_InstructionOperandSize(saved);
        sp = g_VMSlotHandlers[VM_Slot(saved)](saved, sp, context->codeWords + at + 4, context);
        VM_ApplyBreakpointPatches();
        return sp;
    }
    case VMBREAK_CHKINDEX: {
        const int32_t index = VM_Load<int32_t>(sp);
        if (index < 0)
            VM_Error(context, "Array index must be positive");
        else if (index >= 32000)
            VM_Error(context, "Array index must be < %d", 32000);
        return sp;
    }
    case VMBREAK_PUSHAF: {
        const int32_t index = VM_Load<int32_t>(sp);
        RValue container = VM_LoadValue(sp + 4);
        g_ArrayIndexError.set = 0;
        // A reference is followed (it stays for the popaf that takes the other copy of it); any other
        // value, a pointer value among them, is read as it is.
        RValue* array = &container;
        if (RValue_GetKind(&container) == RVK_PTR) {
            RefDynamicArrayOfRValue* holding = nullptr;
            if (RValue* followed = VM_FollowReference(&container, &holding))
                array = followed;
            else if (g_ArrayIndexError.set != 0)
                array = nullptr; // its element is gone
        }
        RValue element = VM_Undefined();
        const bool read =
            array != nullptr && RValue_GetProperty(&element, array, context->self, index, false, false);
        if (RValue_NeedsRelease(container.kind)) RValue_Free(&container);
        if (!read && g_ArrayIndexError.set != 0) {
            g_ArrayIndexError.set = 0;
            Code_RaiseError("Variable Index [%d] out of range [%d]", g_ArrayIndexError.index,
                            g_ArrayIndexError.length);
        }
        VM_StoreValue(sp + 4, element);
        return sp + 4;
    }
    case VMBREAK_POPAF: {
        const int32_t index = VM_Load<int32_t>(sp);
        RValue reference = VM_LoadValue(sp + 4);
        RValue value = VM_LoadValue(sp + 4 + kValueSize);
        sp += 4 + 2 * kValueSize;
        g_ArrayIndexError.set = 0;
        RefDynamicArrayOfRValue* container = nullptr;
        const TakenReference taken(reference);
        RValue* target = VM_FollowReference(&reference, &container);
        g_pCurrentArrayContainer = nullptr;
        if (target == nullptr) {
            if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
            if (g_ArrayIndexError.set == 0) {
                VM_Error(context, "Array setup incorrect");
                return sp;
            }
        } else {
            bool stored;
            {
                GCOwnerScope owner(container);
                stored = RValue_ArraySetValue(target, &value, context->self, index);
            }
            if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
            if (stored) g_ArrayIndexError.set = 0;
        }
        if (g_ArrayIndexError.set != 0) {
            g_ArrayIndexError.set = 0;
            Code_RaiseError("Variable Index [%d] out of range [%d]", g_ArrayIndexError.index,
                            g_ArrayIndexError.length);
        }
        return sp;
    }
    case VMBREAK_PUSHAC: {
        const int32_t index = VM_Load<int32_t>(sp);
        RValue container = VM_LoadValue(sp + 4);
        RValue original = container; // as the stack holds it, before a copy on write
        g_ArrayIndexError.set = 0;
        RValue* holder = &container;
        // A reference is taken here: the element reference that replaces it is the next one.
        const TakenReference taken(container);
        if (RValue_GetKind(&container) == RVK_PTR) {
            RefDynamicArrayOfRValue* holding = nullptr;
            holder = VM_FollowReference(&container, &holding);
            if (holder == nullptr && g_ArrayIndexError.set != 0) {
                g_ArrayIndexError.set = 0;
                Code_RaiseError("Variable Index [%d] out of range [%d]", g_ArrayIndexError.index,
                                g_ArrayIndexError.length);
                return sp;
            }
        }
        if (holder == nullptr || RValue_GetKind(holder) != RVK_ARRAY) {
            VM_Error(context, "variable is not an array");
            return sp;
        }
        if (holder->arr == nullptr || index < 0) {
            Code_RaiseError("Variable Index [%d] out of range [%d]", index,
                            holder->arr != nullptr ? holder->arr->length : 0);
            return sp;
        }
        RefArray_SetOwnerIfNone(holder->arr);
        RValue reference = VM_Undefined();
        // hazards: no-script: the holder holds an array, whose element is found with no accessor.
        if (!RValue_GetProperty(&reference, holder, context->self, index, true, true)) {
            Code_RaiseError("Variable Index [%d] out of range [%d]", index, holder->arr->length);
            return sp;
        }
        // The writable array (a copy on write may have replaced the held one) and the index: the
        // element is found again when the reference is followed.
        RefDynamicArrayOfRValue* array = holder->arr;
        g_pCurrentArrayContainer = array;
        VM_MakeElementReference(&reference, array, index);
        // An array value (not a reference to a variable) is dropped for the element reference;
        // a copy on write already gave back the old array's count.
        if (holder == &container && container.arr == original.arr) RValue_Free(&original);
        VM_StoreValue(sp + 4, reference);
        return sp + 4;
    }
    case VMBREAK_SETOWNER:
        // The number, sign-extended, becomes the owner token; self stays a real object.
        g_ArrayOwnerToken = {reinterpret_cast<const void*>(static_cast<intptr_t>(VM_Load<int32_t>(sp))),
                             g_pCurrentSelf, true};
        return sp + 4;
    case VMBREAK_ISSTATICOK: {
        QXObjectBase* statics = VM_StaticsOf(context->code);
        const RValue* slot = statics != nullptr ? Variable_FindOwnSlot(statics, kStaticsReadySlot) : nullptr;
        return VM_Push(sp, int32_t{slot != nullptr && RValue_GetKind(slot) != RVK_UNSET ? 1 : 0});
    }
    case VMBREAK_SETSTATIC: {
        if (QXObjectBase* statics = VM_StaticsOf(context->code)) {
            RValue one = VM_Number(1);
            GCOwnerScope owner(statics);
            RValue_Copy(statics->GetOrCreateSlotById(kStaticsReadySlot), &one);
        }
        return sp;
    }
    case VMBREAK_SAVEAREF:
        g_savedArrayContainer = g_pCurrentArrayContainer;
        return sp;
    case VMBREAK_RESTOREAREF:
        g_pCurrentArrayContainer = g_savedArrayContainer;
        g_savedArrayContainer = nullptr;
        return sp;
    case VMBREAK_ISNULLISH: {
        const RValue value = VM_LoadValue(sp);
        const uint32_t kind = RValue_GetKind(&value);
        // Undefined and the null pointer; the null value (kind null) is not nullish here.
        const bool nullish = kind == RVK_UNDEFINED || (kind == RVK_PTR && value.ptr == nullptr);
        return VM_Push(sp, int32_t{nullish ? 1 : 0});
    }
    default:
        VM_Error(context, "Unhandled break instruction %08x", static_cast<uint32_t>(VM_Immediate(word)));
        return sp;
    }
}
