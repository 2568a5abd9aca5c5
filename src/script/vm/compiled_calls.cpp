#include "script/vm/compiled_calls.h"
#include "runtime/state/profiler_section.h"
#include "runtime/registries/code_variable.h"

#include "base/containers/hash.h"
#include "base/scope/scoped_value.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "runtime/values/variable_access.h"
#include "script/calls/argument_block.h"
#include "script/calls/compiled_operators.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "script/vm/vm_frame.h"

namespace {

// Method objects carry this flag when their script is a constructor.
constexpr uint32_t kConstructorFlag = 4;

CHashInt<QXObjectBase*>* g_ScriptMethods = nullptr;
CHash<const void*, CScript*, CHashAddressKey>* g_ScriptsByAddress = nullptr;

// The script's function object, made once; a new one gets the script's name as class when named.
QXObjectBase* FunctionObjectOf(CScript* script, bool nameClass) {
    if (script->functionObject == nullptr) {
        script->functionObject = VM_CreateMethodObject();
        if (nameClass) script->functionObject->className = script->name;
    }
    return script->functionObject;
}

CScript* ScriptOfFunction(const void* f) {
    if (g_ScriptsByAddress == nullptr) {
        g_ScriptsByAddress = new CHash<const void*, CScript*, CHashAddressKey>();
        // A cache without its block refuses every entry: each lookup is then made afresh.
        (void)g_ScriptsByAddress->Init(8);
    }
    if (auto* found = g_ScriptsByAddress->Find(f)) return found->value;
    CScript* script = Script_FindByCode(f);
    (void)g_ScriptsByAddress->Insert(f, script); // a cache: a refused entry is looked up again next time
    return script;
}

// Releases the counted copies of a call's arguments, also when the callee throws: the argument array
// is built element by element with RValue_InitUnset and taken down with RValue_ReleaseLocal.
struct ArgumentCopies {
    RValue* values;
    int32_t count;
    ~ArgumentCopies() {
        for (int32_t i = 0; i < count; ++i)
            RValue_ReleaseLocal(&values[i]);
    }
};

} // namespace

RValue* VM_CallBuiltin(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc, int32_t index,
                       RValue** args) {
    const int32_t count = argc > 0 ? argc : 0;
    ArgumentBlock<RValue> block(count);
    RValue* const values = block.Data();
    if (values == nullptr) return result;
    for (int32_t i = 0; i < count; ++i)
        values[i] = *args[i];
    // A built-in may replace or release its arguments (script_execute hands them to the script it
    // runs): what they hold afterwards goes back to the caller's values, also when an error leaves.
    struct WriteBack {
        RValue* values;
        RValue** args;
        int32_t count;
        ~WriteBack() {
            for (int32_t i = 0; i < count; ++i)
                *args[i] = values[i];
        }
    } writeBack{values, args, count};
    RValue_FreeAndSetUndefined(result);
    BuiltinFunction* record = nullptr;
    BuiltinFunctionPtr function = nullptr;
    if (!Function_GetById(index, &record, &function, nullptr) || function == nullptr) return result;
    const ScopedValue<const char*> current(g_pCurrentBuiltinName, record->name);
    const ProfilerScope section(PROFILER_BUILTIN, index);
    function(result, self, other, argc, values);
    return result;
}

RValue* VM_CallMethodValue(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                           const RValue* callee, RValue** args) {
    const int32_t count = argc > 0 ? argc : 0;
    const uint32_t kind = RValue_GetKind(callee);
    if (kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL) {
        const int32_t n = RValue_ToInt32(callee);
        const bool builtin = n >= 0 && n < g_BuiltinFunctions.count;
        const bool script = n >= FUNCTION_ID_SCRIPT_BASE && Script_Exists(n);
        if (!builtin && !script) {
            Code_RaiseError("attempting to call invalid function with script index %d", n);
            return result;
        }
        if (builtin && !Function_CheckArguments(n, count)) return result;
        // What the method built-in would make of the index, called at once.
        ArgumentBlock<RValue> block(count);
        RValue* const values = block.Data();
        if (values == nullptr) return result;
        ArgumentCopies copies{values, 0};
        for (int32_t i = 0; i < count; ++i, ++copies.count) {
            RValue_Copy(RValue_InitUnset(&values[i]), args[i]);
        }
        RValue_FreeAndSetUndefined(result);
        if (builtin) {
            g_BuiltinFunctions.records[n].function(result, self, other, count, values);
        } else {
            const ScriptArguments arguments{count, values};
            Script_Perform(n, self, other, count, result, &arguments);
        }
        return result;
    }
    if (kind != RVK_OBJECT || !Script_IsMethodObject(callee->obj)) {
        Code_RaiseErrorText("argument is not a method, unable to call");
        return result;
    }
    auto* method = static_cast<CScriptRef*>(callee->obj);
    RValue_FreeAndSetUndefined(result);
    if (method->nativeArrayEntry != nullptr) {
        QXObjectBase* callSelf = self;
        if (RValue_GetKind(&method->boundSelf) == RVK_OBJECT && method->boundSelf.obj != nullptr)
            callSelf = method->boundSelf.obj;
        method->nativeArrayEntry(callSelf, other, result, count, args);
        return result;
    }
    ArgumentBlock<RValue> block(count);
    RValue* const values = block.Data();
    if (values == nullptr) return result;
    ArgumentCopies copies{values, 0};
    for (int32_t i = 0; i < count; ++i, ++copies.count) {
        RValue_Copy(RValue_InitUnset(&values[i]), args[i]);
    }
    Script_CallFunctionObject(self, other, result, method, count, values);
    return result;
}

QXObjectBase* VM_GetScriptMethod(int32_t id) {
    if (id < FUNCTION_ID_SCRIPT_BASE) return nullptr;
    const int32_t n = id - FUNCTION_ID_SCRIPT_BASE;
    if (g_ScriptMethods == nullptr) {
        g_ScriptMethods = new CHashInt<QXObjectBase*>();
        // A cache without its block refuses every entry: each lookup is then made afresh.
        (void)g_ScriptMethods->Init(8);
    }
    if (auto* cached = g_ScriptMethods->Find(n)) return cached->value;
    QXObjectBase* answer = nullptr;
    if (CScript* script = Script_GetByIndex(n)) {
        answer = FunctionObjectOf(script, false);
    } else {
        for (CCode* code = g_pFirstCode; code != nullptr; code = code->next) {
            if (code->index != n) continue;
            if (code->statics == nullptr) code->statics = VM_CreateMethodObject();
            answer = code->statics;
            break;
        }
    }
    // A cache: the object is held by its script or code record, and a refused entry is found again.
    (void)g_ScriptMethods->Insert(n, answer);
    return answer;
}

void VM_MakeMethod(RValue* result, const void* f, QXObjectBase* boundSelf) {
    VM_CreateScriptRef(result);
    auto* method = static_cast<CScriptRef*>(result->obj);
    if (boundSelf != nullptr) {
        for (RValue* bound : {&method->boundValue, &method->boundSelf}) {
            bound->obj = boundSelf;
            bound->flags = 0;
            bound->kind = RVK_OBJECT;
        }
        GC_WriteBarrier(method, boundSelf);
    }
    method->nativeArrayEntry = reinterpret_cast<NativeArrayEntry>(const_cast<void*>(f));
    CScript* script = ScriptOfFunction(f);
    if (script == nullptr) return;
    if (script->codeIndex < 0) method->flags |= kConstructorFlag;
    method->staticStruct = FunctionObjectOf(script, true);
    GC_WriteBarrier(method, method->staticStruct);
}

QXObjectBase* VM_CreateStruct(RValue* result) {
    QXObjectBase* object = GC_AllocObject(g_InstanceVariableSlotCount, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    result->obj = object;
    result->flags = 0;
    result->kind = RVK_OBJECT;
    return object;
}

RefCountedString* VM_CreateString(RValue* result, const char* text) {
    RValue made{};
    made.kind = RVK_UNDEFINED;
    RValue_SetString(&made, text);
    result->str = made.str;
    result->kind = RVK_STRING;
    return made.str;
}

void VM_ForgetScriptCaches() {
    delete g_ScriptMethods;
    g_ScriptMethods = nullptr;
    delete g_ScriptsByAddress;
    g_ScriptsByAddress = nullptr;
}
