/*
 * Turns a double into decimal text in two stages: the magnitude is first reduced to a digit string
 * and a power of ten, then those digits are laid out plainly or with an exponent. NaN, infinities
 * and zeros are answered earlier, because the digit stage needs a finite, non-zero value. The
 * length is computed before the layout, so the two branch chains must agree on every character. A
 * separate helper classifies a double by its raw exponent bits.
 */
#include "base/text/number_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A double has at most 767 significant decimal digits; asking for more only adds zeros, which
// are dropped anyway.
constexpr int kMostDigits = 800;

struct Decimal {
    char digits[kMostDigits + 1];
    int length;   // L: digits without leading or trailing zeros
    int exponent; // p: x = 0.digits x 10^p
};

// Splits to_chars' scientific form "d.ddde±XX" of |x| (finite, non-zero) into digits and p.
void ToDecimal(double magnitude, int significant, Decimal* out) {
    char text[kMostDigits + 16];
    const auto result =
        significant <= 0 ? std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific)
                         : std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                         significant - 1);
    *result.ptr = '\0';
    char* e = std::strchr(text, 'e');
    // The scientific form has one digit before the point while p counts from 0.d, hence the added
    // 1: 1.5e+22 gives digits 15 and p = 23.
    out->exponent = std::atoi(e + 1) + 1;
    int length = 0;
    for (const char* c = text; c < e; ++c) {
        if (*c != '.') out->digits[length++] = *c;
    }
    // One digit must remain, as the layout reads digits[0].
    while (length > 1 && out->digits[length - 1] == '0')
        --length;
    out->length = length;
}

char* Write(char* buffer, size_t size, const char* text) {
    const size_t length = std::strlen(text);
    if (length + 1 > size) return nullptr;
    std::memcpy(buffer, text, length + 1);
    return buffer + length;
}

} // namespace

char* Number_Format(char* buffer, double x, int digits, size_t size) {
    // The constant 10 also covers the longest fixed text, -Infinity with its terminator.
    if (size < static_cast<size_t>(std::max(digits, 0)) + 10) return nullptr;
    if (std::isnan(x)) return Write(buffer, size, "NaN");
    if (std::isinf(x)) return Write(buffer, size, x < 0 ? "-Infinity" : "Infinity");
    if (x == 0) return Write(buffer, size, std::signbit(x) ? "-0" : "0");

    Decimal d;
    ToDecimal(std::fabs(x), std::min(digits, kMostDigits), &d);
    const int L = d.length;
    const int p = d.exponent;
    // 1e20 has L = 1 and p = 21, not above 21, so it stays plain; 1e21 has p = 22 and takes the
    // exponent.
    const bool exponential = p < -5 || p > L + 20;

    // The exact length first, so that nothing is written past the buffer.
    size_t needed = x < 0 ? 1 : 0;
    char exponentText[8] = "";
    if (exponential) {
        // to_chars writes no terminator; the byte held back keeps the zero-filled array terminated
        // for strlen.
        std::to_chars(exponentText, exponentText + sizeof exponentText - 1, std::abs(p - 1));
        // The 2 stands for the e and its sign: 1.5e+22 needs 2 + 1 + 2 + 2 = 7 characters.
        needed += L + (L > 1 ? 1 : 0) + 2 + std::strlen(exponentText);
    } else if (p > 0) {
        needed += std::max(L, p) + (L > p ? 1 : 0);
    } else {
        needed += 2 + static_cast<size_t>(-p) + L;
    }
    if (needed + 1 > size) return nullptr;

    char* out = buffer;
    if (x < 0) *out++ = '-';
    if (exponential) {
        *out++ = d.digits[0];
        if (L > 1) {
            *out++ = '.';
            out = std::copy(d.digits + 1, d.digits + L, out);
        }
        *out++ = 'e';
        *out++ = p - 1 < 0 ? '-' : '+';
        out = std::copy(exponentText, exponentText + std::strlen(exponentText), out);
    } else if (p > 0) {
        const int whole = std::min(L, p);
        out = std::copy(d.digits, d.digits + whole, out);
        if (L > p) {
            *out++ = '.';
            out = std::copy(d.digits + p, d.digits + L, out);
        }
        // 1500 has L = 2 and p = 4, so two zeros follow.
        out = std::fill_n(out, std::max(p - L, 0), '0');
    } else {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -p, '0');
        out = std::copy(d.digits, d.digits + L, out);
    }
    *out = '\0';
    return out;
}

uint32_t Double_ExponentTest(double x) {
    const uint32_t high = static_cast<uint32_t>(std::bit_cast<uint64_t>(x) >> 32);
    const uint32_t exponent = high & 0x7FF00000u;
    return exponent == 0x7FF00000u ? exponent | 1 : exponent;
}
