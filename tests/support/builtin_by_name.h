// The function of a registered built-in, looked up by name as a test calls it.
#pragma once

#include <gtest/gtest.h>

#include "runtime/code_function.h"

// The first built-in registered under name; null (and a failed expectation naming it) when none is.
inline BuiltinFunctionPtr BuiltinByName(const char* name) {
    BuiltinFunctionPtr function = nullptr;
    EXPECT_TRUE(Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr))
        << "no built-in named " << name;
    return function;
}
