#include "script/vm/vm_exec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/gc/gc.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "script/code/byte_code.h"
#include "script/code/code.h"
#include "script/code/vm_listing.h"
#include "script/vm/js_exception.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_debugger.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_references.h"
#include "script/vm/vm_stack.h"
#include "script/vm/vm_stack_pool.h"
#include "script/vm/vm_unwind.h"

uint8_t* g_VMArguments = nullptr;
int32_t g_VMArgumentCount = 0;
bool g_VMListing = false;
bool g_VMLenient = false;
bool g_VMSilentErrors = false;
int32_t g_VMMaxLocals = 0;

namespace {

// Bytes kept unused above the argument area at the top end of a stack block.
constexpr int32_t kTopSpare = 16;

// Moves the context's stack into a block larger by enough 16 KB steps that bytes more fit below sp
// with the reserve kept free. Null when the stack cannot grow: the invocation has been stopped (the
// error is fatal unless errors are silent).
uint8_t* Grow(VMExecContext* context, uint8_t* sp, int64_t bytes) {
    const int64_t used = context->stackBlock + context->stackSize - sp;
    // Counts of values come from scripts: a size past the block limit is refused, not wrapped.
    const int64_t needed = used + bytes + VM_STACK_RESERVE;
    int64_t size = context->stackSize;
    if (needed > size) size += (needed - size + VM_STACK_GROWTH - 1) / VM_STACK_GROWTH * VM_STACK_GROWTH;
    auto* block = size > INT32_MAX ? nullptr
                                   : static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(size),
                                                                               __FILE__, __LINE__, false));
    if (block == nullptr) {
        VM_Error(context, "Interpreter stack overflow");
        return nullptr;
    }
    const int64_t shift = size - context->stackSize;
    std::memcpy(block + shift, context->stackBlock, static_cast<size_t>(context->stackSize));
    const ptrdiff_t displacement = (block + shift) - context->stackBlock;
    uint8_t* old = context->stackBlock;
    uint8_t* oldEnd = old + context->stackSize;
    const auto moved = [&](uint8_t* pointer) {
        return pointer != nullptr && pointer >= old && pointer <= oldEnd ? pointer + displacement : pointer;
    };
    if (g_VMArguments == context->arguments) g_VMArguments = moved(g_VMArguments);
    context->arguments = moved(context->arguments);
    context->frame = reinterpret_cast<VMFrame*>(moved(reinterpret_cast<uint8_t*>(context->frame)));
    context->stackBlock = block;
    context->stackSize = static_cast<int32_t>(size);
    VMStackPool_Give(old);
    return sp + displacement;
}

// The run loop without exception handling: runs until the code's end at depth 0, or until a script
// exception starts unwinding.
template <bool kDebug> uint8_t* RunInstructions(VMExecContext* context, uint8_t* sp) {
    for (;;) {
        const int32_t position = context->position;
        if (position >= context->codeSize) {
            if (context->depth == 0) return sp;
            // Running off the end of a called function returns the number 0.
            sp = VM_PopFrame(context);
            sp = VM_Push(sp, VM_Number(0));
            continue;
        }
        if (sp - context->stackBlock < VM_STACK_RESERVE) {
            uint8_t* grown = Grow(context, sp, 0);
            if (grown == nullptr) return sp; // stopped
            sp = grown;
        }
        const uint8_t* at = context->codeWords + position;
        const uint32_t word = VM_Load<uint32_t>(at);
        context->currentPosition = position;
        context->position = position + 4 + VM_InstructionOperandSize(word);
        VMHandler handler;
        if constexpr (kDebug) {
            VM_ServeDebugger(context);
            handler = g_VMSlotHandlers[VM_Slot(word)];
        } else {
            handler = context->dispatch[context->ordinal];
        }
        ++context->ordinal;
        try {
            sp = handler(word, sp, at + 4, context);
        } catch (...) {
            VM_NoteFault(context, sp);
            throw;
        }
        if (g_JSUnwinding) return sp;
    }
}

// The run loop: hands script exceptions raised by handlers to a script `try` when the chain has one
// (else they go on to the invoker) and resumes at the handler when it lies in this context.
template <bool kDebug> uint8_t* RunLoop(VMExecContext* context, uint8_t* sp) {
    for (;;) {
        try {
            sp = RunInstructions<kDebug>(context, sp);
        } catch (const QXKVLException& exception) {
            if (!VM_HasTryHandler()) throw;
            JS_ThrowValue(&exception.Value());
            context->faultTop = 0;
        }
        if (!g_JSUnwinding || g_pJSHandlingContext != context) return sp;
        sp = VM_AddressAt(context, g_JSResume.stackPosition) - sizeof(RValue);
        RValue thrown = VM_Undefined();
        RValue_Copy(&thrown, &g_JSCurrentException);
        VM_StoreValue(sp, thrown);
        g_JSUnwinding = false;
        g_VMArguments = context->arguments;
        g_VMArgumentCount = context->argumentCount;
    }
}

// One invocation: its context, its block and what it restores when it ends, also when a script
// exception leaves it.
class Invocation {
  public:
    Invocation(CCode* code, VMBuffer* buffer, const char* name, QXObjectBase* self, QXObjectBase* other,
               QXObjectBase* locals, int32_t argc, void* args)
        : m_callerArguments(static_cast<uint8_t*>(args)),
          m_callerCount(argc > 0 && args != nullptr ? argc : 0), m_savedArguments(g_VMArguments),
          m_savedCount(g_VMArgumentCount), m_savedSelf(g_pCurrentSelf), m_savedToken(g_ArrayOwnerToken) {
        std::memset(&m_context, 0, sizeof m_context);
        VMExecContext& c = m_context;
        // The locals object is made before the invocation takes its stack or is made current: a raised
        // refusal of it leaves no dead invocation current, as this constructor's destructor never runs.
        QXObjectBase* ownLocals = locals == nullptr ? VM_CreateLocalsObject(g_VMMaxLocals) : nullptr;
        const int32_t declared = code != nullptr ? static_cast<int32_t>(code->argumentCount) : 0;
        const int32_t count = declared > m_callerCount ? declared : m_callerCount;
        const int64_t needed = kTopSpare + int64_t{count} * 16 + int64_t{sizeof(VMFrame)} + VM_STACK_RESERVE;
        int64_t size = VM_STACK_INITIAL_SIZE;
        while (size < needed)
            size += VM_STACK_GROWTH;
        c.stackBlock = size == VM_STACK_INITIAL_SIZE
                           ? VMStackPool_Take()
                           : static_cast<uint8_t*>(
                                 MemoryManager_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
        // A block that cannot be had has been reported as out of memory: nothing runs.
        if (c.stackBlock == nullptr) return;
        c.stackSize = static_cast<int32_t>(size);
        uint8_t* top = c.stackBlock + c.stackSize - kTopSpare;
        c.arguments = top - int64_t{count} * 16;
        if (m_callerCount > 0)
            std::memcpy(c.arguments, m_callerArguments, static_cast<size_t>(m_callerCount) * 16);
        for (int32_t i = m_callerCount; i < count; ++i)
            VM_StoreValue(c.arguments + int64_t{i} * 16, VM_Undefined());
        c.argumentCount = count;
        g_VMArguments = c.arguments;
        g_VMArgumentCount = count;
        VM_SetCurrentSelf(self);

        auto* frame = reinterpret_cast<VMFrame*>(c.arguments - sizeof(VMFrame));
        std::memset(frame, 0, sizeof *frame);
        frame->marker = VM_FRAME_MARKER;
        frame->previousFrame = -1;
        frame->savedArgumentCount = count;
        c.frame = frame;
        c.self = self;
        c.other = other;
        c.code = code;
        c.name = name;
        c.lineTable = VM_LineTableOf(code);
        c.sourceText = code != nullptr ? code->sourceText : nullptr;
        c.position = code != nullptr ? static_cast<int32_t>(code->scriptFlag) : 0;
        c.callTop = -1;
        VM_UseBuffer(&c, buffer);

        c.previous = g_pCurrentExecContext;
        if (c.previous != nullptr) c.previous->next = &c;
        g_pCurrentExecContext = &c;

        if (locals != nullptr) {
            c.locals = locals;
            c.localsBorrowed = true;
        } else {
            m_ownLocals = ownLocals;
            c.locals = m_ownLocals;
        }
        m_sp = reinterpret_cast<uint8_t*>(frame);
    }

    ~Invocation() {
        VMExecContext& c = m_context;
        if (c.stackBlock == nullptr) return;
        // A native exception leaving the invocation abandons every frame's items.
        if (std::uncaught_exceptions() > m_uncaught) VM_UnwindFrames(&c, c.depth, nullptr);
        while (c.depth > 0)
            VM_PopFrame(&c);
        for (VMTryRecord* record = c.frame != nullptr ? c.frame->tryRecords : nullptr; record != nullptr;) {
            VMTryRecord* next = record->next;
            MemoryManager_Free(record);
            record = next;
        }
        if (m_callerCount > 0)
            std::memcpy(m_callerArguments, c.arguments, static_cast<size_t>(m_callerCount) * 16);
        // Arguments the code added beyond the caller's are the invocation's own.
        for (int32_t i = m_callerCount; i < c.argumentCount; ++i)
            VM_ReleaseAt(c.arguments + int64_t{i} * 16);
        g_pCurrentExecContext = c.previous;
        if (c.previous != nullptr) c.previous->next = nullptr;
        // Items of the interpreter's stacks are all gone with the outermost run, and so is every
        // reference among them that no instruction took (a run that an error ended, a popz).
        if (c.previous == nullptr) VM_ForgetReferences();
        g_VMArguments = m_savedArguments;
        g_VMArgumentCount = m_savedCount;
        g_pCurrentSelf = m_savedSelf;
        g_ArrayOwnerToken = m_savedToken;
        if (m_ownLocals != nullptr) {
            GC_RemoveFromGenerations(m_ownLocals);
            VM_DisposeLocals(m_ownLocals);
        }
        VMStackPool_Give(c.stackBlock);
    }

    Invocation(const Invocation&) = delete;
    Invocation& operator=(const Invocation&) = delete;

    // Runs the code and hands the outermost `ret` value to result (released when there is none).
    void Run(int32_t entryPosition, RValue* result) {
        VMExecContext& c = m_context;
        if (c.stackBlock == nullptr || !c.buffer->PrepareDispatch(&c, c.name, entryPosition)) return;
        VM_UseBuffer(&c, c.buffer);
        c.ordinal = c.positionMap[c.position / 4];
        uint8_t* sp = VM_DebuggerConnected() ? RunLoop<true>(&c, m_sp) : RunLoop<false>(&c, m_sp);
        if (!c.returned || g_JSUnwinding) return;
        RValue value = VM_LoadValue(sp);
        if (result == nullptr) {
            if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
            return;
        }
        if (RValue_NeedsRelease(result->kind)) RValue_Free(result);
        *result = value;
    }

  private:
    VMExecContext m_context;
    uint8_t* m_callerArguments;
    int32_t m_callerCount;
    uint8_t* m_savedArguments;
    int32_t m_savedCount;
    QXObjectBase* m_savedSelf;
    ArrayOwnerToken m_savedToken;
    QXObjectBase* m_ownLocals = nullptr;
    uint8_t* m_sp = nullptr;
    int m_uncaught = std::uncaught_exceptions();
};

} // namespace

const uint32_t* VM_LineTableOf(const CCode* code) {
    if (code == nullptr || code->lineInfo == nullptr || code->lineInfo->code == nullptr) return nullptr;
    return reinterpret_cast<const uint32_t*>(code->lineInfo->code - 4);
}

void VM_UseBuffer(VMExecContext* context, VMBuffer* buffer) {
    context->buffer = buffer;
    context->codeWords = buffer != nullptr ? buffer->code : nullptr;
    context->codeSize = buffer != nullptr ? buffer->size : 0;
    context->dispatch = buffer != nullptr ? buffer->dispatch : nullptr;
    context->positionMap = buffer != nullptr ? buffer->positionMap : nullptr;
    context->fused = buffer != nullptr ? buffer->fused : nullptr;
}

void VM_ExecCode(CCode* code, QXObjectBase* self, QXObjectBase* other, RValue* result, QXObjectBase* locals,
                 int32_t argc, void* args) {
    if (code == nullptr || code->byteCode == nullptr || code->byteCode->size <= 0) return;
    if (g_RunnerSettings.trace)
        DebugConsole().Output("script = %s\n", code->name != nullptr ? code->name : "");
    if (g_VMListing) VM_ListCode(code->byteCode, &DebugConsole(), code->name);
    Invocation invocation(code, code->byteCode, code->name, self, other, locals, argc, args);
    invocation.Run(static_cast<int32_t>(code->scriptFlag), result);
}

void VM_EvaluateExpression(const uint8_t* code, int32_t size, QXObjectBase* self, QXObjectBase* other,
                           RValue* result, QXObjectBase* locals) {
    if (code == nullptr || size <= 0) return;
    VMBuffer buffer;
    buffer.code = code;
    buffer.size = size;
    const bool savedSilent = g_VMSilentErrors;
    g_VMSilentErrors = true;
    struct Restore {
        bool saved;
        ~Restore() { g_VMSilentErrors = saved; }
    } restore{savedSilent};
    try {
        Invocation invocation(nullptr, &buffer, "<expression>", self, other, locals, 0, nullptr);
        invocation.Run(0, result);
    } catch (const QXKVLException&) {
        // A script error inside the expression counts as an error of the evaluation.
        g_CodeErrorSeen = true;
    }
}

QXObjectBase* VM_CreateLocalsObject(int32_t slots) {
    QXObjectBase* locals = GC_AllocObject(slots > 0 ? slots : 0, RVK_UNSET, OBJECT_KIND_STRUCT, true);
    locals->className = "Locals";
    locals->prototype = nullptr;
    return locals;
}

void VM_DisposeLocals(QXObjectBase* locals) {
    // hazards: no-script: no dispose method is called.
    locals->Dispose(false, false);
}

bool VM_HasTryHandler() {
    for (const VMExecContext* context = g_pCurrentExecContext; context != nullptr;
         context = context->previous) {
        const VMFrame* frame = context->frame;
        for (int32_t left = context->depth + 1; left > 0 && frame != nullptr; --left) {
            VM_CheckFrame(frame);
            const VMTryRecord* record = frame->tryRecords;
            if (record != nullptr && (record->catchPosition != -1 || record->finallyPosition != -1))
                return true;
            frame = VM_FrameAt(context, frame->previousFrame);
        }
    }
    return false;
}

uint8_t* VM_EnsureStack(VMExecContext* context, uint8_t* sp, int64_t bytes) {
    if (sp - context->stackBlock - bytes >= VM_STACK_RESERVE) return sp;
    return Grow(context, sp, bytes);
}

bool VM_StackUnderflow(VMExecContext* context) {
    VM_Error(context, "Interpreter stack underflow");
    return false;
}

void VM_Error(VMExecContext* context, const char* format, ...) {
    g_CodeErrorSeen = true;
    if (g_VMSilentErrors) {
        while (context->depth > 0)
            VM_PopFrame(context);
        context->position = context->codeSize;
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The report is not subject to muting: a fatal interpreter error always leaves the code.
    const bool muted = g_CodeErrorsMuted;
    g_CodeErrorsMuted = false;
    struct Restore {
        bool muted;
        ~Restore() { g_CodeErrorsMuted = muted; }
    } restore{muted};
    Code_RaiseErrorText(message);
    std::exit(-1);
}
