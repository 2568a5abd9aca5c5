// JSON doubles printed without stdio: the text json-c's default printing gives ("%.17g" in the C
// locale, ".0" added to a whole number, trailing zeroes cut under JSON_C_TO_STRING_NOZERO, NaN and
// the infinities as NaN, Infinity and -Infinity), made with std::to_chars.
#pragma once

struct json_object;

// A new json-c double of number that prints through that serializer; null when memory runs out.
[[nodiscard]] json_object* Json_NewDouble(double number);
