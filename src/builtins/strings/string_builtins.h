// The string built-ins: text forms of values and placeholder formatting, positions and bytes,
// searching, replacing, splitting, joining, trimming, case conversion, filters, the `#` line-break
// convention and per-character iteration. Positions count 1-based characters (code points) except
// the byte built-ins; every walk stops at the text's NUL.
#pragma once

#include <cstdint>
#include <string>

struct RValue;
class RefDynamicArrayOfRValue;

// Registers the string family from string_length on (Function_Math_Init registers string and
// string_format among the conversions itself).
void String_AddFunctions();

// The format with each placeholder "{i}" (i from 0, below count, written without leading zeros)
// replaced by texts[i]; other text, and placeholders without an argument, are copied. Argument texts
// are not scanned again.
std::string String_FormatPlaceholders(const char* format, const char* const* texts, int32_t count);

// result := the text with the first (or, with every set, each) occurrence of needle at a character
// start replaced; an empty needle gives the text unchanged. The replacement is not searched again.
void String_Replace(RValue* result, const char* text, const char* needle, const char* replacement,
                    bool every);

// The byte offset of the first byte that leading white space (or, with an array of strings, leading
// trim strings) does not cover; -1 when an item of the array is not a string. Empty trim strings are
// skipped.
int32_t String_TrimStart(const char* text, const RefDynamicArrayOfRValue* trims);
// The byte length that stays after removing trailing white space or trim strings from the text's
// first length bytes (the whole text for -1); -1 when an item is not a string.
int32_t String_TrimEnd(const char* text, int32_t length, const RefDynamicArrayOfRValue* trims);

// Whether the character at text is white space: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+180E, U+2000 to U+200D, U+2028, U+2029, U+202F, U+205F, U+2060, U+3000 or U+FEFF.
bool String_IsWhitespace(const char* text);
