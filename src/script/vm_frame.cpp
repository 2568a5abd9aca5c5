/*
 * Finds the interpreter's frame records by their distance from the high end of the stack block,
 * and undoes a byte-code call. A pop checks the record's marker, releases what the callee held
 * while the context still describes it, then reloads the caller's state from the record. What
 * depends on the byte code is taken again from the caller's buffer, and the global current self is
 * set last.
 */
#include "script/vm_frame.h"

#include <cstdlib>

#include "base/console.h"
#include "base/memory_manager.h"
#include "runtime/compiled_code.h"
#include "runtime/gc.h"
#include "runtime/qx_object.h"
#include "runtime/rvalue.h"
#include "script/code.h"
#include "script/vm_buffer.h"

VMExecContext* g_pCurrentExecContext = nullptr;

// In a block of 32,768 bytes, distance 96 is stackBlock + 32,672. A negative distance stands for
// no frame.
VMFrame* VM_FrameAt(const VMExecContext* context, int32_t distance) {
    if (distance < 0) return nullptr;
    return reinterpret_cast<VMFrame*>(context->stackBlock + context->stackSize - distance);
}

int32_t VM_DistanceFromTop(const VMExecContext* context, const void* address) {
    return static_cast<int32_t>(context->stackBlock + context->stackSize -
                                static_cast<const uint8_t*>(address));
}

void VM_CheckFrame(const VMFrame* frame) {
    if (frame != nullptr && frame->marker == VM_FRAME_MARKER) return;
    ReleaseConsole().Output("Interpreter frame record corrupted (%p)\n", static_cast<const void*>(frame));
    std::abort();
}

void VM_PopFrame(VMExecContext* context) {
    VMFrame* frame = context->frame;
    --context->depth;
    VM_CheckFrame(frame);
    // Has to come before self and code are reloaded below, since both still belong to the callee
    // here.
    if (context->code != nullptr && (context->code->flags & CCode::FLAG_CONSTRUCTOR) != 0 &&
        context->self != nullptr)
        context->self->prototype = frame->savedPrototype;
    if (!context->localsBorrowed && context->locals != nullptr) {
        GC_RemoveFromGenerations(context->locals);
        context->locals->Dispose(false);
    }
    for (int32_t i = 0; i < context->argumentCount; ++i) {
        RValue* argument = &context->arguments[i];
        if (RValue_NeedsRelease(argument->kind)) RValue_Free(argument);
        argument->ptr = nullptr;
        argument->flags = 0;
        argument->kind = RVK_UNDEFINED;
    }
    for (VMTryRecord* record = frame->tryRecords; record != nullptr;) {
        // The link is read before the record that holds it is freed.
        VMTryRecord* next = record->next;
        MemoryManager_Free(record);
        record = next;
    }
    frame->tryRecords = nullptr;

    context->self = frame->savedSelf;
    context->other = frame->savedOther;
    context->code = frame->savedCode;
    context->position = frame->savedPosition;
    context->buffer = frame->savedBuffer;
    context->lineTable = frame->savedLineTable;
    context->sourceText = frame->savedSourceText;
    context->name = frame->savedName;
    context->localsBorrowed = frame->savedLocalsBorrowed;
    context->locals = frame->savedLocals;
    // Saved as a distance, so it is resolved against the block the context has now.
    context->arguments =
        reinterpret_cast<RValue*>(context->stackBlock + context->stackSize - frame->callerArguments);
    context->argumentCount = frame->savedArgumentCount;
    context->frame = VM_FrameAt(context, frame->previousFrame);
    VMBuffer* buffer = context->buffer;
    context->codeWords = buffer != nullptr ? buffer->code : nullptr;
    context->codeSize = buffer != nullptr ? buffer->size : 0;
    context->dispatch = buffer != nullptr ? buffer->dispatch : nullptr;
    context->positionMap = buffer != nullptr ? buffer->positionMap : nullptr;
    // The map has one spare entry, so a position just past the code is still valid: with 40 bytes
    // of code, position 40 reads entry 10, the last. Outside the range the ordinal keeps its
    // value.
    if (context->positionMap != nullptr && context->position >= 0 &&
        context->position / 4 <= context->codeSize / 4)
        context->ordinal = context->positionMap[context->position / 4];
    g_pCurrentSelf = context->self;
}
