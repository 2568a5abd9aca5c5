// The byte-code interpreter: invocations of code records, the two run loops, the stack and its
// growth, script exceptions inside byte code, and the fatal interpreter error.
//
// An invocation takes a 32 KB stack block from the pool (vm_stack_pool.h) and places, from its top end
// down, 16 spare bytes, the argument values and the outermost frame record; the stack grows downward
// from there. Calls from byte code push their arguments and a frame record below them (vm_frame.h).
// The instruction effects are the handlers of vm_handlers.h. Main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "script/vm/vm_frame.h"

class CCode;
class QXObjectBase;
class VMBuffer;
struct RValue;
struct VMExecContext;

// The current argument values and their count: those of the running byte-code function, or what
// Script_Perform hands to the code it runs. The values are read and written by copy (they may lie
// unaligned on an interpreter stack).
extern uint8_t* g_VMArguments;
extern int32_t g_VMArgumentCount;

// Switches: the listing of each code record before it runs (to the debug console); the lenient
// reference switch (reads through undefined targets give undefined, stores through them are
// skipped); the silent-error flag (set while the debugger evaluates an expression: a fatal error
// only stops the invocation).
extern bool g_VMListing;
extern bool g_VMLenient;
extern bool g_VMSilentErrors;

// The game's largest locals count (the variable chunk's header): the size of the locals object an
// invocation makes when none is given.
extern int32_t g_VMMaxLocals;

// Bytes kept free below the stack pointer before each instruction.
constexpr int32_t VM_STACK_RESERVE = 1024;
// The step by which a stack grows.
constexpr int32_t VM_STACK_GROWTH = 16384;

// Runs the code record's byte code with self and other until its outermost function returns. The
// result, when given, receives the value that the outermost `ret` returns (its old contents
// released); other endings leave it as it was. locals, when given, is used as the locals object and
// stays the caller's; else a new one is made and disposed at the end. The argc argument values at
// args are handed over uncounted and handed back the same way, changed where the code changed them:
// also when a script exception leaves the invocation. Without byte code nothing runs. When `-trace`
// is on, "script = %s\n" goes to the debug console.
void VM_ExecCode(CCode* code, QXObjectBase* self, QXObjectBase* other, RValue* result, QXObjectBase* locals,
                 int32_t argc, void* args);

// Runs a debugger expression (byte code over size bytes, unowned) with self and other, silently: a
// fatal error stops it and sets the error-seen flag, which the caller tests and clears. result
// receives what the expression returns. locals, when given, is the expression's locals object and stays
// the caller's; else a new one is made and disposed at the end.
void VM_EvaluateExpression(const uint8_t* code, int32_t size, QXObjectBase* self, QXObjectBase* other,
                           RValue* result, QXObjectBase* locals = nullptr);

// A new struct of class "Locals" with slots dense slots, all unset, and no prototype.
QXObjectBase* VM_CreateLocalsObject(int32_t slots);
// Ends a locals object (Dispose without a dispose method: its prototype is the scope around the call,
// such as the struct a method is bound to, whose dispose method is not the locals' own).
void VM_DisposeLocals(QXObjectBase* locals);

// Whether any frame of any context in the chain has a try record with a catch or a finally.
bool VM_HasTryHandler();

// Makes room for bytes more below sp, keeping the reserve free: the stack grows in 16 KB steps (the
// old contents move to the new block's top end). Answers the moved stack pointer, or null when the
// stack cannot grow (a block past 2 GB is refused with "Interpreter stack overflow"); the invocation has
// then been stopped and the caller returns sp unchanged.
[[nodiscard]] uint8_t* VM_EnsureStack(VMExecContext* context, uint8_t* sp, int64_t bytes);

// Whether bytes of items lie between sp and the top end of the stack block. Byte code is file input:
// an instruction that takes more items than the block holds (dup, a call's arguments, the swap form
// of pop) is refused with the fatal error "Interpreter stack underflow" (false) before it reads them.
bool VM_StackUnderflow(VMExecContext* context);
inline bool VM_StackHolds(VMExecContext* context, const uint8_t* sp, int64_t bytes) {
    if (bytes <= context->stackBlock + context->stackSize - sp) [[likely]]
        return true;
    return VM_StackUnderflow(context);
}

// The fatal interpreter error: sets the error-seen flag; while errors are silent it stops the
// invocation (its calls are left, the position set to the code's end) and returns; otherwise the
// message (at most 1,024 bytes) goes to the run-time error report, which throws QXKVLException.
void VM_Error(VMExecContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
