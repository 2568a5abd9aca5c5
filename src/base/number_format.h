// Number to text in the script-object layer's form: the shortest decimal text that reads back to
// the same double, laid out as ECMAScript does (plain digits from 1e-6 up to below 1e21, else an
// exponent such as 1e+21 or 1e-7).
#pragma once

#include <cstddef>
#include <cstdint>

// Writes x into buffer (size bytes, terminator included) and answers a pointer to the terminating
// zero. digits <= 0 asks for the shortest round-trip digits; digits > 0 for that many significant
// digits, correctly rounded, trailing zeros dropped. Answers null, writing nothing, when size is
// below max(digits, 0) + 10 or the text would not fit.
char* Number_Format(char* buffer, double x, int digits, size_t size);

// The exponent bits of x as they sit in its high 32-bit word (mask 0x7FF00000), with the low bit
// set when all of them are ones, i.e. for infinities and NaNs.
uint32_t Double_ExponentTest(double x);
