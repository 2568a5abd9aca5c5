/*
 * Checks a bounded search for a NUL and the conversion of 32-bit integers to text in radix 2 to
 * 36.
 */
#include "base/text/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, IndexOfNulStopsAtTheBound) {
    // The array has no closing NUL, so the bound alone ends the last search. When no NUL is found
    // the answer is the bound itself.
    const char bytes[] = {'a', 'b', '\0', 'c'};
    EXPECT_EQ(Text_IndexOfNul(bytes, 4), 2u);
    EXPECT_EQ(Text_IndexOfNul(bytes, 2), 2u);
    EXPECT_EQ(Text_IndexOfNul(bytes, 1), 1u);
    EXPECT_EQ(Text_IndexOfNul(bytes, 0), 0u);
    EXPECT_EQ(Text_IndexOfNul(bytes + 3, 1), 1u); // no NUL within the bound: nothing past it is read
}

TEST(Text, IntToStringInEveryRadix) {
    // Only radix 10 writes a minus sign; elsewhere the 32-bit pattern is printed, so -1 becomes
    // ffffffff.
    const struct {
        int32_t value;
        int radix;
        const char* text;
    } cases[] = {
        {0, 10, "0"},
        {1234, 10, "1234"},
        {-1234, 10, "-1234"},
        {INT32_MIN, 10, "-2147483648"},
        {INT32_MAX, 10, "2147483647"},
        {255, 16, "ff"},
        {-1, 16, "ffffffff"},
        {5, 2, "101"},
        {INT32_MIN, 2, "10000000000000000000000000000000"},
        {35, 36, "z"},
        {7, 1, ""},
        {7, 37, ""},
    };
    for (const auto& c : cases) {
        // The longest text is 32 binary digits and a NUL, 33 bytes.
        char buffer[34];
        EXPECT_STREQ(Text_IntToString(c.value, buffer, c.radix), c.text) << c.value << " radix " << c.radix;
    }
}

} // namespace
