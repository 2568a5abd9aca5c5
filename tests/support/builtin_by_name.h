// The function of a registered built-in, looked up by name as a test calls it, and calls through it.
#pragma once

#include <gtest/gtest.h>

#include "runtime/registries/code_function.h"
#include "support/test_values.h"

#include <vector>

// The first built-in registered under name; null (and a failed expectation naming it) when none is.
inline BuiltinFunctionPtr BuiltinByName(const char* name) {
    BuiltinFunctionPtr function = nullptr;
    EXPECT_TRUE(Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr))
        << "no built-in named " << name;
    return function;
}

// Calls that built-in with the arguments (which stay the caller's) and no self or other; the result
// is held for the caller.
inline testvalues::Held CallBuiltin(const char* name, std::vector<RValue> args = {}) {
    testvalues::Held result;
    BuiltinByName(name)(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result;
}

// The same for a built-in that answers a number: that number (and a failed expectation for any other
// kind of result).
inline double CallBuiltinNumber(const char* name, std::vector<RValue> args = {}) {
    testvalues::Held result = CallBuiltin(name, std::move(args));
    EXPECT_EQ(RValue_GetKind(result.get()), RVK_NUMBER) << name;
    return result.get()->val;
}

// Real arguments from numbers.
inline std::vector<RValue> Reals(const std::vector<double>& numbers) {
    std::vector<RValue> values;
    for (double number : numbers)
        values.push_back(testvalues::Real(number));
    return values;
}
