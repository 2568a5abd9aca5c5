/*
 * Bounded NUL search and integer formatting, both working in the caller's memory without
 * allocating.
 */
#include "base/text/text.h"

#include <algorithm>

size_t Text_IndexOfNul(const char* text, size_t bound) {
    for (size_t i = 0; i < bound; ++i)
        if (text[i] == '\0') return i;
    return bound;
}

char* Text_IntToString(int32_t value, char* buffer, int radix) {
    if (radix < 2 || radix > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    const bool negative = radix == 10 && value < 0;
    // Magnitude in 32 unsigned bits: -2147483648 negates without overflow.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* out = buffer;
    if (negative) *out++ = '-';
    char* digits = out;
    // Digits come out lowest first and are reversed afterwards, leaving the sign in place: -12 is
    // built as -21. Testing at the end makes 0 yield one digit.
    do {
        const uint32_t digit = magnitude % static_cast<uint32_t>(radix);
        *out++ = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);
    *out = '\0';
    std::reverse(digits, out);
    return buffer;
}
