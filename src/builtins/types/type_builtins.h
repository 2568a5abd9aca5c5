// Kind predicates, typeof and instanceof, method values (making, calling and inspecting them, and
// the cache of unbound methods) and weak references.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// Registers is_bool ... is_instanceof, method, method_call, method_get_index, method_get_self and
// qxAsm (Function_Math_Init calls it first).
void Type_AddFunctions();
// Registers weak_ref_create, weak_ref_alive and weak_ref_any_alive (Function_Math_Init calls it last).
void WeakRef_AddFunctions();

// The function id of a method value: 100000 + the index of the script it runs (searched from the
// last script down), the index of the built-in whose entry it wraps (from the last down), else -1.
int32_t Method_GetFunctionIndex(const RValue* method);

// Adds or replaces the cached unbound method of a function id; the method stays alive as a root. False,
// the cache as it was, when the root set or the cache cannot take it (the out-of-memory report made).
[[nodiscard]] bool MethodCache_Insert(int32_t id, QXObjectBase* method);
// The cached unbound method of a function id, or null.
QXObjectBase* MethodCache_Find(int32_t id);
