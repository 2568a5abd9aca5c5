// Calling a method object from native code.
//
// This holds the native part of the call: a method whose function is a native entry or a native
// array-form entry. Methods backed by script code run once the byte-code interpreter and the code
// records exist; until then such a call runs nothing and answers 0.
#pragma once

#include <cstdint>

class QXObjectBase;
class CScriptRef;
struct RValue;

// Calls the method with self (its bound self when it has one) and other, keeping self on the owner
// stack during a native call. Answers 0 (no script exception can be pending from native code here).
int32_t Script_CallFunctionObject(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method,
                                  int32_t argc, RValue* args);
// Calls a method value with self as self and other; answers 1 without calling when the value does not
// hold a method object.
int32_t Script_CallMethod(QXObjectBase* self, RValue* result, const RValue* value, int32_t argc,
                          RValue* args);
// True when the object is a method object (object kind 3).
bool Script_IsMethodObject(const QXObjectBase* object);
