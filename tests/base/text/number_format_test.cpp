/*
 * Checks the conversion of doubles to text and the test for infinities and NaNs. A digit count of
 * 0 asks for the shortest text that reads back as the same number, and a positive count rounds to
 * that many significant digits. The caller supplies the buffer and its size; success answers a
 * pointer to the closing NUL, and too little room answers null.
 */
#include "base/text/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string Format(double x, int digits = 0) {
    char buffer[256];
    char* end = Number_Format(buffer, x, digits, sizeof buffer);
    EXPECT_NE(end, nullptr);
    // Leaves before the buffer is read, because after a null answer it may hold no text.
    if (end == nullptr) return "<null>";
    EXPECT_EQ(end, buffer + std::strlen(buffer));
    return buffer;
}

TEST(NumberFormat, ShortestRoundTripWithTheExponentLayout) {
    // The large cases fit one rule: up to 20 zeros are appended before the exponent form takes
    // over. 1e20 and 1.5e21 need 20 zeros and are written out, while 1e21 and 1.5e22 need 21. On
    // the small side the change lies between 0.000001 and 1e-7.
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123.456, "123.456"},
        {-2.5, "-2.5"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1.5e21, "1500000000000000000000"},
        {1.5e22, "1.5e+22"},
        {0.000001, "0.000001"},
        {0.0000001, "1e-7"},
        {1.25e-7, "1.25e-7"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
        {-0.000001234567890123456, "-0.000001234567890123456"},
        {42, "42"},
        {0.5, "0.5"},
        {0.0, "0"},
        {-0.0, "-0"},
        {NAN, "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.x), c.text);
}

TEST(NumberFormat, DigitCountRoundsAndDropsTrailingZeros) {
    EXPECT_EQ(Format(1.0 / 3.0, 3), "0.333");
    EXPECT_EQ(Format(2.0 / 3.0, 3), "0.667");
    // Two digits are kept and the places up to the decimal point are filled with zeros.
    EXPECT_EQ(Format(123456, 2), "120000");
    EXPECT_EQ(Format(1.5, 8), "1.5");
    EXPECT_EQ(Format(9.99, 2), "10");
    // Beyond 17 digits the exact binary value of 0.1 appears.
    EXPECT_EQ(Format(0.1, 25), "0.1000000000000000055511151");
}

TEST(NumberFormat, ShortBuffersYieldNullAndAreNeverOverrun) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(Number_Format(buffer, 1.0, 0, 9), nullptr);
    // "NaN" would fit in 9 bytes, but the minimum size is required whatever the value.
    EXPECT_EQ(Number_Format(buffer, NAN, 0, 9), nullptr);
    EXPECT_EQ(Number_Format(buffer, 1.0, 5, 14), nullptr);
    EXPECT_EQ(buffer[0], '#');
    // "-Infinity" has 9 characters and takes exactly 10 bytes with its NUL.
    EXPECT_NE(Number_Format(buffer, -INFINITY, 0, 10), nullptr);

    // -0.0000012345678901234: 22 characters, too many for 20 bytes although the size minimum is met.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(Number_Format(buffer, -0.0000012345678901234, 0, 20), nullptr);
    // Written out this is -123456789012345670000, also 22 characters.
    EXPECT_EQ(Number_Format(buffer, -1.2345678901234567e20, 0, 20), nullptr);
    for (char c : buffer)
        ASSERT_EQ(c, '#');
    char* end = Number_Format(buffer, -0.0000012345678901234, 0, 25);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(buffer, "-0.0000012345678901234");
}

TEST(NumberFormat, ExponentTestMarksInfinitiesAndNaNs) {
    // The result is the exponent field in place in the high word, plus 1 when that field is all
    // ones. -2.0 has the high word 0xC0000000 and loses its sign bit; 5e-324 is subnormal, so its
    // field is 0 like that of zero.
    const struct {
        double x;
        uint32_t expected;
    } cases[] = {{0.0, 0},         {1.0, 0x3FF00000},      {-2.0, 0x40000000},
                 {5e-324, 0},      {INFINITY, 0x7FF00001}, {-INFINITY, 0x7FF00001},
                 {NAN, 0x7FF00001}};
    for (const auto& c : cases)
        EXPECT_EQ(Double_ExponentTest(c.x), c.expected) << c.x;
}

} // namespace
