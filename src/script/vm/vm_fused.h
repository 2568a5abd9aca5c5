// Fused runs for the fast loop: common runs of instructions on plain numbers held in locals or in
// self's variables, decoded once when the dispatch is prepared and then run back to back without
// going through the run loop:
//   push.v A; push.v B | push.i k | push.i32 k | push.d k; add|sub|mul.x.v; pop.v.v C
//   push.v A; push.v B | ...;                               set.x.v (kinds 1-6); bt | bf
//   b (followed only when a run leads to it; a store run that a `b` follows jumps at once)
//   popenv back to the body (followed only when a run leads to it and another instance is left)
// A, B and C are locals or self's variables (ids of 100000 and up), without an index. Operands that
// are not plain numbers in own slots, or a C that holds a value needing release, leave the chain:
// the first instruction of that run then runs by its own handler. Jumps into the middle of a run
// meet the instructions' own handlers. The debugging loop does not use them.
#pragma once

#include <cstdint>

#include "script/vm/vm_handlers.h"

enum class VMFusedKind : uint8_t { None, Store, Branch, Jump, NextVisit };

// How the fast loop runs an entry: the shapes over locals of the dense array (a constant or a local
// on the right), self.x = self.x op constant and the next visit of a `with` by code of their own,
// every other run by the general step.
enum class VMFusedShape : uint8_t {
    Other,
    Jump,
    AddLocals,
    SubLocals,
    MulLocals,
    LtLocals,
    LeLocals,
    EqLocals,
    NeLocals,
    GeLocals,
    GtLocals,
    AddSelf,
    SubSelf,
    MulSelf,
    NextVisit,
};

// Where an operand of a run lives.
enum class VMFusedPlace : uint8_t { Constant, Local, Self };

// One decoded run, at the ordinal of its first instruction.
struct VMFusedOp {
    VMFusedKind kind = VMFusedKind::None;
    VMFusedShape shape = VMFusedShape::Other;
    uint8_t operation = 0; // Store: the operator's opcode; Branch: the comparison kind
    VMFusedPlace leftPlace = VMFusedPlace::Local;
    VMFusedPlace rightPlace = VMFusedPlace::Constant;
    VMFusedPlace targetPlace = VMFusedPlace::Local;
    bool branchWhen = false; // Branch: the comparison result that takes the branch
    bool jumpsAfter = false; // Store: a `b` follows, which next already leads past
    int32_t left = 0;        // variable ids
    int32_t right = 0;
    int32_t target = 0;        // Store: the variable written
    uint32_t localsNeeded = 0; // the dense array's length that holds every local the code's dense shapes name
    double constant = 0;
    int32_t position = 0; // of the run's first instruction (set on every entry)
    int32_t next = 0;     // the ordinal after the run
    int32_t jump = 0;     // Branch, Jump and NextVisit: the ordinal of the target
    // The entries of next and jump, set once the array is complete.
    const VMFusedOp* nextOp = nullptr;
    const VMFusedOp* jumpOp = nullptr;
};

// Decodes the runs of checked code (size bytes, count instructions, positionMap from code words to
// ordinals): count + 1 entries, or null when the code has no Store or Branch run or its block is
// refused. The caller frees the array with MemoryManager_Free.
VMFusedOp* VM_PrepareFused(const uint8_t* code, int32_t size, const int32_t* positionMap, int32_t count);

// Whether the entry starts a run that the prepared dispatch hands to DoFusedRun.
inline bool VM_StartsFusedRun(const VMFusedOp& op) {
    return op.kind == VMFusedKind::Store || op.kind == VMFusedKind::Branch;
}

// The handler of an instruction that starts a run: runs it and every run that follows it directly,
// then leaves the context at the first instruction that no run covers.
VM_HANDLER(DoFusedRun);
