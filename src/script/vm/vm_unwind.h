// Releasing the stack items that a script error abandons.
//
// When an error leaves calls of byte code (for a script `try`, or out of the invocation), the items
// that the functions left had pushed go with their stack. Those holding counted references (string
// items, and whole values holding strings, arrays, structs or methods) are released here, each once,
// as are the instance arrays of `with` states. The layout of each function's stack at the
// instruction it was running (vm_stack_layout.h) says which bytes are which; it must fill exactly the
// stack between the frame's end and its frame record, else that frame's items are left as they are. The
// unwinding never raises: where the memory of its lists is refused, the items stay as they are too.
//
// A frame's end is known for the innermost frame of a context while a built-in runs from it (the
// stack just above the built-in's arguments, which the call releases itself) or after a native
// exception left one of its handlers (the stack at that instruction's start, noted by the run loop;
// the instruction's own operands are its handler's), and for every caller (the stack above its
// callee's arguments). While the lenient reference switch is on nothing is released.
#pragma once

#include <cstdint>

struct VMExecContext;

// Notes where the stack stood when the handler now being left by a native exception started (sp,
// the stack pointer the run loop handed it). Called from the run loops' exception path only.
void VM_NoteFault(VMExecContext* context, const uint8_t* sp);

// Leaves pops calls of the context (VM_PopFrame), releasing the abandoned items of each, then
// releases the abandoned items of the frame it stops in that lie below keep (all of them when keep
// is null).
void VM_UnwindFrames(VMExecContext* context, int32_t pops, const uint8_t* keep);
