#include "script/vm/js_exception.h"

#include <cstdio>
#include <cstring>

#include "base/memory/memory_manager.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/errors/unhandled_handler.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_frame.h"
#include "script/vm/vm_unwind.h"

RValue g_JSCurrentException = {{0}, 0, RVK_UNDEFINED};
bool g_JSThrowing = false;
VMFrame* g_pJSHandlingFrame = nullptr;
VMExecContext* g_pJSHandlingContext = nullptr;
JSResumeState g_JSResume = {0, 0, nullptr};

namespace {

// The frame of a context that a throw stops at: the innermost one that holds a try record, or the
// outermost one; *pops counts the calls returned from on the way.
VMFrame* StopFrame(const VMExecContext* context, int32_t* pops) {
    *pops = 0;
    VMFrame* frame = context->frame;
    for (int32_t depth = context->depth; depth > 0 && frame != nullptr && frame->tryRecords == nullptr;
         --depth) {
        VM_CheckFrame(frame);
        frame = VM_FrameAt(context, frame->previousFrame);
        ++*pops;
    }
    return frame;
}

int32_t HandlerOf(const VMFrame* frame) {
    if (frame == nullptr || frame->tryRecords == nullptr) return -1;
    const VMTryRecord* record = frame->tryRecords;
    return record->catchPosition != -1 ? record->catchPosition : record->finallyPosition;
}

// Whether a handler position (from the code's own try hook: outside input) is the start of an
// instruction of the running code, its end included.
bool StartsInstruction(const VMExecContext* context, int32_t position) {
    return context->positionMap != nullptr && position >= 0 && position <= context->codeSize &&
           position % 4 == 0 && context->positionMap[position / 4] >= 0;
}

[[noreturn]] void ThrowNative() {
    const QXKVLException exception(g_JSCurrentException);
    RValue_FreeAndSetUndefined(&g_JSCurrentException);
    throw exception;
}

void ReportUnhandled() {
    const RValue* thrown = &g_JSCurrentException;
    if (RValue_GetKind(thrown) == RVK_OBJECT && thrown->obj != nullptr && thrown->obj->className != nullptr &&
        std::strcmp(thrown->obj->className, "QXKVLException") == 0)
        ThrowNative();
    RValue text;
    text.ptr = nullptr;
    text.flags = 0;
    text.kind = RVK_UNDEFINED;
    // A struct without a toString of its own (errors have no prototype) shows its members.
    if (JS_ToString(&text, thrown) != JS_DONE) {
        if (RValue_GetKind(thrown) == RVK_OBJECT && thrown->obj != nullptr)
            JS_StructToString(&text, thrown->obj, thrown->obj, 0, nullptr);
        else
            RValue_SetString(&text, "");
    }
    RValue callstack;
    callstack.kind = RVK_UNSET;
    if (RValue_GetKind(thrown) == RVK_OBJECT && thrown->obj != nullptr)
        Script_GetProperty(thrown->obj, &callstack, "callstack");
    if (RValue_GetKind(&callstack) != RVK_UNSET) {
        RValue stackText;
        stackText.ptr = nullptr;
        stackText.flags = 0;
        stackText.kind = RVK_UNDEFINED;
        if (JS_ToString(&stackText, &callstack) != JS_DONE) RValue_SetString(&stackText, "");
        // Copies, so that the texts are freed even though the report does not return.
        char message[1024];
        std::snprintf(message, sizeof message, "Unable to find a handler for exception %s\n%s\n",
                      RValue_StringOrEmpty(&text), RValue_StringOrEmpty(&stackText));
        RValue_FreeAndSetUndefined(&stackText);
        RValue_FreeAndSetUndefined(&callstack);
        RValue_FreeAndSetUndefined(&text);
        RValue_FreeAndSetUndefined(&g_JSCurrentException);
        Code_RaiseErrorText(message);
        return;
    }
    char message[1024];
    std::snprintf(message, sizeof message, "Unable to find a handler for exception %s\n",
                  RValue_StringOrEmpty(&text));
    RValue_FreeAndSetUndefined(&text);
    RValue_FreeAndSetUndefined(&g_JSCurrentException);
    Code_RaiseErrorText(message);
}

void Unwind() {
    for (VMExecContext* context = g_pCurrentExecContext; context != nullptr; context = context->previous) {
        int32_t pops = 0;
        VMFrame* frame = StopFrame(context, &pops);
        const int32_t handler = HandlerOf(frame);
        if (handler == -1) continue;
        // Found: leave the calls in between, in every context up to this one, releasing what they
        // had on their stacks; the handling frame keeps what lay below its try.
        for (VMExecContext* inner = g_pCurrentExecContext; inner != context; inner = inner->previous) {
            int32_t innerPops = 0;
            StopFrame(inner, &innerPops);
            VM_UnwindFrames(inner, innerPops, nullptr);
        }
        VM_UnwindFrames(context, pops, VM_AddressAt(context, frame->tryRecords->stackPosition));
        const VMTryRecord* record = context->frame->tryRecords;
        if (!StartsInstruction(context, handler)) {
            // The record goes first, so that the error the refusal raises does not come back to it.
            VMTryRecord* refused = context->frame->tryRecords;
            context->frame->tryRecords = refused->next;
            MemoryManager_Free(refused);
            g_JSUnwinding = false;
            g_JSThrowing = false;
            VM_Error(context, "Byte code refused: a try handler at offset %d that starts no instruction", handler);
            return;
        }
        g_JSUnwinding = true;
        g_pJSHandlingFrame = context->frame;
        g_pJSHandlingContext = context;
        context->position = handler;
        context->currentPosition = handler;
        context->ordinal = context->positionMap[handler / 4];
        g_JSResume = {record->stackPosition, record->savedDepth, record->savedLocals};
        return;
    }
    g_JSUnwinding = false;
    g_JSThrowing = false;
    ReportUnhandled();
}

} // namespace

void JS_ThrowValue(const RValue* value) {
    RValue copy = *value;
    if (RValue_NeedsRelease(copy.kind)) RValue_CopyRefPayloadInline(&copy, value);
    RValue_FreeAndSetUndefined(&g_JSCurrentException);
    g_JSCurrentException = copy;
    g_JSThrowing = true;
    Unwind();
}

void JS_ThrowReferenceError(const char* message) {
    RValue text;
    text.ptr = nullptr;
    text.flags = 0;
    text.kind = RVK_UNDEFINED;
    RValue_SetString(&text, message);
    RValue error;
    JS_NewError("ReferenceError", nullptr, &error, 1, &text);
    RValue_FreeAndSetUndefined(&text);
    JS_ThrowValue(&error);
}

void JS_Rethrow() {
    g_JSThrowing = true;
    Unwind();
}

void JS_EndException() {
    g_JSThrowing = false;
    g_pJSHandlingFrame = nullptr;
    g_pJSHandlingContext = nullptr;
    RValue_FreeAndSetUndefined(&g_JSCurrentException);
}

const RValue* JS_GetUnhandledExceptionHandler() {
    return &g_UnhandledExceptionHandler;
}

namespace {
// The root container that kept the handler is gone (the game has shut down): the handler was that
// game's, and the collector may free it.
void ForgetUnhandledExceptionHandler() {
    RValue_FreeAndSetUndefined(&g_UnhandledExceptionHandler);
}
} // namespace

bool JS_SetUnhandledExceptionHandler(const RValue* handler, RValue* previous) {
    GC_AddRootContainerListener(ForgetUnhandledExceptionHandler);
    // The new handler is kept before it is installed and the old one let go: a refusal of the root
    // container's growth leaves the old handler installed and kept, and the new one to the collector.
    if (RValue_GetKind(handler) == RVK_OBJECT && !GC_AddToRootContainer(handler->obj)) return false;
    *previous = g_UnhandledExceptionHandler;
    g_UnhandledExceptionHandler = *handler;
    if (RValue_NeedsRelease(handler->kind))
        RValue_CopyRefPayloadInline(&g_UnhandledExceptionHandler, handler);
    if (RValue_GetKind(previous) == RVK_OBJECT &&
        (RValue_GetKind(handler) != RVK_OBJECT || previous->obj != handler->obj))
        GC_RemoveFromRootContainer(previous->obj);
    return true;
}
