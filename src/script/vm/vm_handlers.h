// The interpreter's instruction handlers, one per operation slot (the slot table that the debugging
// loop dispatches through), and the special handlers that prepared dispatch chooses for common
// instructions. Each takes (instruction word, stack pointer, address of the operand, context) and
// returns the new stack pointer; handlers that jump set the context's position and ordinal.
#pragma once

#include <cstdint>

#include "base/time/timing.h"
#include "runtime/values/compiled_code.h"
#include "script/vm/vm_frame.h"

class CCode;
class CScript;
class QXObjectBase;

#define VM_HANDLER(name)                                                                                     \
    uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context)

// Slot 0: push (constants, variables by reference word) and pushv.
VM_HANDLER(DoPush);
VM_HANDLER(DoPushLocal);   // slot 1
VM_HANDLER(DoPushGlobal);  // slot 2
VM_HANDLER(DoPushBuiltin); // slot 3
VM_HANDLER(DoPushI);       // slot 4
VM_HANDLER(DoPop);         // slot 5: pop and popv
VM_HANDLER(DoDup);         // slot 6
VM_HANDLER(DoConv);        // slot 7
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);
VM_HANDLER(DoSet);     // slot 21
VM_HANDLER(DoB);       // slot 22
VM_HANDLER(DoBt);      // slot 23
VM_HANDLER(DoBf);      // slot 24
VM_HANDLER(DoCall);    // slot 25: call by id and call of a value
VM_HANDLER(DoPushEnv); // slot 26
VM_HANDLER(DoPopEnv);  // slot 27
VM_HANDLER(DoRet);     // slot 28
VM_HANDLER(DoExit);    // slot 29
VM_HANDLER(DoPopz);    // slot 30, and slot 31 for opcode bytes other than 0xFF
VM_HANDLER(DoBreak);   // slot 31: the special operations of opcode 0xFF

// Prepared handlers: pop.v.v into a local named by a reference word; push.v of a local named by one,
// and of one of self's own variables (ids of 100000 and up), without an index; conv.i.v and conv.d.v;
// push.i and push.d with the conv.i.v or conv.d.v that follows them, and push.i with the add, sub, mul or
// mod .i.v that follows it (kOperation its opcode); call by id of a script; call by id of a built-in, and
// one whose result the popz.v that follows drops.
VM_HANDLER(DoLocalStore);
VM_HANDLER(DoLocalPush);
VM_HANDLER(DoSelfPush);
VM_HANDLER(DoIntToNumber);
VM_HANDLER(DoDoubleToNumber);
VM_HANDLER(DoPushNumber);
template <uint8_t kOperation> VM_HANDLER(DoPushIntOperation);
VM_HANDLER(DoScriptCall);
VM_HANDLER(DoBuiltinCall);
VM_HANDLER(DoBuiltinCallDropped);

// Makes self the current self and drops the owner token of `setowner`, which applies only until the
// interpreter changes self.
inline void VM_SetCurrentSelf(QXObjectBase* self) {
    g_pCurrentSelf = self;
    g_ArrayOwnerToken.set = false;
}

// The slot table: the handler of each operation slot.
extern const VMHandler g_VMSlotHandlers[32];

// Moves past the operand-less instruction that follows the running one, whose effect its handler has
// done. The two fields are read and written one by one: the run loop has just stored them apart, and
// the single wide load over both that the vectoriser makes of the pair waits for those stores.
inline void VM_SkipNext(VMExecContext* context) {
    int32_t position = context->position;
    asm("" : "+r"(position));
    context->position = position + 4;
    ++context->ordinal;
}

// Sets the position and the ordinal of the instruction at the target offset.
inline void VM_JumpTo(VMExecContext* context, int32_t target) {
    context->position = target;
    context->ordinal = context->positionMap[target / 4];
}

// The next instance of the `with` statement whose visiting state lies at *sp: makes it self, moves
// *sp past what it used and answers true; answers false, changing nothing, when none is left.
bool VM_NextWithVisit(VMExecContext* context, uint8_t** sp);

// Counts a branch; every 4,096 branches the window messages are pumped.
extern uint32_t g_VMBranchCounter;
inline void VM_CountBranch() {
    if ((g_VMBranchCounter++ & 0xFFF) == 0xFFF) Timing_PumpMessages();
}

// Enters script's byte code with argc arguments whose lowest lies at args: pads missing arguments
// with undefined, pushes a frame record and switches the context to the callee. locals, when given,
// is the callee's locals object (owned by the frame unless borrowed). While the profiler is active
// the call is a section of the callee's code record until it returns. Answers the new stack pointer
// (the frame record). A null script is the fatal error "call to non-existent script\n".
uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* args, VMExecContext* context,
                       QXObjectBase* locals, bool localsBorrowed);

// The statics object of the context's code record, made on first use (class "[[Method]]", rooted).
QXObjectBase* VM_StaticsOf(CCode* code);

// The line table of a code record (vm_source_lines.h): its count word, then the pairs; null without
// debug information.
const uint32_t* VM_LineTableOf(const CCode* code);

// Points the context at a buffer's code and prepared dispatch.
void VM_UseBuffer(VMExecContext* context, VMBuffer* buffer);
