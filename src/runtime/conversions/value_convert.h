// Conversions of a value to native numbers, truth values, pointers, hashes and kind names, and the
// text parsers they share with the comparison.
//
// Misuse (a kind the conversion does not take, text that does not parse) is raised through
// Code_RaiseError; when that returns (errors muted) the conversion answers 0, false or null. No
// conversion changes its argument.
#pragma once

#include <cstdint>

#include "base/numbers/math_util.h"

struct RValue;

// A double truncated toward zero with a defined result everywhere: NaN gives 0, values beyond the
// range its nearest end. Every conversion of a script number to an integer goes through these (the
// layers below the runtime call the Math_ forms they stand for).
inline int32_t Double_ToInt32(double x) {
    return Math_DoubleToInt32(x);
}
inline uint32_t Double_ToUint32(double x) {
    return Math_DoubleToUint32(x);
}
inline int64_t Double_ToInt64(double x) {
    return Math_DoubleToInt64(x);
}
// A double narrowed to a float the same way: a finite value beyond the float range gives the largest
// float of its sign; infinities and NaN stay. Every script or outside number kept as a float goes
// through it.
inline float Double_ToFloat(double x) {
    return Math_DoubleToFloat(x);
}

bool RValue_ToBool(const RValue* value);
int32_t RValue_ToInt32(const RValue* value);
int64_t RValue_ToInt64(const RValue* value);
double RValue_ToReal(const RValue* value);
void* RValue_ToPointer(const RValue* value);
// A 32-bit hash for hashing containers: numbers by their int32 truncation, strings by CRC-32 of the
// text, arrays by their element storage address, undefined 1, other kinds by the payload's low bits.
uint32_t RValue_ToHash(const RValue* value);

// The kind's printed name ("number", "string", ..., "method" for a method object, "struct" for any
// other object); "unknown" for kinds outside the table, unset included.
const char* RValue_KindName(const RValue* value);

// Makes value a new string holding the text of stringValue repeated n times, n being value read as
// an int32; empty for n <= 0 or a null string. Serves string multiplied by number. Memory refused for
// the new string, raised or answered with null, leaves the value as it was.
void RValue_RepeatString(RValue* value, const RValue* stringValue);

// Text parsers. Each sets *failed and, when report is set, raises its message on failure:
// - number text: the longest leading decimal number (white space, a sign, digits with a point, an
//   exponent; never hexadecimal, "inf" or "nan", so "0x10" reads as 0); when there is none and the
//   text starts with "ref ", the rest is parsed instead ("unable to convert string \"%s\" to float");
// - bool text: number text decides by value > 0.5, else "true" or "false" in any case ("unable to
//   convert string \"%s\" to bool");
// - int64 text: decimal ("unable to convert string \"%s\" to int64").
// A null text parses as the empty text.
double String_ToReal(const char* text, bool report, bool* failed);
bool String_ToBool(const char* text, bool report, bool* failed);
int64_t String_ToInt64(const char* text, bool report, bool* failed);
// Silent forms: true when the text parsed, with the value in *out.
bool String_TryToReal(const char* text, double* out);
bool String_TryToBool(const char* text, bool* out);
bool String_TryToInt32(const char* text, int32_t* out);
bool String_TryToInt64(const char* text, int64_t* out);
