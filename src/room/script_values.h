// Script values that cameras and layers hold (begin, end and update scripts, effect values): the check
// that a value names a script, and the store that keeps an object value reachable through the
// holder's collector proxy. Main thread only.
#pragma once

#include "runtime/values/rvalue.h"

class QXObjectBase;

// True for a number, a 32-bit or 64-bit integer or a bool (a script index) and for a method object;
// anything else raises "%s :: invalid script reference" with name and answers false.
bool ScriptRef_Check(const RValue* value, const char* name);

// True when the value is an object value (it needs the holder's proxy to stay alive).
inline bool ScriptValue_IsObject(const RValue* value) {
    return RValue_GetKind(value) == RVK_OBJECT;
}

// slot := a copy of value (references taken), the old value released, with proxy (which may be null)
// as the collector's current owner meanwhile.
void ScriptValue_Store(RValue* slot, const RValue* value, QXObjectBase* proxy);

// A number value of -1: no script.
inline RValue ScriptValue_None() {
    RValue value{};
    RValue_SetReal(&value, -1);
    return value;
}
