// Duplicating and swapping stack items (dup), and the slot table of the interpreter.
#include <cstring>

#include "runtime/values/ref_string.h"
#include "runtime/values/rvalue.h"
#include "script/code/byte_code.h"
#include "script/vm/compiled_calls.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_stack.h"

// Bit 15 of the immediate picks the form: clear duplicates the top items, set exchanges two
// neighbouring blocks of items.
VM_HANDLER(DoDup) {
    (void)operand;
    const uint8_t type = VM_Type1(word);
    const uint32_t immediate = word & 0xFFFF;
    if ((immediate & 0x8000) == 0) {
        if (((word >> 16) & 0xFF) >= 7) return sp;
        // The field holds one less than the count, so 0 duplicates one item and 1 duplicates two.
        const int32_t count = static_cast<int32_t>(immediate & 0x7FFF) + 1;
        const int32_t itemSize = VM_StackItemSize(type);
        const int32_t size = count * itemSize;
        if (size == 0 || !VM_StackHolds(context, sp, size)) return sp;
        uint8_t* const room = VM_EnsureStack(context, sp, size);
        if (room == nullptr) return sp;
        // The copy works from the pointer that VM_EnsureStack returned, not from the one passed
        // in.
        sp = room;
        std::memcpy(sp - size, sp, static_cast<size_t>(size));
        sp -= size;
        // The bytes copied above include pointers that now appear twice. Each copy gets a
        // reference or a string record of its own here, or both items would release the same one.
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* at = sp + int64_t{i} * itemSize;
            if (type == VMT_VARIABLE) {
                RValue value = VM_LoadValue(at);
                if (RValue_NeedsRelease(value.kind)) RValue_CopyRefPayloadVM(&value, &value);
                VM_StoreValue(at, value);
            } else if (type == VMT_STRING) {
                const RefCountedString* record = VM_Load<RefCountedString*>(at);
                RefCountedString* copy = nullptr;
                // A null string stays null, with no record made for it.
                if (record != nullptr) {
                    RValue made = VM_Undefined();
                    copy = VM_CreateString(&made, record->text);
                }
                VM_Store(at, copy);
            }
        }
        return sp;
    }
    // The low 11 bits count the items on top and the next 4 bits those beneath. 0x8801 gives one
    // and one, which swaps the two top items.
    const int32_t upper = static_cast<int32_t>(immediate & 0x7FF);
    const int32_t lower = static_cast<int32_t>((immediate >> 11) & 0xF);
    int32_t unit = 0;
    if (type == VMT_INT32)
        unit = 4;
    else if (type == VMT_VARIABLE)
        unit = 16;
    if (unit == 0) {
        VM_Error(context, "Argument type %d currently unhandled by DoDup swap mode", type);
        return sp;
    }
    const size_t upperBytes = static_cast<size_t>(upper) * unit;
    const size_t lowerBytes = static_cast<size_t>(lower) * unit;
    if (!VM_StackHolds(context, sp, static_cast<int64_t>(upperBytes + lowerBytes))) return sp;
    // The extra byte keeps the size above zero when upper is 0. With 2047 values of 16 bytes, the
    // block is at most 32753 bytes.
    uint8_t* saved = static_cast<uint8_t*>(__builtin_alloca(upperBytes + 1));
    std::memcpy(saved, sp, upperBytes);
    // The blocks can overlap when the lower one is larger, hence memmove. With upper 2 and lower
    // 1, A B C from the top becomes C A B. Items only move, so no reference count changes.
    std::memmove(sp, sp + upperBytes, lowerBytes);
    std::memcpy(sp + lowerBytes, saved, upperBytes);
    return sp;
}

// The position in the table is the slot number, from DoPush at 0 to DoBreak at 31, so reordering
// entries changes which handler a slot runs.
const VMHandler g_VMSlotHandlers[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, DoPop,  DoDup,  DoConv,
    DoMul,  DoDiv,       DoRem,        DoMod,         DoAdd,   DoSub,  DoAnd,  DoOr,
    DoXor,  DoNeg,       DoNot,        DoShl,         DoShr,   DoSet,  DoB,    DoBt,
    DoBf,   DoCall,      DoPushEnv,    DoPopEnv,      DoRet,   DoExit, DoPopz, DoBreak,
};
