// Number to text in the script-object layer's form: the shortest decimal text that reads back to
// the same double. With x = 0.d1..dL x 10^p (L significant digits, no trailing zeros), the text is
// plain digits while -5 <= p <= L + 20, that is from 1e-6 up and with at most 20 zeros written
// after the significant digits; else it takes an exponent. So 1e20 and 1.5e21 stay plain, while
// 1e21 gives 1e+21, 1.5e22 gives 1.5e+22 and 1e-7 gives 1e-7.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes x into buffer (size bytes, terminator included) and answers a pointer to the terminating
// zero. digits <= 0 asks for the shortest round-trip digits; digits > 0 for that many significant
// digits, correctly rounded, trailing zeros dropped. Answers null, writing nothing, when size is
// below max(digits, 0) + 10 or the text would not fit.
[[nodiscard]] char* Number_Format(char* buffer, double x, int digits, size_t size);

// The exponent bits of x as they sit in its high 32-bit word (mask 0x7FF00000), with the low bit
// set when all of them are ones, i.e. for infinities and NaNs.
uint32_t Double_ExponentTest(double x);
