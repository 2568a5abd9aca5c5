// The records the byte-code interpreter keeps while it runs: one execution context per invocation
// and one frame record per call on its stack. The error report, the try search and the debugger read
// them; only the interpreter changes them.
//
// Frames, argument areas and try positions are kept as distances from the top end of the stack
// block, so the stack may move when it grows. Stack items carry no alignment: argument areas may lie
// on 4-byte boundaries and are read and written by copy (vm_stack.h). Frame records are always placed
// on 8-byte boundaries.
#pragma once

#include <cstdint>

class CCode;
class QXObjectBase;
class VMBuffer;
struct RValue;
struct VMExecContext;
struct VMFusedOp;

// Every frame record starts with this marker; a reader that finds another value has met a fatal
// internal fault.
constexpr uint32_t VM_FRAME_MARKER = 0xAABBCCDD;
// Bytes of a new invocation's stack block.
constexpr int32_t VM_STACK_INITIAL_SIZE = 32768;

// A prepared instruction handler: (instruction word, stack pointer, address of the operand, context)
// returns the new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);

// A try block of a frame, pushed by the try hook: where its catch and finally start (-1 when
// absent), and the state that a handler resumes with.
struct VMTryRecord {
    VMTryRecord* next;
    QXObjectBase* self; // self and other when the hook ran
    QXObjectBase* other;
    int32_t stackPosition; // distance from the stack block's top end of the stack after the hook
    int32_t catchPosition;
    int32_t finallyPosition;
    int32_t savedDepth;        // the context's depth when the hook ran
    QXObjectBase* savedLocals; // the context's locals object when the hook ran
};

// Lies on the interpreter stack below the callee's arguments.
struct VMFrame {
    uint32_t marker; // VM_FRAME_MARKER
    int32_t savedPosition;
    int32_t savedArgumentCount;
    int32_t previousFrame; // distance from the stack top end to the caller's frame, -1 when none
    bool savedLocalsBorrowed;
    int32_t callerArguments; // distance from the stack top end to the caller's arguments
    QXObjectBase* savedSelf;
    QXObjectBase* savedOther;
    CCode* savedCode;
    VMBuffer* savedBuffer; // null marks the outermost record
    const uint32_t* savedLineTable;
    const char* savedSourceText;
    const char* savedName;
    VMTryRecord* tryRecords;
    QXObjectBase* savedLocals;
    QXObjectBase* savedPrototype; // self's prototype before a constructor call
    bool profiled;                // the call opened a profiler section of the callee's code
};

struct VMExecContext {
    VMExecContext* next;     // a nested invocation started from here
    VMExecContext* previous; // the context current when this one began
    uint8_t* stackBlock;
    bool localsBorrowed; // the locals object is not freed at return
    QXObjectBase* locals;
    QXObjectBase* self;
    QXObjectBase* other;
    CCode* code;
    uint8_t* arguments; // argumentCount values, read and written by copy
    int32_t argumentCount;
    const uint8_t* codeWords;
    VMFrame* frame;
    VMBuffer* buffer;
    const char* name;
    const uint32_t* lineTable;
    const char* sourceText;
    int32_t stackSize;
    int32_t position; // offset of the next instruction
    int32_t ordinal;  // index of the next instruction in the dispatch array
    int32_t depth;    // frames pushed by calls inside this invocation
    int32_t codeSize;
    int32_t currentPosition; // offset of the instruction being run
    VMHandler* dispatch;
    int32_t* positionMap;
    const VMFusedOp* fused; // the buffer's fused runs by ordinal (vm_fused.h), or null
    // While a built-in runs from byte code: the distance from the top end of the stack just above
    // its arguments (where the stack stands once the call is over); -1 otherwise.
    int32_t callTop;
    // After a native exception left a handler: the distance from the top end of the stack pointer
    // that the handler started with (vm_unwind.h); 0 otherwise.
    int32_t faultTop;
    // Set by a `ret` of the outermost function: its value lies at the stack pointer.
    bool returned;
};

// The newest context; through previous the contexts form the chain that the error report walks.
extern VMExecContext* g_pCurrentExecContext;

// The frame record at a distance from the top end of the context's stack block (-1: none).
VMFrame* VM_FrameAt(const VMExecContext* context, int32_t distance);
// The distance of a stack address from the top end of the context's stack block.
inline int32_t VM_DistanceFromTop(const VMExecContext* context, const void* address) {
    return static_cast<int32_t>(context->stackBlock + context->stackSize -
                                static_cast<const uint8_t*>(address));
}
// The stack address at a distance from the top end of the context's stack block.
inline uint8_t* VM_AddressAt(const VMExecContext* context, int32_t distance) {
    return context->stackBlock + context->stackSize - distance;
}
// Stops the process when the frame's marker is not VM_FRAME_MARKER.
void VM_CheckFrame(const VMFrame* frame);

// Returns from the innermost call of the context (depth > 0): the callee's arguments are released
// and set undefined, its own locals object is disposed, its try records are freed, its profiler
// section is closed, a constructor's self gets its prototype back, and the caller's state comes
// back from the frame record (its dispatch prepared, the ordinal set from the position). Answers
// the stack pointer just above the callee's arguments.
uint8_t* VM_PopFrame(VMExecContext* context);
