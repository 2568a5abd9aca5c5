// Entry points through which compiled game code calls functions and makes values: built-ins by
// index, callable values, the function objects of scripts, methods, structs and strings. Main thread only.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// Calls built-in index with the arguments copied bitwise; what the built-in leaves in them (it may
// replace or release them, as a script it hands them to does) is copied back to the caller's values,
// which the caller still owns. result is released and set undefined first. The registry's name is
// the current built-in name for the call and is restored after it, also when the built-in throws.
RValue* VM_CallBuiltin(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc, int32_t index,
                       RValue** args);

// Calls a callable value: a method object, or a number naming a built-in or a script (100000 + n).
// A number that names neither raises "attempting to call invalid function with script index %d"; a
// value that is not a method raises "argument is not a method, unable to call"; a built-in number
// with fewer arguments than the built-in takes raises "%s() - wrong number of arguments"; result is
// left untouched in these cases. A method bound to an object runs with that object as self.
RValue* VM_CallMethodValue(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                           const RValue* callee, RValue** args);

// The function object of script id (100000 + index), made on first use; for an index without a
// script, the statics object of the first live code record of that code index. Null for ids below
// 100000 and for indexes that name nothing. Answers are cached by index.
QXObjectBase* VM_GetScriptMethod(int32_t id);

// Makes result (not released) a method of the compiled script function f, bound to boundSelf when it
// is given. The script that f belongs to gives the method its static struct and, when it is a
// constructor, the constructor flag.
void VM_MakeMethod(RValue* result, const void* f, QXObjectBase* boundSelf);

// Makes result (not released) an object value of a new empty struct with the game's instance-name
// count of slots; answers the struct.
QXObjectBase* VM_CreateStruct(RValue* result);
// Makes result a string of a new record copying text; the old contents are not released and the
// flags are kept. Answers the record.
struct RefCountedString;
RefCountedString* VM_CreateString(RValue* result, const char* text);

// Forgets the cached script function objects and method lookups (a new game file's scripts).
void VM_ForgetScriptCaches();
