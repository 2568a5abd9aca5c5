/*
 * Runs, looks up and names functions through one numeric id space: built-ins below
 * FUNCTION_ID_SCRIPT_BASE, scripts from it upwards. Both execute functions reduce their arguments
 * to an id, a count and a run of values, then hand these to CallById, which picks the table and
 * makes the call. One passes on the caller's remaining arguments, the other owned copies of an
 * array slice that must be released on return and on error. The name lookup also takes a method
 * value, whose name it may resolve and store in the method.
 */
#include "script/builtins/script_builtins.h"

#include <algorithm>

#include "base/memory/memory_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"
#include "script/code/script_table.h"

namespace {

void SetText(RValue* result, const char* text) {
    RValue_SetString(result, text);
}

// Calls the built-in or script id with count values; a built-in gets result directly, a script a
// local result that is copied out. An id that names neither raises the non-existing script error; a
// built-in given fewer arguments than it takes raises its wrong-number error and is not called.
void CallById(int32_t id, RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t count,
              RValue* values) {
    // An id from g_BuiltinFunctions.count up to the base matches neither branch and ends in the
    // error below; the count test also keeps records[id] in bounds.
    if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE && id < g_BuiltinFunctions.count) {
        if (Function_CheckArguments(id, count))
            g_BuiltinFunctions.records[id].function(result, self, other, count, values);
        return;
    }
    if (id >= FUNCTION_ID_SCRIPT_BASE && Script_Exists(id)) {
        // The local starts undefined, so a script that sets no result yields undefined, and result
        // stays untouched if the script throws.
        RValue local{};
        local.kind = RVK_UNDEFINED;
        const ScriptArguments arguments{count, values};
        try {
            Script_Perform(id, self, other, count, &local, &arguments);
        } catch (...) {
            RValue_FreeAndSetUndefined(&local);
            throw;
        }
        RValue_Copy(result, &local);
        RValue_FreeAndSetUndefined(&local);
        return;
    }
    Code_RaiseErrorText("Trying to execute non-existing script.");
}

} // namespace

void F_ScriptExecute(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    if (argc < 1) {
        Code_RaiseErrorText("Trying to execute non-existing script.");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    // The id is dropped from the run: with three arguments the callee gets count 2 and values
    // starting at args[1].
    CallById(id, result, self, other, argc - 1, args + 1);
}

void F_ScriptExecuteExt(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    const RValue* items = nullptr;
    int32_t length = 0;
    const bool haveArray = argc >= 2 && RValue_GetKind(&args[1]) == RVK_ARRAY;
    if (haveArray && args[1].arr != nullptr) {
        items = args[1].arr->items;
        length = args[1].arr->length;
    }
    if (argc >= 3) {
        const int32_t offset = Arg_GetInt32(args, 2);
        // An offset equal to length passes and selects no elements.
        if (offset < 0 || offset > length) {
            Code_RaiseError("array base offset %d is out of range 0..%d", offset, length);
            return;
        }
        if (items != nullptr) items += offset;
        length -= offset;
    }
    // With 5 elements and offset 2, length is 3 here: a requested count of 10 becomes 3, and -4
    // becomes 0.
    if (argc >= 4) length = std::max(0, std::min(length, Arg_GetInt32(args, 3)));
    if (!haveArray) {
        Code_RaiseErrorText("script_execute_ext : argument 2 is not an array");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    RValue* copies = nullptr;
    // For an empty slice copies stays null, and the callee gets count 0.
    if (length > 0) {
        copies = static_cast<RValue*>(
            MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(length), __FILE__, __LINE__, true));
        if (copies == nullptr) return;
        // The callee may replace its arguments, so it gets copies and the array's own elements are
        // not overwritten.
        for (int32_t i = 0; i < length; ++i) {
            copies[i].kind = RVK_UNDEFINED;
            RValue_Copy(&copies[i], &items[i]);
        }
    }
    auto releaseCopies = [&] {
        for (int32_t i = 0; i < length; ++i)
            RValue_FreeAndSetUndefined(&copies[i]);
        MemoryManager_Free(copies);
    };
    try {
        CallById(id, result, self, other, length, copies);
    } catch (...) {
        releaseCopies();
        throw;
    }
    releaseCopies();
}

void F_ScriptExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t id = argc >= 1 ? Double_ToInt32(Arg_GetReal(args, 0)) : -1;
    // The id is read before result is released; without an argument, -1 is looked up.
    RValue_FreeAndSetUndefined(result);
    result->kind = RVK_NUMBER;
    result->val = Script_Exists(id) ? 1.0 : 0.0;
}

void F_ScriptGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc >= 1 && RValue_GetKind(&args[0]) == RVK_OBJECT && args[0].obj != nullptr &&
        args[0].obj->objectKind == OBJECT_KIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(args[0].obj);
        // A method without a stored name is looked up by its native entry, and the name found is
        // kept in the method for later calls.
        if (method->functionName == nullptr && method->nativeArrayEntry != nullptr) {
            const CScript* script =
                Script_FindByCode(reinterpret_cast<const void*>(method->nativeArrayEntry));
            if (script != nullptr) method->functionName = Script_StripPrefix(script->name);
        }
        if (method->functionName != nullptr) SetText(result, method->functionName);
        return;
    }
    const int32_t id = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
    // Scripts are tested before built-ins, so an id at or above the base cannot index the built-in
    // records.
    if (id < 0)
        SetText(result, "<undefined>");
    else if (id >= FUNCTION_ID_SCRIPT_BASE)
        SetText(result, Script_GetName(id));
    else if (id < g_BuiltinFunctions.count)
        SetText(result, g_BuiltinFunctions.records[id].name);
    else
        SetText(result, "<unknown>");
}
