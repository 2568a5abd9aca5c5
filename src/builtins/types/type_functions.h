// The bodies of the type, method and weak-reference built-ins, for their registration tables.
#pragma once

#include "runtime/registries/code_function.h"

namespace typefn {

using Builtin = BuiltinBody;

// Kind predicates, typeof, instanceof and qxAsm (type_predicates.cpp).
Builtin IsBool, IsReal, IsString, IsArray, IsUndefined, IsInt32, IsInt64, IsPtr, IsNumeric, IsStruct,
    IsCallable, IsMethod, IsNan, IsInfinity, TypeOf, InstanceOf, IsInstanceOf, QxAsm;

// Method values (method_builtins.cpp).
Builtin Method, MethodCall, MethodGetIndex, MethodGetSelf;

// Weak references (weak_ref_builtins.cpp).
Builtin WeakRefCreate, WeakRefAlive, WeakRefAnyAlive;

} // namespace typefn
