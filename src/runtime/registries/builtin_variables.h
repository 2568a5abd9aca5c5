// The registry of built-in variables (x, speed, room, score ...): a fixed table of 500 records
// whose index is the variable's id, and a name map that finds a record by name. The instance list
// is registered first, so ids below g_InstanceBuiltinCount belong to instances and the others are
// game-wide. Main thread only.
//
// This holds the records and their lookups; the getters and setters and the registration of the
// engine's lists come with the variables themselves.
#pragma once

#include <cstdint>

class QXObjectBase;
class Variable_NameMap;
struct RValue;

// Array variables take the index as unsigned and read element 0 for any index not below their
// length, ARRAY_INDEX_NONE included.
// Getter: writes a complete value into out and answers true; answers false when it raised a script
// error. Setter: answers false when it raised a script error; keeps no reference to value, except
// string variables that store the string with its count raised.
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
// The number of built-in variables that belong to instances; fixed once the lists are registered.
extern int32_t g_InstanceBuiltinCount;

// Empties the registry and makes a new name map (capacity 128); the lists register after it.
void Variable_BuiltIn_Init();

// Registers a variable under the next id. The 501st is refused with the message "INTERNAL ERROR:
// Adding too many variables" on the release console and false. Memory refused for its name or its
// entry in the name map (answered null) throws std::bad_alloc, nothing registered.
bool Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// The id of the variable of that name, or -1. The text is compared, not only the hash, so a game
// variable whose name merely hashes like a built-in's stays a game variable.
int32_t Variable_BuiltIn_Find(const char* name);
// The name of id, or "<unknown built-in variable>" outside the registry.
const char* Variable_BuiltIn_GetName(int32_t id);
// Frees every name, empties the registry and frees the global defined-flags table (shut-down).
void Variable_BuiltIn_Free();

// The name map of the registry (null before the first registration), for the integrity check.
const Variable_NameMap* Variable_BuiltIn_NameMap();

// Reads built-in variable id with its getter (self passed through); out becomes unset first. False
// for an id that names no registered built-in: ids come from patched byte code and compiled
// records, and one outside the registry reads nothing rather than a stray record.
bool Variable_GetBuiltIn(QXObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out);
