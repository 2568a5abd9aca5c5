/*
 * Keeps conversions and arithmetic defined at the edges of their types by testing the range before
 * a cast or catching the overflow after it. The 32-bit integer conversions go through
 * Math_DoubleToInt64, which settles NaN and huge values, and then only clamp.
 */
#include "base/numbers/math_util.h"

#include <cmath>
#include <limits>

uint32_t Math_NextPow2(uint32_t n) {
    // Subtracting first lets a power of two map to itself: 8 goes to 7 and back to 8, while 9 goes
    // to 8, is smeared to 15 and gives 16.
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

int64_t Math_DoubleToInt64(double x) {
    if (x != x) return 0;
    // 2^63 is exact as a double; every double below it truncates into range.
    constexpr double kLimit = 9223372036854775808.0;
    if (x >= kLimit) return std::numeric_limits<int64_t>::max();
    if (x < -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

int32_t Math_DoubleToInt32(double x) {
    const int64_t whole = Math_DoubleToInt64(x);
    if (whole > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (whole < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(whole);
}

uint32_t Math_DoubleToUint32(double x) {
    const int64_t whole = Math_DoubleToInt64(x);
    if (whole > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    if (whole < 0) return 0;
    return static_cast<uint32_t>(whole);
}

float Math_DoubleToFloat(double x) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (x > kLargest && x != std::numeric_limits<double>::infinity()) return std::numeric_limits<float>::max();
    if (x < -kLargest && x != -std::numeric_limits<double>::infinity()) return -std::numeric_limits<float>::max();
    return static_cast<float>(x);
}

int64_t Math_AddSaturated(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // A sum overflows only when both operands share a sign, so the sign of b names the end.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int64_t Math_SubSaturated(int64_t a, int64_t b) {
    int64_t difference;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

float Math_WrapFloat(float a, float b) {
    if (!(b > 0)) return a;
    // The inner fmod keeps the sign of a: for -1 and 4 it gives -1, and adding 4 gives 3.
    return std::fmod(std::fmod(a, b) + b, b);
}
