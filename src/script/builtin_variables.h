// The registry of built-in variables (x, speed, room, score ...): a fixed table of 500 records
// whose index is the variable's id, and a name map that finds a record by name.
//
// This holds the records and their lookups; the getters and setters, the access rules and the
// registration of the engine's lists come with the variables themselves.
#pragma once

#include <cstdint>

#include "runtime/rvalue.h"

class QXObjectBase;

using BuiltinVariableGetter = bool (*)(QXObjectBase* self, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(QXObjectBase* self, int32_t arrayIndex, RValue* value);

struct BuiltinVariable {
    char* name; // own copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter; // null for read-only variables
    bool writable;                // exactly when a setter is present
};

constexpr int32_t kMaxBuiltinVariables = 500;

extern BuiltinVariable g_BuiltinVariables[kMaxBuiltinVariables];
extern int32_t g_BuiltinVariableCount;

// Registers a variable under the next id. The 501st is refused with the message "INTERNAL ERROR:
// Adding too many variables" on the release console and false.
bool Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// The id of the variable whose name has the same 31-bit hash, or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// The name of id, or "<unknown built-in variable>" outside the registry.
const char* Variable_BuiltIn_GetName(int32_t id);
// Frees every name and empties the registry (shut-down).
void Variable_BuiltIn_Free();
