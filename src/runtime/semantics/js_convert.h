// The script-object layer's conversions of a value: to a primitive, a 32-bit integer, text and a
// truth value, the callable test, the type name of `typeof` and the same-value test.
//
// Kind groups: the numeric kinds are number, int32, int64 and ref, and the integer kinds among them
// stand for the number of the same value everywhere here. The primitive kinds are number, string,
// undefined, int32, int64, null, bool and ref.
//
// Operations that can run script code answer a JSStatus (js_number.h). Results are overwritten
// without being released: pass a fresh or released value. Messages go through Code_RaiseError; when
// errors are muted the operation answers its failure status instead.
#pragma once

#include "runtime/semantics/js_number.h"

#include <cstdint>

class QXObjectBase;
struct RValue;

// Hints of F_JS_ToPrimitive; any other value means no hint.
enum JSHint : int { JS_HINT_NUMBER = 0, JS_HINT_STRING = 1, JS_HINT_NONE = -1 };

// Primitives are copied unchanged (a string shared). An object asks its own properties through the
// get hooks of its prototype chain, each read as JS_GetMethod does: hint string tries toString,
// then valueOf; hint number (or 7 or 10) valueOf alone; no hint valueOf alone, except for class
// "Date", which tries toString first. A callable answer is called with the object as self and other
// and no arguments; the first primitive it gives is the result. valueOf alone without a primitive
// gives NaN (done); the two-name order without one answers JS_FAILED without a message (the callers
// raise their own). An object value holding no object has no properties. Arrays, pointers, vectors,
// accessors, iterators and unset raise "unhandled type for F_JS_ToPrimitive (%d)" (JS_FAILED).
int F_JS_ToPrimitive(RValue* result, const RValue* value, int hint);

// JS_ToNumber, then: NaN, the infinities and 0 give 0; otherwise the number truncated toward zero
// and wrapped modulo 2^32 into the signed (JS_ToInt32) or unsigned (JS_ToUint32) range. The result
// is of kind number. A value without a number gives 0.
int JS_ToInt32(RValue* result, const RValue* value);
int JS_ToUint32(RValue* result, const RValue* value);

// Numeric kinds print "NaN", "Infinity", "-Infinity", "0" for either zero, else the shortest
// round-trip text; a string is shared; undefined "undefined", null "null", bool "true" or "false";
// an object converts to a primitive with hint string and prints that; other kinds "[[unknown]]".
int JS_ToString(RValue* result, const RValue* value);

// Numeric kinds: false for 0 and NaN; object true; string: non-empty text; bool: non-zero;
// undefined and null false. Other kinds raise "unhandled type (%d) for JS_ToBoolean" and give false.
bool JS_ToBoolean(const RValue* value);

// True for an object value holding a method object; false for the primitive kinds and unset. Other
// kinds raise "unhandled type for JS_IsCallable %d" and give false.
bool JS_IsCallable(const RValue* value);

// The answer of `typeof`: "number", "string", "undefined" (unset too), "function", "object" (null
// too), "boolean", or "[[unknown]]" for arrays, pointers, vectors, accessors and iterators.
const char* JS_TypeName(const RValue* value);

// The same-value test of property redefinition: equal kinds, and then numbers (integer kinds
// alike) equal and not NaN, texts byte-wise equal, bools equal, undefined and null always, objects
// identical; anything else is not the same.
bool JS_SameValue(const RValue* x, const RValue* y);

// The shared test of the primitive kinds.
bool JS_IsPrimitiveKind(uint32_t kind);
// The number a value of a numeric kind (or bool) stands for.
double JS_NumberOf(const RValue* value);
