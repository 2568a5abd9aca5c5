#include "script/calls/callable_args.h"

#include "base/memory/scratch.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"
#include "script/extensions/function_lookup.h"
#include "script/code/script_table.h"

namespace {

bool IsFunctionIndexKind(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL;
}

bool NamesFunction(int32_t id) {
    if (id >= 0 && id < g_BuiltinFunctions.count) return true;
    return id >= FUNCTION_ID_SCRIPT_BASE && id - FUNCTION_ID_SCRIPT_BASE < Script_Count();
}

} // namespace

bool RValue_IsCallable(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    if (kind == RVK_OBJECT) return Script_IsMethodObject(value->obj);
    if (!IsFunctionIndexKind(kind)) return false;
    return NamesFunction(RValue_ToInt32(value)); // these kinds convert without an error
}

const RValue* Arg_GetCallable(const RValue* args, int index, QXObjectBase* self, QXObjectBase* other) {
    const RValue* value = &args[index];
    const uint32_t kind = RValue_GetKind(value);
    if (kind == RVK_OBJECT && Script_IsMethodObject(value->obj)) return value;
    int32_t methodId = -1;
    BuiltinFunctionPtr method = nullptr;
    if (IsFunctionIndexKind(kind) && RValue_IsCallable(value) && Function_Find("method", &methodId) &&
        Function_GetById(methodId, nullptr, &method, nullptr)) {
        auto* result = static_cast<RValue*>(Scratch_Alloc(sizeof(RValue)));
        if (result == nullptr) return nullptr;
        result->ptr = nullptr;
        result->flags = 0;
        result->kind = RVK_UNDEFINED;
        RValue methodArgs[2];
        methodArgs[0].ptr = nullptr;
        methodArgs[0].flags = 0;
        methodArgs[0].kind = RVK_UNDEFINED;
        methodArgs[1].val = RValue_ToInt32(value);
        methodArgs[1].flags = 0;
        methodArgs[1].kind = RVK_NUMBER;
        method(result, self, other, 2, methodArgs);
        if (RValue_GetKind(result) == RVK_OBJECT && Script_IsMethodObject(result->obj)) return result;
    }
    Code_RaiseError("%s :: argument %d is neither a method or a function", Arg_CurrentBuiltinName(), index);
    return nullptr;
}
