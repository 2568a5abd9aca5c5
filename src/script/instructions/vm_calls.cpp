// Calls, returns and exits of byte code: scripts, built-ins, extension functions and callable values.
#include <cstdio>
#include <cstring>

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/gc/gc.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/state/profiler_section.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/calls/argument_block.h"
#include "script/calls/target_resolver.h"
#include "script/code/byte_code.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "script/extensions/extension_call.h"
#include "script/extensions/extension_package.h"
#include "script/extensions/extension_setup.h"
#include "script/vm/js_exception.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_stack.h"

namespace {

constexpr int32_t kValueSize = 16;

// Argument values handed to native code: the stack's own bytes when they lie on an 8-byte boundary,
// else an aligned copy. Whatever the callee leaves in them is what the call releases.
class NativeArguments {
  public:
    NativeArguments(uint8_t* stack, int32_t count) : m_stack(stack), m_count(count) {
        if ((reinterpret_cast<uintptr_t>(stack) & (alignof(RValue) - 1)) == 0 || count == 0) {
            m_values = reinterpret_cast<RValue*>(stack);
            return;
        }
        m_copy = static_cast<RValue*>(
            MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(count), __FILE__, __LINE__, false));
        if (m_copy == nullptr) return; // reported as out of memory: no values, no call
        std::memcpy(m_copy, stack, sizeof(RValue) * static_cast<size_t>(count));
        m_values = m_copy;
    }
    ~NativeArguments() {
        if (m_copy == nullptr) return;
        std::memcpy(m_stack, m_copy, sizeof(RValue) * static_cast<size_t>(m_count));
        MemoryManager_Free(m_copy);
    }
    NativeArguments(const NativeArguments&) = delete;
    NativeArguments& operator=(const NativeArguments&) = delete;

    RValue* Values() { return m_values; }

  private:
    uint8_t* m_stack;
    int32_t m_count;
    RValue* m_values = nullptr;
    RValue* m_copy = nullptr;
};

// Releases count arguments at args by the release rule, leaving them undefined.
void ReleaseArguments(uint8_t* args, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        VM_ReleaseAt(args + int64_t{i} * kValueSize);
}

// Releases count arguments at args that the stack leaves behind: only those holding a counted value
// are read in full, and none is rewritten.
[[gnu::always_inline]] inline void DropArguments(uint8_t* args, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* at = args + int64_t{i} * kValueSize;
        if (!RValue_NeedsRelease(VM_Load<uint32_t>(at + 12))) [[likely]]
            continue;
        RValue value = VM_LoadValue(at);
        RValue_Free(&value);
    }
}

// Releases count arguments at args, then puts result in the last one's place; answers the new stack
// pointer.
uint8_t* ReplaceArguments(uint8_t* args, int32_t count, const RValue& result) {
    DropArguments(args, count);
    uint8_t* sp = args + int64_t{count} * kValueSize - kValueSize;
    VM_StoreValue(sp, result);
    return sp;
}

// Runs a native callee on the stack's arguments with the trace frame and names of a built-in call,
// its result in *result. False when a script exception is unwinding: the arguments are released then,
// left undefined where they lie, and the result is undefined.
template <typename Call>
[[gnu::always_inline]] inline bool RunNative(VMExecContext* context, uint8_t* args, int32_t count,
                                             const char* name, RValue* result, Call&& call) {
    const char* const savedName = g_pCurrentBuiltinName;
    QXObjectBase* const savedSelf = g_pCurrentSelf;
    StackTraceFrame frame{*g_ppStackTraceHead, name, -1};
    *g_ppStackTraceHead = &frame;
    g_pCurrentBuiltinName = name;
    const int32_t savedTop = context->callTop;
    context->callTop = VM_DistanceFromTop(context, args + int64_t{count} * kValueSize);
    struct Restore {
        VMExecContext* context;
        const char* name;
        QXObjectBase* self;
        StackTraceFrame* previous;
        int32_t top;
        ~Restore() {
            g_pCurrentBuiltinName = name;
            g_pCurrentSelf = self;
            *g_ppStackTraceHead = previous;
            context->callTop = top;
            g_pCurrentExecContext = context;
        }
    } restore{context, savedName, savedSelf, frame.previous, savedTop};
    *result = VM_Undefined();
    try {
        NativeArguments values(args, count);
        if (values.Values() != nullptr) call(result, values.Values());
    } catch (...) {
        // An error abandons the arguments: they are released once they are back on the stack (the
        // aligned copy has been written back by then).
        RValue_FreeAndSetUndefined(result);
        ReleaseArguments(args, count);
        throw;
    }
    if (JS_IsUnwinding()) [[unlikely]] {
        RValue_FreeAndSetUndefined(result);
        ReleaseArguments(args, count);
        return false;
    }
    return true;
}

// RunNative whose result takes the arguments' place; answers the new stack pointer.
template <typename Call>
uint8_t* CallNative(VMExecContext* context, uint8_t* args, int32_t count, const char* name, Call&& call) {
    RValue result;
    if (!RunNative(context, args, count, name, &result, call)) return args;
    return ReplaceArguments(args, count, result);
}

// A built-in call by id. With kDrop the popz.v that follows at the context's position drops the
// result here, and the position and ordinal move past it; an unset result, which popz refuses, and a
// call that moved the position leave the result on the stack for the popz itself.
template <bool kDrop>
uint8_t* CallBuiltin(VMExecContext* context, uint8_t* sp, int32_t index, int32_t count) {
    BuiltinFunction* record = nullptr;
    BuiltinFunctionPtr function = nullptr;
    if (!Function_GetById(index, &record, &function, nullptr) || function == nullptr) [[unlikely]] {
        VM_Error(context, "call to non-existent built-in function %d", index);
        return sp;
    }
    const int32_t dropAt = context->position;
    RValue result;
    const bool done = RunNative(context, sp, count, record->name, &result, [&](RValue* out, RValue* values) {
        ProfilerScope section(PROFILER_BUILTIN, index);
        function(out, context->self, context->other, count, values);
    });
    if (!done) return sp;
    if (!kDrop || context->position != dropAt || RValue_GetKind(&result) == RVK_UNSET)
        return ReplaceArguments(sp, count, result);
    DropArguments(sp, count);
    if (RValue_NeedsRelease(result.kind)) RValue_Free(&result);
    VM_SkipNext(context);
    return sp + int64_t{count} * kValueSize;
}

// A script bound to compiled code: its function runs on the arguments, its result takes their place.
uint8_t* CallCompiledScript(VMExecContext* context, const GameFunctionEntry* entry, uint8_t* args,
                            int32_t count, QXObjectBase* self) {
    return CallNative(context, args, count, entry->name, [&](RValue* result, RValue* values) {
        ArgumentBlock<RValue*> block(count);
        RValue** const pointers = block.Data();
        if (pointers == nullptr) return;
        for (int32_t i = 0; i < count; ++i)
            pointers[i] = &values[i];
        entry->script(self, context->other, result, count, pointers);
    });
}

const GameFunctionEntry* CompiledEntryOf(const CScript* script) {
    const GameFunctionEntry* entry = script->compiledEntry;
    if (entry == nullptr && script->code != nullptr) entry = script->code->compiledEntry;
    return entry != nullptr && entry->script != nullptr ? entry : nullptr;
}

// Inserts counted copies of count values before the arguments at sp (they become the first
// arguments); answers the new stack pointer, or null when the stack could not grow (stopped).
uint8_t* InsertArguments(VMExecContext* context, uint8_t* sp, const RValue* values, int32_t count) {
    uint8_t* const room = VM_EnsureStack(context, sp, int64_t{count} * kValueSize);
    if (room == nullptr) return nullptr;
    sp = room;
    uint8_t* args = sp - int64_t{count} * kValueSize;
    for (int32_t i = 0; i < count; ++i) {
        RValue copy = VM_Undefined();
        RValue_Copy(&copy, &values[i]);
        VM_StoreValue(args + int64_t{i} * kValueSize, copy);
    }
    return args;
}

} // namespace

QXObjectBase* VM_StaticsOf(CCode* code) {
    if (code == nullptr) return nullptr;
    if (code->statics == nullptr) code->statics = VM_CreateMethodObject();
    return code->statics;
}

uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* args, VMExecContext* context,
                       QXObjectBase* locals, bool localsBorrowed) {
    if (script == nullptr) {
        VM_Error(context, "call to non-existent script\n");
        return args;
    }
    if (g_RunnerSettings.trace) DebugConsole().Output("script call = %s\n", script->name);
    CCode* code = script->code;
    if (code == nullptr || code->byteCode == nullptr || code->byteCode->size <= 0) {
        if (!localsBorrowed && locals != nullptr) VM_DisposeLocals(locals);
        if (const GameFunctionEntry* entry = CompiledEntryOf(script))
            return CallCompiledScript(context, entry, args, argc, context->self);
        return ReplaceArguments(args, argc, VM_Undefined());
    }
    VMBuffer* buffer = code->byteCode;
    if (!buffer->PrepareDispatch(context, code->name, static_cast<int32_t>(code->scriptFlag))) {
        if (!localsBorrowed && locals != nullptr) VM_DisposeLocals(locals);
        return args;
    }

    const int32_t wanted = static_cast<int32_t>(code->argumentCount);
    const int32_t missing = wanted > argc ? wanted - argc : 0;
    const int64_t needed = int64_t{missing} * kValueSize + static_cast<int64_t>(sizeof(VMFrame)) + 8;
    uint8_t* const room = VM_EnsureStack(context, args, needed);
    if (room == nullptr) {
        if (!localsBorrowed && locals != nullptr) VM_DisposeLocals(locals);
        return args;
    }
    args = room;
    if (missing > 0) {
        uint8_t* moved = args - int64_t{missing} * kValueSize;
        std::memmove(moved, args, static_cast<size_t>(argc) * kValueSize);
        for (int32_t i = argc; i < argc + missing; ++i)
            VM_StoreValue(moved + int64_t{i} * kValueSize, VM_Undefined());
        args = moved;
        argc += missing;
    }
    auto framePlace = reinterpret_cast<uintptr_t>(args) - sizeof(VMFrame);
    framePlace &= ~uintptr_t{7};
    auto* frame = reinterpret_cast<VMFrame*>(framePlace);
    frame->marker = VM_FRAME_MARKER;
    frame->savedPosition = context->position;
    frame->savedArgumentCount = context->argumentCount;
    frame->previousFrame = context->frame != nullptr ? VM_DistanceFromTop(context, context->frame) : -1;
    frame->savedLocalsBorrowed = context->localsBorrowed;
    frame->callerArguments = VM_DistanceFromTop(context, context->arguments);
    frame->savedSelf = context->self;
    frame->savedOther = context->other;
    frame->savedCode = context->code;
    frame->savedBuffer = context->buffer;
    frame->savedLineTable = context->lineTable;
    frame->savedSourceText = context->sourceText;
    frame->savedName = context->name;
    frame->tryRecords = nullptr;
    frame->savedLocals = context->locals;
    frame->savedPrototype = context->self != nullptr ? context->self->prototype : nullptr;
    frame->profiled = g_ProfilerActive;

    context->code = code;
    VM_UseBuffer(context, buffer);
    context->position = static_cast<int32_t>(code->scriptFlag);
    context->ordinal = context->positionMap[context->position / 4];
    context->lineTable = VM_LineTableOf(code);
    context->sourceText = code->sourceText;
    context->name = code->name;
    context->frame = frame;
    context->arguments = args;
    context->argumentCount = argc;
    g_VMArguments = args;
    g_VMArgumentCount = argc;
    VM_SetCurrentSelf(context->self);
    if ((code->flags & CCode::FLAG_CONSTRUCTOR) != 0 && context->self != nullptr)
        context->self->prototype = VM_StaticsOf(code);
    if ((code->flags & CCode::FLAG_NO_LOCALS) != 0) {
        if (!localsBorrowed && locals != nullptr) VM_DisposeLocals(locals);
        context->locals = nullptr;
        context->localsBorrowed = true;
    } else if (locals != nullptr) {
        context->locals = locals;
        context->localsBorrowed = localsBorrowed;
    } else {
        context->locals = VM_CreateLocalsObject(static_cast<int32_t>(code->localsCount));
        context->localsBorrowed = false;
    }
    ++context->depth;
    if (frame->profiled) Profiler_PushSection(PROFILER_CODE, code->index);
    return reinterpret_cast<uint8_t*>(frame);
}

namespace {

bool IsNumberKind(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL;
}

// The self of a call of a value without a bound struct: the target value when it holds an object,
// else the instance or object the target names; null when it names nothing.
QXObjectBase* TargetSelf(VMExecContext* context, const RValue& target) {
    const uint32_t kind = RValue_GetKind(&target);
    if (kind == RVK_OBJECT || kind == RVK_PTR) return Script_ObjectOfValue(target);
    return Script_FirstTarget(context->self, context->other, RValue_ToInt32(&target));
}

// Runs a script of a call of a value with the call's self; the frame owns the new locals object
// unless the code keeps its locals.
uint8_t* CallScriptValue(VMExecContext* context, uint8_t* sp, int32_t argc, CScript* script,
                         QXObjectBase* callSelf, QXObjectBase* bound, int32_t length) {
    CCode* code = script->code;
    QXObjectBase* locals = nullptr;
    bool borrowed = false;
    if (code != nullptr && (code->flags & CCode::FLAG_NO_LOCALS) == 0) {
        locals = VM_CreateLocalsObject(static_cast<int32_t>(code->localsCount));
        locals->prototype = bound;
        GC_WriteBarrier(locals, bound);
        borrowed = (code->flags & CCode::FLAG_KEEP_LOCALS) != 0;
    }
    if (length > argc) {
        const int32_t missing = length - argc;
        uint8_t* const room = VM_EnsureStack(context, sp, int64_t{missing} * kValueSize);
        if (room == nullptr) {
            if (!borrowed && locals != nullptr) VM_DisposeLocals(locals);
            return sp;
        }
        sp = room;
        uint8_t* moved = sp - int64_t{missing} * kValueSize;
        std::memmove(moved, sp, static_cast<size_t>(argc) * kValueSize);
        for (int32_t i = argc; i < length; ++i)
            VM_StoreValue(moved + int64_t{i} * kValueSize, VM_Undefined());
        sp = moved;
        argc = length;
    }
    QXObjectBase* const callerSelf = context->self;
    context->self = callSelf;
    uint8_t* result = VM_CallScript(script, argc, sp, context, locals, borrowed);
    if (context->depth == 0 || context->frame == nullptr ||
        reinterpret_cast<uint8_t*>(context->frame) != result) {
        // Not entered (compiled or failed): the caller's self stays.
        context->self = callerSelf;
        g_pCurrentSelf = callerSelf;
    } else {
        context->frame->savedSelf = callerSelf;
    }
    return result;
}

// A call of a value that fails: the callee and the target (when still on the stack, sp not null) and
// the arguments are released before raise raises the error; when the error is muted, one undefined
// result takes their place.
template <typename Raise> uint8_t* FailCall(uint8_t* sp, uint8_t* args, int32_t argc, Raise&& raise) {
    if (sp != nullptr) {
        VM_ReleaseAt(sp);
        VM_ReleaseAt(sp + kValueSize);
    }
    ReleaseArguments(args, argc);
    raise();
    return ReplaceArguments(args, argc, VM_Undefined());
}

uint8_t* FailCallValue(uint8_t* sp, uint8_t* args, int32_t argc, const char* format, int32_t n) {
    char text[128];
    std::snprintf(text, sizeof text, format, n);
    return FailCall(sp, args, argc, [&] { Code_RaiseErrorText(text); });
}

// A built-in reached other than by a call word (a callee value naming it or a method over it, call
// 499999) reads the arguments it takes at fixed places: given fewer, the call fails with the built-in's
// wrong-number error. Null when argc suffices for built-in index (-1: no built-in).
uint8_t* RefuseShortCall(uint8_t* sp, uint8_t* args, int32_t argc, int32_t index) {
    if (index < 0 || index >= g_BuiltinFunctions.count || Function_ArgumentsSuffice(index, argc))
        return nullptr;
    return FailCall(sp, args, argc, [&] { Function_CheckArguments(index, argc); });
}

uint8_t* CallValue(VMExecContext* context, uint8_t* sp, int32_t argc) {
    RValue callee = VM_LoadValue(sp);
    const RValue target = VM_LoadValue(sp + kValueSize);
    const uint32_t kind = RValue_GetKind(&callee);
    if (IsNumberKind(kind)) {
        const int32_t n = RValue_ToInt32(&callee);
        const bool builtin = n >= 0 && n < g_BuiltinFunctions.count;
        CScript* script =
            n >= FUNCTION_ID_SCRIPT_BASE ? Script_GetByIndex(n - FUNCTION_ID_SCRIPT_BASE) : nullptr;
        uint8_t* args = sp + 2 * kValueSize;
        if (!builtin && script == nullptr) {
            return FailCallValue(sp, args, argc, "attempting to call invalid function with script index %d",
                                 n);
        }
        // An unbound method of the index, called at once.
        if (builtin) {
            QXObjectBase* callSelf = TargetSelf(context, target);
            if (callSelf == nullptr) {
                return FailCallValue(sp, args, argc, "Unable to get object for index %d\n",
                                     RValue_ToInt32(&target));
            }
            if (uint8_t* refused = RefuseShortCall(sp, args, argc, n)) return refused;
            VM_ReleaseAt(sp + kValueSize);
            BuiltinFunction* record = &g_BuiltinFunctions.records[n];
            return CallNative(context, args, argc, record->name, [&](RValue* result, RValue* values) {
                GCOwnerScope owner(nullptr);
                record->function(result, callSelf, context->other, argc, values);
            });
        }
        QXObjectBase* callSelf = TargetSelf(context, target);
        VM_ReleaseAt(sp + kValueSize);
        return CallScriptValue(context, args, argc, script, callSelf != nullptr ? callSelf : context->self,
                               nullptr, 0);
    }
    if (kind != RVK_OBJECT || !Script_IsMethodObject(callee.obj)) {
        if (kind == RVK_UNSET) {
            JS_ThrowReferenceError("Invalid callv target");
        } else if (!g_VMLenient) {
            Code_RaiseErrorText("Invalid callv target #2");
        }
        VM_ReleaseAt(sp);
        return sp + kValueSize;
    }
    auto* method = static_cast<CScriptRef*>(callee.obj);
    uint8_t* args = sp + 2 * kValueSize;
    QXObjectBase* bound = RValue_GetKind(&method->boundSelf) == RVK_OBJECT ? method->boundSelf.obj : nullptr;
    QXObjectBase* callSelf = bound;
    if (bound != nullptr) {
        const RValue* boundArgs = bound->FindVariable("[[BoundArgs]]");
        if (boundArgs != nullptr && RValue_GetKind(boundArgs) == RVK_ARRAY && boundArgs->arr != nullptr &&
            boundArgs->arr->length > 0) {
            const int32_t extra = boundArgs->arr->length;
            VM_ReleaseAt(sp);
            VM_ReleaseAt(sp + kValueSize);
            const int32_t distance = VM_DistanceFromTop(context, args);
            uint8_t* const inserted =
                InsertArguments(context, VM_AddressAt(context, distance), boundArgs->arr->items, extra);
            if (inserted == nullptr) return VM_AddressAt(context, distance);
            args = inserted;
            argc += extra;
            sp = nullptr;
        }
    }
    if (callSelf == nullptr) {
        callSelf = TargetSelf(context, target);
        if (callSelf == nullptr && method->script == nullptr) {
            return FailCallValue(sp, args, argc, "Unable to get object for index %d\n",
                                 RValue_ToInt32(&target));
        }
        if (callSelf == nullptr) callSelf = context->self;
    }
    if (sp != nullptr) {
        VM_ReleaseAt(sp);
        VM_ReleaseAt(sp + kValueSize);
    }
    if (method->script != nullptr)
        return CallScriptValue(context, args, argc, method->script, callSelf, bound,
                               Script_FunctionLength(method));
    if (method->nativeEntry != nullptr) {
        if (uint8_t* refused = RefuseShortCall(nullptr, args, argc, method->builtinIndex)) return refused;
        NativeEntry entry = method->nativeEntry;
        const char* name = method->functionName != nullptr ? method->functionName : "method";
        return CallNative(context, args, argc, name, [&](RValue* result, RValue* values) {
            GCOwnerScope owner(nullptr);
            entry(result, callSelf, context->other, argc, values);
        });
    }
    if (method->nativeArrayEntry != nullptr) {
        GameFunctionEntry entry{"method", {nullptr}, nullptr};
        entry.script = method->nativeArrayEntry;
        return CallCompiledScript(context, &entry, args, argc, callSelf);
    }
    return FailCallValue(nullptr, args, argc, "Invalid callv target #1", 0);
}

// Extension function id - 500000 through the extension tables; an id without a function gives
// undefined.
uint8_t* CallExtension(VMExecContext* context, uint8_t* sp, int32_t id, int32_t argc) {
    const CExtensionFunction* function = Extension_FindFunctionById(id - FUNCTION_ID_EXTENSION_BASE);
    const char* name = function != nullptr && function->name != nullptr ? function->name : "extension";
    return CallNative(context, sp, argc, name, [&](RValue* result, RValue* values) {
        Extension_CallById(context->self, context->other, id - FUNCTION_ID_EXTENSION_BASE, argc, values,
                           result);
    });
}

} // namespace

VM_HANDLER(DoCall) {
    const int32_t argc = static_cast<uint16_t>(VM_Immediate(word));
    if (VM_Opcode(word) == VMOP_CALLV && VM_Type1(word) == VMT_VARIABLE) {
        if (!VM_StackHolds(context, sp, int64_t{argc + 2} * kValueSize)) return sp;
        return CallValue(context, sp, argc);
    }
    if (VM_Type1(word) != VMT_INT32 || (VM_Opcode(word) & VMOP_HAS_OPERAND) == 0) {
        VM_Error(context, "DoCall :: Execution Engine type error");
        return sp;
    }
    if (!VM_StackHolds(context, sp, int64_t{argc} * kValueSize)) return sp;
    int32_t id = VM_Load<int32_t>(operand);
    int32_t count = argc;
    if (id == VM_CALL_ID_FROM_ARGUMENT) {
        if (count < 1) {
            VM_Error(context, "call to non-existent script\n");
            return sp;
        }
        const RValue first = VM_LoadValue(sp);
        id = RValue_ToInt32(&first);
        VM_ReleaseAt(sp);
        sp += kValueSize;
        --count;
    }
    if (id >= FUNCTION_ID_SCRIPT_BASE && id <= FUNCTION_ID_EXTENSION_BASE)
        return VM_CallScript(Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE), count, sp, context, nullptr,
                             false);
    if (id > FUNCTION_ID_EXTENSION_BASE) return CallExtension(context, sp, id, count);
    if (uint8_t* refused = RefuseShortCall(nullptr, sp, count, id)) return refused;
    return CallBuiltin<false>(context, sp, id, count);
}

VM_HANDLER(DoScriptCall) {
    const int32_t argc = static_cast<uint16_t>(VM_Immediate(word));
    if (!VM_StackHolds(context, sp, int64_t{argc} * kValueSize)) return sp;
    const int32_t id = VM_Load<int32_t>(operand);
    return VM_CallScript(Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE), argc, sp, context, nullptr, false);
}

VM_HANDLER(DoBuiltinCall) {
    const int32_t argc = static_cast<uint16_t>(VM_Immediate(word));
    if (!VM_StackHolds(context, sp, int64_t{argc} * kValueSize)) return sp;
    return CallBuiltin<false>(context, sp, VM_Load<int32_t>(operand), argc);
}

VM_HANDLER(DoBuiltinCallDropped) {
    const int32_t argc = static_cast<uint16_t>(VM_Immediate(word));
    if (!VM_StackHolds(context, sp, int64_t{argc} * kValueSize)) return sp;
    return CallBuiltin<true>(context, sp, VM_Load<int32_t>(operand), argc);
}

VM_HANDLER(DoRet) {
    (void)operand;
    RValue value = VM_Undefined();
    const uint8_t type = VM_Type1(word);
    if (type != VMT_IMMEDIATE) VM_ReadStackOperand(&value, type, sp);
    // The item's count of a string moves into the value.
    if (type != VMT_IMMEDIATE) sp += VM_StackItemSize(type);
    if (context->depth == 0) {
        sp = VM_Push(sp, value);
        context->returned = true;
        context->position = context->codeSize;
        return sp;
    }
    sp = VM_PopFrame(context);
    return VM_Push(sp, value);
}

VM_HANDLER(DoExit) {
    (void)word;
    (void)operand;
    if (context->depth == 0) {
        context->position = context->codeSize;
        return sp;
    }
    sp = VM_PopFrame(context);
    return VM_Push(sp, VM_Undefined());
}
