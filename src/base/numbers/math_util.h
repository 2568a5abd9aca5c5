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
// The same into 32 unsigned bits: NaN and negative values give 0, values above the range its end.
uint32_t Math_DoubleToUint32(double x);
// A double narrowed to a float with a defined result everywhere: a finite value beyond the float
// range gives the largest float of its sign (a plain cast would be undefined there); infinities and
// NaN stay what they are.
float Math_DoubleToFloat(double x);

// a + b, held at the ends of the 64-bit range instead of wrapping.
int64_t Math_AddSaturated(int64_t a, int64_t b);

// a - b, held at the ends of the 64-bit range instead of wrapping.
int64_t Math_SubSaturated(int64_t a, int64_t b);

// fmod(fmod(a, b) + b, b): a wrapped into [0, b) (image indices and animation positions); a unchanged
// when b <= 0.
float Math_WrapFloat(float a, float b);

// Two's-complement arithmetic that wraps instead of overflowing (a plain operation would be
// undefined there). The quotient of the smallest value by -1 wraps to the value itself, and its
// remainder is 0 (the hardware would trap on both).
inline int32_t Math_WrapAdd32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Math_WrapSub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t Math_WrapMul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int64_t Math_WrapAdd64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t Math_WrapSub64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t Math_WrapMul64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int32_t Math_WrapDiv32(int32_t a, int32_t b) {
    return b == -1 ? Math_WrapSub32(0, a) : a / b;
}
inline int64_t Math_WrapDiv64(int64_t a, int64_t b) {
    return b == -1 ? Math_WrapSub64(0, a) : a / b;
}
inline int32_t Math_WrapRem32(int32_t a, int32_t b) {
    return b == -1 ? 0 : a % b;
}
inline int64_t Math_WrapRem64(int64_t a, int64_t b) {
    return b == -1 ? 0 : a % b;
}
