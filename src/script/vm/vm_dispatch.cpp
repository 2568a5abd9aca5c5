/*
 * Checks byte code before it first runs and turns it into an array of handlers, one per
 * instruction, which the run loop without a debugger indexes by instruction ordinal.
 * PrepareDispatch calls Prepare for a buffer that has no dispatch yet; Prepare either joins the
 * share registered for the code address or walks the code three times: to number instructions and
 * check names, to check jump targets, and to choose handlers. Shares count their users, and
 * Unregister frees one when its last buffer leaves.
 */
#include "script/vm/vm_buffer.h"

#include "base/containers/hash.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "script/code/byte_code.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_fused.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_hooks.h"
#include "script/vm/vm_stack.h"

#include <cstdio>
#include <memory>

// The dispatch of one code address, shared by every buffer over it.
struct VMDispatchShare {
    const uint8_t* code;
    int32_t size; // bytes of code checked
    // Indexed by ordinal; one null entry follows the last instruction.
    VMHandler* handlers;
    // Indexed by position / 4: the ordinal of the instruction that starts there, or -1 inside an
    // operand. The extra last entry, for the code's end, holds the instruction count.
    int32_t* positionMap;
    VMFusedOp* fused;
    int32_t users;
    bool registered; // the registry's entry for the code address
};

namespace {

using Registry = CHash<const void*, VMDispatchShare*, CHashAddressKey>;
Registry* g_registry = nullptr;
int32_t g_registryCount = 0;

Registry& TheRegistry() {
    if (g_registry == nullptr) {
        g_registry = new Registry();
        // A registry without its block refuses every entry: each buffer then prepares its own dispatch.
        (void)g_registry->Init(8);
    }
    return *g_registry;
}

uint32_t WordAt(const uint8_t* code, int32_t position) {
    return VM_Load<uint32_t>(code + position);
}

bool IsBranch(uint32_t word) {
    const uint8_t slot = VM_Slot(word);
    const uint8_t opcode = VM_Opcode(word);
    // The slot alone does not decide: the opcode must also have the branch form.
    if ((opcode & VMOP_BRANCH_FORM) == 0) return false;
    if (slot == (VMOP_POPENV & 0x1F)) return ((word >> 16) & 0xFF) != 0xF0; // early exit jumps nowhere
    return slot == (VMOP_B & 0x1F) || slot == (VMOP_BT & 0x1F) || slot == (VMOP_BF & 0x1F) ||
           slot == (VMOP_PUSHENV & 0x1F);
}

// Whether the word is a plain conv of an item of the type to a whole value (it has no operand).
bool IsConvToNumber(uint32_t word, uint8_t type) {
    return VM_Slot(word) == (VMOP_CONV & 0x1F) && VM_Type1(word) == type && VM_Type2(word) == VMT_VARIABLE &&
           ((word >> 8) & 0xF) == 0 && VM_InstructionOperandSize(word) == 0;
}

// The handler of one instruction, before fusion; next is the instruction word that follows (0 at the
// end).
VMHandler HandlerOf(uint32_t word, const uint8_t* operand, uint32_t next) {
    // The special forms are tried first and the slot's general handler is the fallback. The
    // debugging loop runs the slot handlers alone, so a special handler has to give the same
    // result as the general ones it stands in for.
    const uint8_t slot = VM_Slot(word);
    const uint8_t opcode = VM_Opcode(word);
    if (opcode == VMOP_POP && VM_Type1(word) == VMT_VARIABLE && VM_Type2(word) == VMT_VARIABLE) {
        // The operand is loaded only after the opcode and types match: an instruction without one
        // may be the last in the code, and the load would then read past its end.
        const VMVariableRef ref{VM_Load<uint32_t>(operand)};
        if (ref.ScopeFromImmediate() && VM_Immediate(word) == VMSCOPE_LOCAL) return DoLocalStore;
    }
    if (opcode == VMOP_PUSH && VM_Type1(word) == VMT_VARIABLE && VM_Immediate(word) == VMSCOPE_LOCAL) {
        const VMVariableRef ref{VM_Load<uint32_t>(operand)};
        if (ref.ScopeFromImmediate() && !ref.ScopeIsInstanceId() && !ref.ForWrite() && !ref.PushPopsIndex())
            return DoLocalPush;
    }
    // As for locals, but ids below kVariableIdBase are left to the general handler.
    if (opcode == VMOP_PUSH && VM_Type1(word) == VMT_VARIABLE && VM_Immediate(word) == VMSCOPE_SELF) {
        const VMVariableRef ref{VM_Load<uint32_t>(operand)};
        if (ref.ScopeFromImmediate() && !ref.ScopeIsInstanceId() && !ref.ForWrite() && !ref.PushPopsIndex() &&
            ref.Id() >= kVariableIdBase)
            return DoSelfPush;
    }
    if (IsConvToNumber(word, VMT_INT32)) return DoIntToNumber;
    if (IsConvToNumber(word, VMT_DOUBLE)) return DoDoubleToNumber;
    // A number pushed and at once converted to a whole value is taken as a pair, provided the conv
    // names the same type as the push.
    if (((opcode == VMOP_PUSHI && VM_Type1(word) == VMT_INT32) ||
         (opcode == VMOP_PUSH && (VM_Type1(word) == VMT_INT32 || VM_Type1(word) == VMT_DOUBLE))) &&
        IsConvToNumber(next, VM_Type1(word)))
        return DoPushNumber;
    // An int push followed by an operand-free operation on that int and a whole value is also
    // taken as a pair: a pushi before such an add gets DoPushIntOperation<VMOP_ADD>. Operations
    // outside the switch fall to the slot handler.
    if (opcode == VMOP_PUSHI && VM_Type1(word) == VMT_INT32 && VM_Type1(next) == VMT_INT32 &&
        VM_Type2(next) == VMT_VARIABLE && ((next >> 8) & 0xF) == 0 && VM_InstructionOperandSize(next) == 0) {
        switch (VM_Opcode(next)) {
        case VMOP_ADD:
            return DoPushIntOperation<VMOP_ADD>;
        case VMOP_SUB:
            return DoPushIntOperation<VMOP_SUB>;
        case VMOP_MUL:
            return DoPushIntOperation<VMOP_MUL>;
        case VMOP_MOD:
            return DoPushIntOperation<VMOP_MOD>;
        default:
            break;
        }
    }
    if (opcode == VMOP_CALL && VM_Type1(word) == VMT_INT32) {
        const int32_t id = VM_Load<int32_t>(operand);
        if (id >= FUNCTION_ID_SCRIPT_BASE && id <= FUNCTION_ID_EXTENSION_BASE &&
            id != VM_CALL_ID_FROM_ARGUMENT)
            return DoScriptCall;
        // CheckNames has already refused numbers past the builtin table. When a popz of a whole
        // value follows, the variant for a dropped result is chosen.
        if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE)
            return VM_Opcode(next) == VMOP_POPZ && VM_Type1(next) == VMT_VARIABLE ? DoBuiltinCallDropped
                                                                                  : DoBuiltinCall;
    }
    return g_VMSlotHandlers[slot];
}

// Checks what an instruction names against the tables it indexes; null when it is sound, else the
// fault's text.
const char* CheckNames(uint32_t word, const uint8_t* operand) {
    const uint8_t opcode = VM_Opcode(word);
    const uint8_t type1 = VM_Type1(word);
    if ((opcode & VMOP_HAS_OPERAND) == 0) return nullptr;
    if (opcode == VMOP_PUSH && type1 == VMT_STRING) {
        const char* text = nullptr;
        if (!VM_GameString(VM_Load<uint32_t>(operand), &text)) return "a string number past the string table";
        return nullptr;
    }
    if (opcode == VMOP_CALL && type1 == VMT_INT32) {
        const int32_t id = VM_Load<int32_t>(operand);
        // Only builtin numbers are held against a table here: with 2000 builtins, number 2000 is
        // refused, while one from FUNCTION_ID_SCRIPT_BASE up passes.
        if (id < 0 || (id < FUNCTION_ID_SCRIPT_BASE && id >= g_BuiltinFunctions.count))
            return "a call of a function number that names nothing";
        // The argument count is the immediate's low 16 bits read as unsigned, so it cannot come
        // out negative.
        const int32_t passed = static_cast<uint16_t>(VM_Immediate(word));
        if (id < FUNCTION_ID_SCRIPT_BASE && !Function_ArgumentsSuffice(id, passed)) {
            // Static because the text is returned by pointer. The next such fault overwrites it,
            // so the caller has to use it at once, as Prepare does.
            static char fault[160];
            std::snprintf(fault, sizeof fault, "a call of %s with %d arguments where it takes %d",
                          g_BuiltinFunctions.records[id].name, passed,
                          g_BuiltinFunctions.records[id].argumentCount);
            return fault;
        }
        return nullptr;
    }
    const bool referenceWord = (opcode == VMOP_PUSH && type1 == VMT_VARIABLE) || opcode == VMOP_PUSHL ||
                               opcode == VMOP_PUSHG || opcode == VMOP_PUSHB || opcode == VMOP_POP;
    if (!referenceWord) return nullptr;
    const VMVariableRef ref{VM_Load<uint32_t>(operand)};
    const int32_t scope = ref.ScopeFromImmediate() ? VM_Immediate(word) : 0;
    if (opcode == VMOP_PUSHL || (ref.ScopeFromImmediate() && scope == VMSCOPE_LOCAL)) {
        // Ids count from kVariableIdBase: with 10 names, the base plus 9 is the last one accepted.
        if (ref.Id() >= kVariableIdBase + g_VariableNames.count)
            return "a local number that names no variable";
    }
    return nullptr;
}

} // namespace

// May fill in the buffer's dispatch and maps, so a context that copied those pointers earlier must
// take them again through VM_UseBuffer, as Invocation::Run does.
bool VMBuffer::PrepareDispatch(VMExecContext* context, const char* name, int32_t entryPosition) {
    const char* shown = name != nullptr ? name : "<unknown>";
    if (dispatch == nullptr && !Prepare(context, shown)) return false;
    // Records over one code may enter it at different positions: each is checked.
    if (entryPosition >= 0 && entryPosition <= size && entryPosition % 4 == 0 &&
        positionMap[entryPosition / 4] >= 0)
        return true;
    VM_Error(context, "Byte code of %s refused: an entry position that starts no instruction at offset %d",
             shown, entryPosition);
    // Reached when errors are silent, since VM_Error then returns.
    return false;
}

bool VMBuffer::Prepare(VMExecContext* context, const char* shown) {
    Registry& registry = TheRegistry();
    Registry::Element* found = registry.Find(code);
    // The code was checked over the registered buffer's extent: a buffer of another size over the same
    // address prepares a dispatch of its own.
    if (found != nullptr && found->value->size == size) {
        // The same address and size were checked when the share was made, so the walks are skipped
        // and only the user count grows.
        m_share = found->value;
        ++m_share->users;
        dispatch = m_share->handlers;
        positionMap = m_share->positionMap;
        fused = m_share->fused;
        return true;
    }
    const int32_t words = size / 4;
    // Each block is owned here until the share takes it: a later request that raises frees them all.
    MemoryManagerPtr<int32_t> madeMap(static_cast<int32_t*>(
        MemoryManager_Alloc(sizeof(int32_t) * (static_cast<size_t>(words) + 1), __FILE__, __LINE__, false)));
    int32_t* map = madeMap.get();
    // A refusal answered null (its error muted) leaves the buffer unprepared, as a raised one does.
    if (map == nullptr) return false;
    for (int32_t i = 0; i <= words; ++i)
        map[i] = -1;
    const char* fault = nullptr;
    int32_t faultAt = 0;
    int32_t count = 0;
    for (int32_t position = 0; position < size && fault == nullptr;) {
        faultAt = position;
        // A buffer of 10 bytes with two one-word instructions leaves 2 bytes over and is refused
        // here.
        if (size - position < 4) {
            fault = "an instruction past the end";
            break;
        }
        const uint32_t word = WordAt(code, position);
        const int32_t operandSize = VM_InstructionOperandSize(word);
        // Has to come before CheckNames, which loads the operand.
        if (size - position - 4 < operandSize) {
            fault = "an operand past the end";
            break;
        }
        // An instruction at 0 with a 4-byte operand and another at 8 give the map 0, -1, 1.
        map[position / 4] = count++;
        fault = CheckNames(word, code + position + 4);
        position += 4 + operandSize;
    }
    // Makes the code's end a valid jump target and entry position; the run loop stops there before
    // it fetches a handler.
    map[words] = count;
    // A second walk, because a forward jump can be judged only once the whole map is filled.
    for (int32_t position = 0; position < size && fault == nullptr;) {
        faultAt = position;
        const uint32_t word = WordAt(code, position);
        if (IsBranch(word)) {
            // Offsets count words from the branch itself: at position 20 an offset of -3 gives 20
            // - 12 = 8, so map[2] must hold an ordinal. The 64-bit sum keeps a large offset from
            // wrapping.
            const int64_t target = position + int64_t{VM_BranchOffset(word)} * 4;
            if (target < 0 || target > size || map[target / 4] < 0) fault = "a jump target outside the code";
        }
        position += 4 + VM_InstructionOperandSize(word);
    }
    if (fault != nullptr) {
        // Freed before the report, because VM_Error may end in std::exit, which runs no
        // destructors of locals.
        madeMap.reset();
        VM_Error(context, "Byte code of %s refused: %s at offset %d", shown, fault, faultAt);
        return false;
    }
    MemoryManagerPtr<VMHandler> madeHandlers(static_cast<VMHandler*>(MemoryManager_Alloc(
        sizeof(VMHandler) * (static_cast<size_t>(count) + 1), __FILE__, __LINE__, false)));
    VMHandler* handlers = madeHandlers.get();
    if (handlers == nullptr) return false;
    // Without the fused runs' block the code runs instruction by instruction.
    MemoryManagerPtr<VMFusedOp> madeRuns(VM_PrepareFused(code, size, map, count));
    VMFusedOp* runs = madeRuns.get();
    // The second instruction of a pair still gets its own handler, so ordinals stay in step with
    // the map and a jump straight to it works.
    for (int32_t position = 0, n = 0; position < size; ++n) {
        const uint32_t word = WordAt(code, position);
        const int32_t following = position + 4 + VM_InstructionOperandSize(word);
        const uint32_t next = following + 4 <= size ? WordAt(code, following) : 0;
        handlers[n] = runs != nullptr && VM_StartsFusedRun(runs[n])
                          ? DoFusedRun
                          : HandlerOf(word, code + position + 4, next);
        position = following;
    }
    handlers[count] = nullptr;
    // A share the registry refuses is this buffer's own: it is not listed, and no other one's entry
    // is taken out when it goes.
    auto share =
        std::make_unique<VMDispatchShare>(VMDispatchShare{code, size, handlers, map, runs, 1, false});
    // When another size already holds this address, nothing is inserted and the existing entry
    // stays.
    share->registered = found == nullptr && registry.Insert(code, share.get());
    if (share->registered) ++g_registryCount;
    // Ownership passes only after the insertion, so an exception up to that point still frees the
    // share and its blocks.
    m_share = share.release();
    dispatch = madeHandlers.release();
    positionMap = madeMap.release();
    fused = madeRuns.release();
    return true;
}

// The buffer's pointers are cleared first: a second call does nothing, and a later PrepareDispatch
// prepares afresh.
void VMBuffer::Unregister() {
    VMDispatchShare* share = m_share;
    m_share = nullptr;
    dispatch = nullptr;
    positionMap = nullptr;
    fused = nullptr;
    if (share == nullptr || --share->users > 0) return;
    // The entry goes before the share is deleted, or a later Find could return a dangling pointer.
    if (share->registered) {
        TheRegistry().Remove(share->code);
        --g_registryCount;
    }
    MemoryManager_Free(share->handlers);
    MemoryManager_Free(share->positionMap);
    MemoryManager_Free(share->fused);
    delete share;
}

int32_t VMBuffer_RegistryCount() {
    return g_registryCount;
}

void VMBuffer_FreeRegistry() {
    // Does nothing while shares are still listed, as their removal needs the registry. After a
    // deletion the next use builds a new one.
    if (g_registryCount != 0) return;
    delete g_registry;
    g_registry = nullptr;
}
