/*
 * Checks small arithmetic helpers at the edges where plain C++ would overflow or be undefined.
 * Rounding up to a power of two answers 0 when the result does not fit, whereas the conversions
 * and the saturated sums stop at the nearest end of the integer range. Each function is called on
 * its own, with no state between calls.
 */
#include "base/numbers/math_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(MathUtil, NextPow2) {
    // Powers of two map to themselves. Above 0x80000000 the next power is 2^32, which has no
    // 32-bit form, so the answer is 0.
    const struct {
        uint32_t n, expected;
    } cases[] = {{0, 0},
                 {1, 1},
                 {2, 2},
                 {3, 4},
                 {5, 8},
                 {8, 8},
                 {9, 16},
                 {0x40000001u, 0x80000000u},
                 {0x80000000u, 0x80000000u},
                 {0x80000001u, 0},
                 {0xFFFFFFFFu, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Math_NextPow2(c.n), c.expected) << c.n;
}

TEST(MathUtil, DoubleToInt64TruncatesAndHoldsOutOfRangeValuesAtTheEnds) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // The upper limit needs care: 2^63 - 1 is not a double and rounds to 2^63, which is already
    // out of range. The literal 9007199254740993.0 is itself rounded to 2^53 before the call.
    const struct {
        double x;
        int64_t expected;
    } cases[] = {{2.9, 2},
                 {-2.9, -2},
                 {9007199254740993.0, 9007199254740992},
                 {9223372036854774784.0, 9223372036854774784}, // the largest double below 2^63
                 {9223372036854775808.0, kMax},
                 {1e300, kMax},
                 {INFINITY, kMax},
                 {-9223372036854775808.0, kMin},
                 {-1e300, kMin},
                 {-INFINITY, kMin},
                 {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Math_DoubleToInt64(c.x), c.expected) << c.x;
}

TEST(MathUtil, DoubleToInt32HoldsAtTheEnds) {
    EXPECT_EQ(Math_DoubleToInt32(-7.9), -7);
    // 3.3e9 fits in 64 bits but not in 32, so merely cutting a 64-bit result would give -994967296
    // instead of the upper end.
    EXPECT_EQ(Math_DoubleToInt32(3.3e9), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Math_DoubleToInt32(-1e30), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Math_DoubleToInt32(NAN), 0);
}

TEST(MathUtil, AddSaturatedHoldsAtTheEnds) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(Math_AddSaturated(5, -7), -2);
    EXPECT_EQ(Math_AddSaturated(kMax, 1), kMax);
    EXPECT_EQ(Math_AddSaturated(kMax - 1, kMax), kMax);
    EXPECT_EQ(Math_AddSaturated(kMin, -1), kMin);
    EXPECT_EQ(Math_AddSaturated(kMin, kMax), -1);
    EXPECT_EQ(Math_SubSaturated(5, 7), -2);
    // 0 - kMin is 2^63, one more than kMax. kMin cannot be negated, so subtraction cannot simply
    // add the negated operand.
    EXPECT_EQ(Math_SubSaturated(0, kMin), kMax);
    EXPECT_EQ(Math_SubSaturated(kMax, -1), kMax);
    EXPECT_EQ(Math_SubSaturated(kMin, 1), kMin);
    // The exact result, -2^63, is kMin itself.
    EXPECT_EQ(Math_SubSaturated(-1, kMax), kMin);
}

} // namespace
