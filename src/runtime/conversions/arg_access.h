// Argument getters of built-in functions.
//
// Each reads args[index], accepts a fixed set of kinds and reports any other as a script run-time
// error naming the current built-in, the argument and the kind found; when the report comes back
// (errors muted, or shown and ignored) the getter answers its fallback value.
#pragma once

#include <cstdint>

#include "runtime/conversions/value_convert.h"
#include "runtime/values/rvalue.h"

class QXObjectBase;
class RefDynamicArrayOfRValue;

// The name of the built-in being run, set around the call by the built-in callers and printed as
// the first %s of the getters' messages.
extern const char* g_pCurrentBuiltinName;
// That name, or "" when none is set.
const char* Arg_CurrentBuiltinName();

// Whether argc arguments reach the needed count; else raises "%s() - wrong number of arguments"
// with the current built-in's name and answers false. For a built-in that reads more arguments than
// its registered count, which the callers check, promises (any count, for most of these).
bool Arg_CountAtLeast(int32_t argc, int32_t needed);

// The getters' general cases, for any argument kind; the inline getters below read a number, the
// common argument, themselves (a number whose truncation fits is the truncation that the saturating
// conversions would give).
double Arg_GetRealAny(const RValue* args, int index);
float Arg_GetFloatAny(const RValue* args, int index);
int32_t Arg_GetInt32Any(const RValue* args, int index);
uint32_t Arg_GetUint32Any(const RValue* args, int index);

// Number and bool as the double; int32 and ref widened; int64 converted; a string that starts with
// a digit, and a struct, through the script number conversion. Else "(QXGR)", 0.
inline double Arg_GetReal(const RValue* args, int index) {
    if (RValue_GetKind(&args[index]) == RVK_NUMBER) [[likely]]
        return args[index].val;
    return Arg_GetRealAny(args, index);
}
// As Arg_GetReal, narrowed by Double_ToFloat (a finite number past the float range gives the largest
// float of its sign); a string of two or more characters starting "-" and a digit is taken too. Else
// "(QXGF)", 0.
inline float Arg_GetFloat(const RValue* args, int index) {
    if (RValue_GetKind(&args[index]) == RVK_NUMBER) [[likely]]
        return Double_ToFloat(args[index].val);
    return Arg_GetFloatAny(args, index);
}
// Number and bool truncated; int32, ref and int64 as their low 32 bits; digit-leading strings and
// structs converted. Else "(QXGI32)", 0.
inline int32_t Arg_GetInt32(const RValue* args, int index) {
    const RValue& value = args[index];
    if (RValue_GetKind(&value) == RVK_NUMBER && value.val > -2147483649.0 && value.val < 2147483648.0)
        return static_cast<int32_t>(value.val);
    return Arg_GetInt32Any(args, index);
}
// As Arg_GetInt32, but a non-negative number is truncated as unsigned and a negative one truncated to
// a signed 32-bit integer and reinterpreted. Else "(QXGU32)", 0.
inline uint32_t Arg_GetUint32(const RValue* args, int index) {
    const RValue& value = args[index];
    if (RValue_GetKind(&value) == RVK_NUMBER && value.val >= 0 && value.val < 4294967296.0)
        return static_cast<uint32_t>(value.val);
    return Arg_GetUint32Any(args, index);
}
// Number and bool truncated; int32 and ref sign-extended; int64 as it is; digit-leading strings and
// structs converted. Else "... expecting a Number", 0.
int64_t Arg_GetInt64(const RValue* args, int index);
// Number > 0.5; bool non-zero (NaN counts as true); pointer and object non-null; int32, ref and
// int64 > 0; undefined false. Else "(QXGB)", false.
bool Arg_GetBool(const RValue* args, int index);
// A string's own text (the empty text for a null record); a number, array, undefined, object,
// int32, int64, bool or ref prints its text form into the scratch area. Else "(QXGS)", the empty
// text.
//
// The answer is only borrowed: a string's text lives as long as that argument's string, and printed
// text lives until the end of the current frame. A caller that keeps the text longer stores a copy.
const char* Arg_GetString(const RValue* args, int index);
// Whether text, Arg_GetString's answer for that argument, is the empty text standing in for a text
// form the heap refused (a value of a printed kind whose form was dropped): a caller that must not act
// on a text that is not the argument's tests this.
bool Arg_StringRefused(const RValue* args, int index, const char* text);
// A pointer-kind value's pointer. Else "... expecting a Pointer", null.
void* Arg_GetPointer(const RValue* args, int index);
// Number truncated to 64 bits; pointer and int64 as the 64-bit payload; int32 and ref
// sign-extended. Else "... expecting a Number or Pointer", -1.
int64_t Arg_GetPtrOrInt(const RValue* args, int index);
// The array of an array value (null for a null payload). Else "%s :: argument %d is not an array";
// with write set, an immutable array gives "%s :: argument %d cannot be an immutable array". Both
// messages count arguments from 0; the fallback is null.
RefDynamicArrayOfRValue* Arg_GetArray(const RValue* args, int index, bool write);
// The object of a struct value: kind word exactly object, a non-null object that is not an instance.
// Else "... needs to be a struct", null.
QXObjectBase* Arg_GetStruct(const RValue* args, int index);
