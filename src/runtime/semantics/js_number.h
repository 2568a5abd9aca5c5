// The script-object layer's conversion of a value to a number, used by the value conversions and
// the argument getters for structs and for digit-leading strings.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// Status of the script-object operations: done, failed (the message has been raised), or a script
// exception is pending (the caller unwinds at once and leaves its own result alone).
enum JSStatus : int { JS_DONE = 0, JS_FAILED = 1, JS_PENDING = 2 };

// result := value as a number: numbers and bools as they are; int32, ref and int64 as the number of
// the same value; null and undefined 0; a string by the script grammar (below). A hexadecimal text
// beyond the signed 32-bit range, or any hexadecimal text when prefer64 is set, gives an int64.
// An instance converts to its id; any other object to a primitive with the number hint
// (F_JS_ToPrimitive: its valueOf, NaN without a primitive answer), which converts in turn; a pending
// script exception answers JS_PENDING. An object value holding no object gives NaN.
// Kinds with no number (arrays, pointers, vectors, accessors, iterators, unset) leave result unset.
// result is overwritten without being released: pass a fresh or released value.
//
// String grammar: empty or white-space-only text gives 0; leading and trailing white space (ASCII
// 9-13 and 32, U+00A0, U+2028 and the Unicode space separators) is skipped; "0x"/"0X" needs at least
// one hexadecimal digit; "Infinity", "+Infinity" and "-Infinity" are the infinities; text starting
// with a sign, a dot or a digit is a decimal number; anything else, or anything but white space
// after the number, is NaN.
int JS_ToNumber(RValue* result, const RValue* value, bool prefer64);

// The number an instance converts to, its id: the instance layer's reader, which it installs.
// Without one an instance converts as any other object.
using InstanceIdReader = int32_t (*)(const QXObjectBase* instance);
void JS_SetInstanceIdReader(InstanceIdReader reader);
