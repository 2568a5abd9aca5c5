// Small text routines shared by the value layer and the script layer.
#pragma once

#include <cstddef>
#include <cstdint>

// The index of the first NUL within the first bound bytes of text, or bound when there is none.
size_t Text_IndexOfNul(const char* text, size_t bound);

// Writes value as text in radix 2 to 36 (lower-case digits) into buffer and returns buffer. Radix 10
// writes a sign for negative values; other radixes write the value's 32 bits unsigned. The buffer
// needs room for 34 bytes. An unsupported radix writes the empty text.
char* Text_IntToString(int32_t value, char* buffer, int radix);
