// The value routines that compiled game code calls on its locals and temporaries: initialise as
// unset, release, assign, read as a number, and the compound assignments += -= *= /= applied in
// place.
//
// Mixed kinds follow the compiled-code rules below, not the interpreter's operators. Every failure is
// a script run-time error raised through Code_RaiseError; left is not changed when the error comes
// before the operation, and when errors are muted the failed operation is not carried out.
//
// Integer arithmetic wraps around in two's complement, the quotients INT32_MIN / -1 and
// INT64_MIN / -1 included (they give INT32_MIN and INT64_MIN).
#pragma once

#include <cstdint>

#include "runtime/conversions/value_convert.h"
#include "runtime/values/rvalue.h"

// Kind unset, payload null; the flags word is left as it was.
inline RValue* RValue_InitUnset(RValue* value) {
    value->ptr = nullptr;
    value->kind = RVK_UNSET;
    return value;
}

// Release rule of the value layer; the kind word stays (compiled code resets the value where it
// reuses it). A release never lets an exception out: one that arises ends the process.
inline void RValue_ReleaseLocal(RValue* value) noexcept {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
}
inline void RValue_ReleaseTemp(RValue* value) noexcept {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
}

// dst := src, sharing strings, arrays and objects. Assigning a value to itself does nothing; the new
// contents are taken before dst's old ones are released, so src may be held only through dst (an
// element path of dst's own array).
RValue* RValue_Assign(RValue* dst, const RValue* src);

// The payload of a number, else RValue_ToReal.
inline double RValue_AsReal(const RValue* value) {
    return RValue_GetKind(value) == RVK_NUMBER ? value->val : RValue_ToReal(value);
}

// left += right and so on, in place; each answers left.
//
// +=: number and bool add right as a number, keeping their kind; string + string joins the texts,
//     string + anything else raises "unable to add a number to string"; int32 + number gives a number,
//     int32 + int64 an int64, int32 + other an int32; int64 + number gives a number, int64 + other an
//     int64.
// -=: as += for numbers and integers; a string left becomes the number of its text minus right.
// *=: a number, integer or bool left times a string right becomes that text repeated; int32 * int32
//     stays int32, integer * int64 gives int64, an integer times anything else a number.
// /=: as *= without strings on the right, a string left becomes a number; IEEE division for
//     numbers; integer division raises "divide by zero" for a zero divisor; pointers on the right
//     of a number or int64 are refused.
// Kinds the tables do not take raise "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)".
RValue* RValue_AddAssign(RValue* left, const RValue* right);
RValue* RValue_SubAssign(RValue* left, const RValue* right);
RValue* RValue_MulAssign(RValue* left, const RValue* right);
RValue* RValue_DivAssign(RValue* left, const RValue* right);

// += with a literal on the right. Real: numbers and bools add x, int32 and int64 become numbers.
// Int: numbers and bools add n, int32 stays int32 (wrapping), int64 adds n widened.
RValue* RValue_AddAssignReal(RValue* left, double x);
RValue* RValue_AddAssignInt(RValue* left, int32_t n);

// Raises "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)" with the operator text and the
// text forms and kind numbers of both values.
void VM_RaiseOperatorTypeError(const char* op, const RValue* left, const RValue* right);
