/*
 * Decides whether a value can be called and turns function indices into method values. A value is
 * sorted by kind first, and only number kinds are converted to an id and checked against the
 * built-in and script tables. Making a method calls the registered built-in "method" directly, so
 * that built-in must be registered before an index can be accepted as an argument.
 */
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
    // The base test comes first, so the subtraction yields an index from 0: with base 100000 and 3
    // scripts, 100002 passes and 100003 does not.
    return id >= FUNCTION_ID_SCRIPT_BASE && id - FUNCTION_ID_SCRIPT_BASE < Script_Count();
}

} // namespace

bool RValue_IsCallable(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    if (kind == RVK_OBJECT) return Script_IsMethodObject(value->obj);
    if (!IsFunctionIndexKind(kind)) return false;
    return NamesFunction(RValue_ToInt32(value)); // these kinds convert without an error
}

bool Script_MakeFunctionMethod(const RValue* value, RValue* method, QXObjectBase* self, QXObjectBase* other) {
    int32_t methodId = -1;
    BuiltinFunctionPtr make = nullptr;
    if (!IsFunctionIndexKind(RValue_GetKind(value)) || !RValue_IsCallable(value) ||
        !Function_Find("method", &methodId) || !Function_GetById(methodId, nullptr, &make, nullptr))
        return false;
    RValue_SetUndefined(method);
    RValue makeArgs[2];
    // The undefined first argument is what leaves the method bound to no self.
    RValue_SetUndefined(&makeArgs[0]);
    // hazards: no-script: a function index is of a number kind, which converts without script code.
    RValue_SetReal(&makeArgs[1], RValue_ToInt32(value));
    make(method, self, other, 2, makeArgs);
    // The built-in's answer is checked, because any other value must be released here and reported
    // as a failure.
    if (RValue_GetKind(method) == RVK_OBJECT && Script_IsMethodObject(method->obj)) return true;
    RValue_FreeAndSetUndefined(method);
    return false;
}

const RValue* Arg_GetCallable(const RValue* args, int index, QXObjectBase* self, QXObjectBase* other) {
    const RValue* value = &args[index];
    const uint32_t kind = RValue_GetKind(value);
    if (kind == RVK_OBJECT && Script_IsMethodObject(value->obj)) return value;
    if (IsFunctionIndexKind(kind) && RValue_IsCallable(value)) {
        auto* result = static_cast<RValue*>(Scratch_Alloc(sizeof(RValue)));
        if (result == nullptr) return nullptr;
        RValue_SetUndefined(result);
        if (Script_MakeFunctionMethod(value, result, self, other)) return result;
    }
    // Reached for values of other kinds, for numbers that name nothing and when the method could
    // not be made.
    Code_RaiseError("%s :: argument %d is neither a method or a function", Arg_CurrentBuiltinName(), index);
    return nullptr;
}
