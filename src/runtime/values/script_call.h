// Calling method objects and accessor pairs from native code.
//
// A method's function is a native entry, a native array-form entry (the form of compiled script
// functions) or a script record, which the script layer runs through the record call it installs.
//
// Calls answer a JSStatus (js_number.h): JS_PENDING while a script exception is unwinding.
#pragma once

#include <cstdint>

class QXObjectBase;
class CScriptRef;
struct RValue;

// Set while a script exception unwinds the interpreter's frames (the script layer's throw sets and
// clears it); the call paths answer JS_PENDING while it is set.
extern bool g_JSUnwinding;
inline bool JS_IsUnwinding() {
    return g_JSUnwinding;
}

// Runs a method whose function is a script record (method->script), with self already resolved;
// without one installed such a call runs nothing.
using ScriptRecordCall = void (*)(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method,
                                  int32_t argc, RValue* args);
void Script_SetRecordCall(ScriptRecordCall call);

// Calls the method with self (its bound self when that holds an object) and other, keeping self on
// the owner stack during a native call. Answers JS_DONE, JS_PENDING when a script exception is
// pending, or JS_FAILED when an array-form native is not called because memory for its argument
// pointers was refused (reported as out of memory). result should start undefined. The function may replace the
// values in args (a script's stores into its parameters release the old ones): pass values that the
// caller owns and releases after the call, never bitwise copies of values it still holds.
int32_t Script_CallFunctionObject(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method,
                                  int32_t argc, RValue* args);
// Calls a method value with self as self and other; answers 1 without calling when the value does not
// hold a method object.
int32_t Script_CallMethod(QXObjectBase* self, RValue* result, const RValue* value, int32_t argc,
                          RValue* args);
// The same with a separate other.
int32_t Script_CallMethodSelfOther(QXObjectBase* self, QXObjectBase* other, RValue* result,
                                   const RValue* value, int32_t argc, RValue* args);
// A method object of a callable value that holds none (a number naming a built-in or a script), which
// only the script layer can tell and make; it installs the maker. False, with *method undefined, when
// the value names nothing callable or no maker is installed; else *method holds the method (the caller
// releases it).
using CallableMethodMaker = bool (*)(const RValue* value, RValue* method);
void Script_SetCallableMethodMaker(CallableMethodMaker maker);
bool Script_MakeCallableMethod(const RValue* value, RValue* method);
// The declared argument count of a function: its "length" member (own or inherited, read by id) as
// a whole number from 0 to 8191; 0 without one.
int32_t Script_FunctionLength(QXObjectBase* function);
// True when the object is a method object (object kind 3).
bool Script_IsMethodObject(const QXObjectBase* object);

// A getter or setter of the built-in form: (self, 0, result) or (self, 0, value).
using CppBuiltinAccessor = void (*)(QXObjectBase* self, int32_t index, RValue* value);

// Calls the getter of the accessor pair that accessor holds into result, with self as self and
// other and no arguments; result becomes undefined when the pair has no getter (or accessor holds
// no pair). A getter object that has no function of its own is called through the pointer in its
// "[[Call_Cpp_Builtin]]" property.
int32_t JS_CallGetter(QXObjectBase* self, RValue* result, const RValue* accessor);
// The same for the setter, with the one argument value; its result is discarded. Without a setter
// nothing runs.
int32_t JS_CallSetter(QXObjectBase* self, const RValue* value, const RValue* accessor);
