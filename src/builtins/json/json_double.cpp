#include "builtins/json/json_double.h"

#include <json-c/json.h>
#include <json-c/printbuf.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text "%.17g" (with json-c's ".0" after a whole number) gives for a number that prints exactly
// and without an exponent, written at text; its end. Null for any other number, -0 among them. Such
// a number is odd * 2^-places with odd * 5^places, its decimal digits, below 10^17, so no rounding
// enters; that costs a fraction of a 17-digit conversion. Whole numbers and halves, quarters and
// eighths, common in a game's data, print this way.
char* PrintExact(double number, char* text) {
    if (number == 0 && !std::signbit(number)) return std::strcpy(text, "0.0") + 3;
    const double size = std::fabs(number);
    if (!(size >= 1e-4 && size < 1e17)) return nullptr;
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    // A normal number at this size: the implicit bit is set.
    uint64_t odd = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
    int exponent = static_cast<int>(bits >> 52 & 0x7ff) - 1075;
    const int zeros = std::countr_zero(odd);
    odd >>= zeros;
    exponent += zeros;
    constexpr uint64_t kLimit = 100000000000000000; // 10^17
    uint64_t digits = 0;
    int places = 0;
    if (exponent >= 0) {
        digits = odd << exponent; // below 10^17 by the size test
    } else {
        places = -exponent;
        uint64_t five = 1;
        for (int i = 0; i < places && five < kLimit; ++i)
            five *= 5;
        if (five >= kLimit || odd >= kLimit / five) return nullptr;
        digits = odd * five;
    }
    char* at = text;
    if (number < 0) *at++ = '-';
    char written[24];
    const auto count =
        static_cast<int>(std::to_chars(written, written + sizeof written, digits).ptr - written);
    if (places == 0) {
        at = std::copy(written, written + count, at);
        return std::strcpy(at, ".0") + 2;
    }
    if (count > places) {
        at = std::copy(written, written + count - places, at);
        *at++ = '.';
        return std::copy(written + count - places, written + count, at);
    }
    *at++ = '0';
    *at++ = '.';
    at = std::fill_n(at, places - count, '0');
    return std::copy(written, written + count, at);
}

int PrintDouble(json_object* json, printbuf* out, int, int flags) {
    const double number = json_object_get_double(json);
    char text[64];
    char* end = text;
    if (std::isnan(number)) {
        end = std::strcpy(text, "NaN") + 3;
    } else if (std::isinf(number)) {
        const char* word = number > 0 ? "Infinity" : "-Infinity";
        end = std::strcpy(text, word) + std::strlen(word);
    } else if (char* exact = PrintExact(number, text)) {
        end = exact;
    } else {
        // Room is left for the ".0" below; 17 significant digits never need more than 24 bytes.
        end = std::to_chars(text, text + sizeof text - 3, number, std::chars_format::general, 17).ptr;
        char* point = static_cast<char*>(std::memchr(text, '.', static_cast<size_t>(end - text)));
        const bool numeric = IsDigit(text[0]) || (end - text > 1 && text[0] == '-' && IsDigit(text[1]));
        if (numeric && point == nullptr &&
            std::memchr(text, 'e', static_cast<size_t>(end - text)) == nullptr) {
            *end++ = '.';
            *end++ = '0';
        }
        if (point != nullptr && point + 1 < end && (flags & JSON_C_TO_STRING_NOZERO) != 0) {
            // The last digit that is not a zero, keeping one zero after the point.
            char* last = point + 1;
            for (char* at = point + 1; at < end; ++at)
                if (*at != '0') last = at;
            end = last + 1;
        }
    }
    const int length = static_cast<int>(end - text);
    return printbuf_memappend(out, text, length) < 0 ? -1 : length;
}

} // namespace

json_object* Json_NewDouble(double number) {
    json_object* json = json_object_new_double(number);
    if (json != nullptr) json_object_set_serializer(json, PrintDouble, nullptr, nullptr);
    return json;
}
