// Plain structs, their shared "Object" and "Function" prototypes, function objects over native
// code, `arguments` objects, the struct text form and error objects.
//
// The shared prototypes are built on first use and kept in the collector's root container. Objects
// are made on the main thread; nothing here runs a collection, so a new object needs no other root
// while it is filled.
#pragma once

#include <cstdint>

#include "runtime/values/script_ref.h"

class QXObjectBase;
struct RValue;

// Gives object the three default property hooks.
void JS_InstallDefaultHooks(QXObjectBase* object);

// out (overwritten, not released) := a new plain struct: class "Object", extensible, the default
// hooks and the shared Object prototype, whose "toString" (flags 6) is a function object over
// JS_StructToString.
void JS_NewObject(RValue* out);
// The shared Function prototype (class "Function", its prototype the shared Object prototype).
QXObjectBase* JS_GetFunctionPrototype();
// A new Object prototype built afresh the same way (class "Object", no prototype, the default hooks,
// its own "toString" function), for the prototypes that other records derive from.
QXObjectBase* Script_GetObjectPrototype();

// A method object of class "Function" with the Function prototype, the default hooks, the native
// entry, the default instance test and a "length" property (flags 0). With constructor set it is
// flagged as a constructor whose construct entry makes a plain struct.
CScriptRef* Script_NewFunctionObject(NativeEntry entry, int32_t length, bool constructor);

// The default instance test of function objects: 0 when value holds no object, 2 when function's
// prototype slot (id 0) holds no object, 1 when that prototype is on the value's prototype chain,
// else 0.
int32_t JS_DefaultInstanceTest(CScriptRef* function, const RValue* value);

// out (overwritten) := an "Arguments" object for a call of function with count values: the
// arguments get hook, "length" = count (flags 6), an element object (kind 5) of max(function's
// "length", count) values in slot 1 (copies of the values with flags 7, then undefined) and, unless
// omitCallee, "callee" = function (flags 6) defined through the define hook. function may be null.
void JS_BuildArguments(RValue* out, CScriptRef* function, int32_t count, const RValue* values,
                       bool omitCallee);

// The native toString of structs: "{ name : value, ... }" over the own slots that are not unset,
// in slot-map order; strings quoted, undefined as undefined, accessor getters called, a struct that
// is already being printed as the quoted text "Warning: recursive struct found". An empty struct
// gives "{  }".
void JS_StructToString(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);

// out (overwritten) := an error: a plain struct of class "Error" with the given prototype (may be
// null), "message" (the first value's text, or ""), "name" and "callstack" (""), all with flags 0,
// and in slot 0 a plain struct whose "constructor" (flags 6) is the error.
void JS_NewError(const char* name, QXObjectBase* prototype, RValue* out, int32_t count, const RValue* values);
