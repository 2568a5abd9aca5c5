// Small integer helpers shared across the runtime.
#pragma once

#include <cstdint>

// Smallest power of two at or above n; 0 for 0 and for values above 2^31 (no such 32-bit power).
uint32_t Math_NextPow2(uint32_t n);

// A double truncated toward zero into 64 bits with a defined result everywhere: NaN gives 0, and
// values beyond the range give its nearest end (a plain cast would be undefined there).
int64_t Math_DoubleToInt64(double x);

// The same into 32 bits: NaN gives 0, values beyond the int32 range its nearest end.
int32_t Math_DoubleToInt32(double x);

// a + b, held at the ends of the 64-bit range instead of wrapping.
int64_t Math_AddSaturated(int64_t a, int64_t b);
