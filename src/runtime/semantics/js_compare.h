// The script-object layer's equality tests and relational comparison.
//
// Numeric kinds (number, int32, int64, ref) compare as the numbers they stand for, whatever their
// kind word. Results are overwritten without being released; statuses are JSStatus (js_number.h).
#pragma once

struct RValue;

// Loose equality (==): result becomes the number 1 or 0. Values of one kind group compare
// directly (NaN unequal, texts by bytes, undefined and null equal, objects by identity, bools by
// value, other kinds unequal). Otherwise undefined equals null; a string meeting a number, and any
// bool, converts to a number; an object meeting a number or a string converts to a primitive
// (number hint); then the comparison runs again; anything else is unequal. A failed conversion
// raises "Failed to convert left-hand-side of == to a number." (or its right-hand and primitive
// forms) and answers JS_FAILED; JS_PENDING passes through.
int JS_Equals(RValue* result, const RValue* x, const RValue* y);

// Strict equality (===): differing kinds are unequal unless both are among number, int32, int64,
// bool and ref, which compare as numbers (NaN unequal). Same kinds: undefined and null equal, texts
// by bytes, objects by identity; other kinds unequal.
bool JS_StrictEquals(const RValue* x, const RValue* y);

// x < y: result becomes the number 1 (less), the number 0, or undefined when a NaN is involved.
// Both convert to primitives (number hint), x first when leftFirst is set; a failure raises
// "Comparison failed to convert left argument to primitive value." (JS_FAILED). Two strings compare
// by prefix, then by the first differing UTF-8 code point; anything else by JS_ToNumber.
int JS_Compare(RValue* result, const RValue* x, const RValue* y, bool leftFirst);
