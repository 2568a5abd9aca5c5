// The built-in function registry: every native built-in of the scripting language, registered once
// at start-up under its script-visible name. A built-in's id is its place in the table.
//
// Function ids share one space with scripts and extension functions:
//   0 .. count-1     built-in, by registration order
//   100000 + n       script n of the script table
//   500000 + n       native extension function n
//   -1               none
// Names are bound to ids at load; nothing outside the running process depends on the numbers.
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;

// Every built-in: (result, self instance or struct, other, argument count, arguments). It writes its
// result into result.
using BuiltinBody = void(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
using BuiltinFunctionPtr = BuiltinBody*;

// Longest name the registry stores; the longest registered name has exactly this many characters.
constexpr int32_t BUILTIN_NAME_MAX = 64;

struct BuiltinFunction {
    char name[BUILTIN_NAME_MAX + 1]; // NUL-terminated, compared byte for byte
    BuiltinFunctionPtr function;
    int32_t argumentCount; // -1: any number
    bool flag;             // the registration's flag, kept with the record; calls never read it
};

struct BuiltinFunctionTable {
    BuiltinFunction* records;
    int32_t count;
    int32_t capacity;
};
extern BuiltinFunctionTable g_BuiltinFunctions;

// Appends a record (capacity grows by 500 when full), with the registration's flag (set for load_csv
// and the layer built-ins). Duplicates are kept; lookups find the first.
// A null or empty name, or one longer than BUILTIN_NAME_MAX, is refused with a line on the debug
// console.
void Function_Add(const char* name, BuiltinFunctionPtr function, int32_t argumentCount, bool flag = false);

// The index of the first built-in of that name, or -1 (also for a null name). Function_Find
// (script/extensions/function_lookup.h) resolves a name over scripts and extension functions too.
int32_t Function_FindBuiltin(const char* name);

// For 0 <= id < count fills the outputs that are not null from record id and answers true; for any
// other id writes nothing and answers false.
inline bool Function_GetById(int32_t id, BuiltinFunction** record, BuiltinFunctionPtr* function,
                             int32_t* argumentCount) {
    if (id < 0 || id >= g_BuiltinFunctions.count) return false;
    BuiltinFunction& found = g_BuiltinFunctions.records[id];
    if (record != nullptr) *record = &found;
    if (function != nullptr) *function = found.function;
    if (argumentCount != nullptr) *argumentCount = found.argumentCount;
    return true;
}

// Whether count arguments are enough for built-in id (0 <= id < count of records): at least the
// number it takes, or any number for -1. A built-in reads the arguments it takes at fixed places, so
// a call with fewer would read past the arguments given; callers that pass a script's count check
// it first.
inline bool Function_ArgumentsSuffice(int32_t id, int32_t count) {
    return count >= g_BuiltinFunctions.records[id].argumentCount;
}
// Raises "%s() - wrong number of arguments" with the built-in's name and answers false when count
// arguments are not enough for built-in id; else answers true.
bool Function_CheckArguments(int32_t id, int32_t count);
// The same for a call through a method value whose builtinIndex is id; true for -1 (no built-in) and
// for an id the table no longer holds.
bool Function_CheckMethodArguments(int32_t id, int32_t count);

// Replaces the function of the first record named name; the argument count stays. No match: nothing.
void Function_Replace(const char* name, BuiltinFunctionPtr function);

// Frees the table; count and capacity become 0.
void Function_FreeTable();
