/*
 * Finds, checks and unwinds the call records on the interpreter stack. A return has two halves:
 * what the callee held is let go while the context still describes the callee, then the context is
 * overwritten from the frame record. Places on the stack are turned from distances into addresses
 * against the present block, so a return still works after the stack has moved.
 */
#include "script/vm/vm_frame.h"

#include <cstdlib>

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/state/profiler_section.h"
#include "runtime/values/compiled_code.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "script/code/code.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_stack.h"

VMExecContext* g_pCurrentExecContext = nullptr;

VMFrame* VM_FrameAt(const VMExecContext* context, int32_t distance) {
    if (distance < 0) return nullptr;
    return reinterpret_cast<VMFrame*>(context->stackBlock + context->stackSize - distance);
}

void VM_CheckFrame(const VMFrame* frame) {
    if (frame != nullptr && frame->marker == VM_FRAME_MARKER) return;
    ReleaseConsole().Output("Interpreter frame record corrupted (%p)\n", static_cast<const void*>(frame));
    std::abort();
}

uint8_t* VM_PopFrame(VMExecContext* context) {
    VMFrame* frame = context->frame;
    VM_CheckFrame(frame);
    --context->depth;
    if (frame->profiled) Profiler_EndSection();
    // Taken before the caller's arguments replace the callee's: with 3 arguments the result lies
    // 48 bytes above their start.
    uint8_t* above = context->arguments + int64_t{context->argumentCount} * 16;
    // Flags and self are still the callee's here; after the restore below they would be the
    // caller's.
    if (context->code != nullptr && (context->code->flags & CCode::FLAG_CONSTRUCTOR) != 0 &&
        context->self != nullptr)
        context->self->prototype = frame->savedPrototype;
    if (!context->localsBorrowed && context->locals != nullptr) {
        GC_RemoveFromGenerations(context->locals);
        VM_DisposeLocals(context->locals);
    }
    // The records are separate heap blocks, so moving the stack pointer does not free them.
    for (VMTryRecord* record = frame->tryRecords; record != nullptr;) {
        VMTryRecord* next = record->next;
        MemoryManager_Free(record);
        record = next;
    }
    frame->tryRecords = nullptr;
    for (int32_t i = 0; i < context->argumentCount; ++i)
        VM_ReleaseAt(context->arguments + int64_t{i} * 16);

    context->self = frame->savedSelf;
    context->other = frame->savedOther;
    context->code = frame->savedCode;
    context->position = frame->savedPosition;
    context->lineTable = frame->savedLineTable;
    context->sourceText = frame->savedSourceText;
    context->name = frame->savedName;
    context->localsBorrowed = frame->savedLocalsBorrowed;
    context->locals = frame->savedLocals;
    context->arguments = VM_AddressAt(context, frame->callerArguments);
    context->argumentCount = frame->savedArgumentCount;
    context->frame = VM_FrameAt(context, frame->previousFrame);
    VM_UseBuffer(context, frame->savedBuffer);
    // The map must be the caller's, hence after VM_UseBuffer. It has one entry per 4 bytes of
    // code: position 24 reads entry 6, and the code's end counts as a position too.
    if (context->positionMap != nullptr && context->position >= 0 && context->position <= context->codeSize)
        context->ordinal = context->positionMap[context->position / 4];
    g_VMArguments = context->arguments;
    g_VMArgumentCount = context->argumentCount;
    VM_SetCurrentSelf(context->self);
    return above;
}
