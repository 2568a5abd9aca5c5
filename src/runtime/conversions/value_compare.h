// Comparison of two values of any kinds, as the typed comparisons of compiled code and byte code use
// it.
#pragma once

struct RValue;

// The epsilon of script comparisons: numbers this close compare equal. Set by math_set_epsilon.
extern double g_RuntimeEpsilon;

// Answers 0 equal, -1 a is less, 1 a is greater or simply unequal, -2 not comparable (undefined
// against a number or object). Numbers compare within epsilon; strings are parsed when met with a
// number, an integer or a bool (a failed parse gives 1); arrays, pointers and objects by identity.
// report governs only the messages of string parsing and "Illegal array use"; comparing unset with
// a number, array, object, integer, bool or unset always raises "Cannot compare unset variables" and
// answers 0.
int RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool report);
