#include "builtins/json/json_double.h"

#include <json-c/json.h>
#include <json-c/printbuf.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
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
