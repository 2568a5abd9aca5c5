// Built-ins called by name as script code calls them, for the fuzz targets: no self or other, the
// arguments stay the caller's, and a script error the built-in raises ends the call with the result
// as far as it got (undefined when it set none).
#pragma once

#include "runtime/conversions/arg_access.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string_view>

inline RValue FuzzNumber(double x) {
    RValue value{};
    value.val = x;
    value.kind = RVK_NUMBER;
    return value;
}

// A string value holding a copy of the bytes (released by the caller).
inline RValue FuzzText(std::string_view text) {
    RValue value{};
    RValue_SetString(&value, std::string(text).c_str());
    return value;
}

// The registered built-in of that name (a literal), looked up once; a missing one ends the run.
inline BuiltinFunctionPtr FuzzBuiltin(const char* name) {
    static std::map<const char*, BuiltinFunctionPtr> s_functions;
    BuiltinFunctionPtr& function = s_functions[name];
    if (function == nullptr && !Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr))
        std::abort();
    return function;
}

inline RValue FuzzCall(const char* name, std::initializer_list<RValue> args) {
    RValue values[8];
    if (args.size() > 8) std::abort();
    std::copy(args.begin(), args.end(), values);
    RValue result{};
    result.kind = RVK_UNDEFINED;
    g_pCurrentBuiltinName = name;
    try {
        FuzzBuiltin(name)(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), values);
    } catch (const QXKVLException&) {
    }
    return result;
}

// The number the built-in answers, -1 for any other result (which is released).
inline double FuzzCallNumber(const char* name, std::initializer_list<RValue> args) {
    RValue result = FuzzCall(name, args);
    const double number = RValue_GetKind(&result) == RVK_NUMBER ? result.val : -1;
    RValue_FreeAndSetUndefined(&result);
    return number;
}

// Calls the built-in and drops its result.
inline void FuzzRun(const char* name, std::initializer_list<RValue> args) {
    RValue result = FuzzCall(name, args);
    RValue_FreeAndSetUndefined(&result);
}
