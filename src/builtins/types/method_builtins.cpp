// Method values: making them (bound or unbound) for scripts and built-ins, calling them with the
// elements of an array, and asking them for their function id and bound self. Also the cache of
// unbound methods.
#include "builtins/arrays/array_support.h"
#include "builtins/types/type_builtins.h"
#include "builtins/types/type_functions.h"

#include "base/containers/hash.h"
#include "base/memory/memory_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/js_number.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"
#include "script/code/code.h"
#include "script/vm/compiled_calls.h"
#include "script/code/script_table.h"
#include "script/vm/vm_hooks.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kConstructorFlag = 4;
constexpr int32_t kIdKindBit = 1 << 24;

// Targets a context number can name besides instances and objects.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetGlobal = -5;
constexpr int32_t kTargetUnbound = -16;

CHashInt<QXObjectBase*>* g_MethodCache = nullptr;

// The root container that kept them went: the cached methods are no longer kept, so forget them.
void ForgetRootedObjects() {
    delete g_MethodCache;
    g_MethodCache = nullptr;
}

void Bind(CScriptRef* method, QXObjectBase* target) {
    if (target == nullptr) return;
    for (RValue* bound : {&method->boundValue, &method->boundSelf}) {
        RValue_FreeAndSetUndefined(bound);
        bound->obj = target;
        bound->kind = RVK_OBJECT;
    }
    GC_WriteBarrier(method, target);
}

// The object a context names: *target stays null for no binding. False, after raising, when a
// number names no instance.
bool ResolveContext(const RValue* args, QXObjectBase* self, QXObjectBase* other, QXObjectBase** target) {
    *target = nullptr;
    const RValue* context = &args[0];
    const uint32_t kind = RValue_GetKind(context);
    if (kind == RVK_UNDEFINED) return true;
    if (kind == RVK_OBJECT) {
        *target = context->obj;
        return true;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    if (id == kTargetUnbound) return true;
    if (id == kTargetSelf) {
        *target = self;
    } else if (id == kTargetOther) {
        *target = other;
    } else if (id == kTargetGlobal) {
        *target = GC_GetGlobalObject();
    } else if (VM_InstanceHooks().collectWith != nullptr) {
        QXObjectBase** rest = nullptr;
        if (VM_InstanceHooks().collectWith(id, self, other, target, &rest) == 0) *target = nullptr;
        MemoryManager_Free(rest);
    }
    if (*target != nullptr) return true;
    Code_RaiseError("Unable to find instance for id %d", id);
    return false;
}

// The script a method runs: its record, or the script whose compiled function it calls.
CScript* ScriptOfMethod(const CScriptRef* method) {
    if (method->script != nullptr) return method->script;
    if (method->nativeArrayEntry != nullptr)
        return Script_FindByCode(reinterpret_cast<const void*>(method->nativeArrayEntry));
    return nullptr;
}

// result (released first) := a new method object running the script, bound to target when given.
void MakeScriptMethod(RValue* result, CScript* script, QXObjectBase* target) {
    RValue_FreeAndSetUndefined(result);
    if (script->compiledEntry != nullptr && script->compiledEntry->script != nullptr) {
        VM_MakeMethod(result, reinterpret_cast<const void*>(script->compiledEntry->script), target);
    } else {
        VM_CreateScriptRef(result);
        auto* method = static_cast<CScriptRef*>(result->obj);
        method->script = script;
        if (script->codeIndex < 0) method->flags |= kConstructorFlag;
        if (script->functionObject == nullptr) {
            script->functionObject = VM_CreateMethodObject();
            script->functionObject->className = script->name;
        }
        method->staticStruct = script->functionObject;
        GC_WriteBarrier(method, method->staticStruct);
        Bind(method, target);
    }
    static_cast<CScriptRef*>(result->obj)->functionName = Script_StripPrefix(script->name);
}

void SetObject(RValue* result, QXObjectBase* object) {
    RValue_FreeAndSetUndefined(result);
    result->obj = object;
    result->kind = RVK_OBJECT;
}

CScriptRef* MethodOf(const RValue* value) {
    if (RValue_GetKind(value) != RVK_OBJECT || value->obj == nullptr) return nullptr;
    return value->obj->objectKind == OBJECT_KIND_METHOD ? static_cast<CScriptRef*>(value->obj) : nullptr;
}

} // namespace

bool MethodCache_Insert(int32_t id, QXObjectBase* method) {
    if (GC_GetRootContainer() == nullptr) return true;
    GC_AddRootContainerListener(ForgetRootedObjects);
    if (g_MethodCache == nullptr) {
        g_MethodCache = new CHashInt<QXObjectBase*>();
        // A cache without its block refuses every insert, which is answered below.
        (void)g_MethodCache->Init(8);
    }
    // The new method is kept before it is cached, and the old one let go only once it is no longer cached.
    if (!GC_AddToRootContainer(method)) return false;
    auto* old = g_MethodCache->Find(id);
    QXObjectBase* previous = old != nullptr ? old->value : nullptr;
    if (!g_MethodCache->Insert(id, method)) {
        GC_RemoveFromRootContainer(method);
        return false;
    }
    if (previous != nullptr && previous != method) GC_RemoveFromRootContainer(previous);
    return true;
}

QXObjectBase* MethodCache_Find(int32_t id) {
    if (g_MethodCache == nullptr) return nullptr;
    auto* found = g_MethodCache->Find(id);
    return found != nullptr ? found->value : nullptr;
}

int32_t Method_GetFunctionIndex(const RValue* value) {
    const CScriptRef* method = MethodOf(value);
    if (method == nullptr) return -1;
    if (method->script != nullptr || method->nativeArrayEntry != nullptr) {
        for (int32_t i = Script_Count() - 1; i >= 0; --i) {
            const CScript* script = Script_GetByIndex(i);
            if (script == nullptr) continue;
            const bool runs = method->script != nullptr
                                  ? script == method->script
                                  : script->compiledEntry != nullptr &&
                                        script->compiledEntry->script == method->nativeArrayEntry;
            if (runs) return FUNCTION_ID_SCRIPT_BASE + i;
        }
        return -1;
    }
    for (int32_t i = g_BuiltinFunctions.count - 1; i >= 0 && method->nativeEntry != nullptr; --i)
        if (g_BuiltinFunctions.records[i].function == method->nativeEntry) return i;
    return -1;
}

namespace typefn {

void Method(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    QXObjectBase* target = nullptr;
    if (!ResolveContext(args, self, other, &target)) return;
    const RValue* function = &args[1];
    if (RValue_GetKind(function) == RVK_OBJECT) {
        const CScriptRef* method = MethodOf(function);
        if (method == nullptr) return;
        CScript* script = ScriptOfMethod(method);
        if (script == nullptr)
            RValue_Copy(result, function);
        else
            MakeScriptMethod(result, script, target);
        return;
    }
    const int32_t id = Arg_GetInt32(args, 1);
    if (target == nullptr) {
        if (QXObjectBase* cached = MethodCache_Find(id)) {
            SetObject(result, cached);
            return;
        }
    }
    if (id == -1) return;
    if ((id & 0xFFFFFF) < g_BuiltinFunctions.count) {
        const BuiltinFunction& record = g_BuiltinFunctions.records[id & 0xFFFFFF];
        CScriptRef* made = Script_NewFunctionObject(record.function, record.argumentCount, false);
        made->functionName = record.name;
        made->builtinIndex = id & 0xFFFFFF;
        Bind(made, target);
        SetObject(result, made);
        return;
    }
    if (id & kIdKindBit) return;
    CScript* script = id < FUNCTION_ID_SCRIPT_BASE ? Script_FindByCodeIndex(id)
                                                   : Script_GetByIndex(id - FUNCTION_ID_SCRIPT_BASE);
    if (script == nullptr) {
        SetObject(result, nullptr);
        return;
    }
    MakeScriptMethod(result, script, target);
    // A method the cache could not keep is not handed out: the call fails as one refused memory.
    if (target == nullptr && !MethodCache_Insert(id, result->obj)) RValue_FreeAndSetUndefined(result);
}

// The chosen elements of the array, in walk order, become the call's arguments. Positions outside
// the array (an offset still before it, a backward walk from just past its end) are not passed.
void MethodCall(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    if (argc < 2) return;
    if (RValue_GetKind(&args[1]) != RVK_ARRAY) {
        Code_RaiseErrorText("method_call : argument 1 must be an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[1].arr;
    const int32_t length = array != nullptr ? array->length : 0;
    int32_t offset = argc > 2 ? Arg_GetInt32(args, 2) : 0;
    const int32_t count = argc > 3 ? Arg_GetInt32(args, 3) : length;
    if (offset < 0) offset += length;
    const int32_t start = offset < length ? offset : length;
    arrays::ValueList values;
    if (count < 0) {
        const int64_t n = -static_cast<int64_t>(count) > start + 1 ? start + 1 : -static_cast<int64_t>(count);
        for (int64_t k = 0; k < n; ++k)
            if (const RValue* element = arrays::ItemIfPresent(array, static_cast<int32_t>(start - k)))
                values.Add(element);
    } else {
        // Positions before 0 hold nothing, however far back the start lies: the walk begins at 0.
        for (int64_t at = std::max(start, 0); at - start < count && at < length; ++at)
            if (const RValue* element = arrays::ItemIfPresent(array, static_cast<int32_t>(at)))
                values.Add(element);
    }
    std::vector<RValue*> pointers;
    for (int32_t i = 0; i < values.Count(); ++i)
        pointers.push_back(values.At(i));
    VM_CallMethodValue(self, other, result, values.Count(), &args[0], pointers.data());
}

void MethodGetIndex(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (JS_IsCallable(&args[0])) RValue_ReplaceWithReal(result, Method_GetFunctionIndex(&args[0]));
}

void MethodGetSelf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (!JS_IsCallable(&args[0])) return;
    const CScriptRef* method = MethodOf(&args[0]);
    if (method == nullptr || RValue_GetKind(&method->boundSelf) != RVK_OBJECT ||
        method->boundSelf.obj == nullptr)
        return;
    if (method->boundSelf.obj->objectKind == OBJECT_KIND_INSTANCE) {
        RValue_FreeAndSetUndefined(result);
        JS_ToNumber(result, &method->boundSelf, false);
        return;
    }
    RValue_Copy(result, &method->boundSelf);
}

} // namespace typefn
