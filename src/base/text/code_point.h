// One code point to and from UTF-8, for text handled character by character. Nothing is validated:
// every byte sequence decodes to some code point by its lead byte, and every value encodes.
#pragma once

#include <cstdint>

// Writes the shortest form by value at out: below 0x80 one byte, below 0x800 two, below 0x10000
// three, else four (bits above bit 20 dropped). No terminator. Answers the number of bytes (1..4).
int32_t CodePoint_ToUtf8(uint32_t codePoint, char* out);

// The code point at *text, which moves past it. Lead byte with the top bit clear: 1 byte; top five
// bits 11110: 4; else bit 5 set: 3, clear: 2 (so stray continuation bytes and 0xF8..0xFF lead 2- or
// 3-byte characters). Each following byte gives its low six bits, whatever its top bits. A NUL that
// cuts a character short ends it there: the cursor stops on the NUL and the missing bits are zero.
uint32_t CodePoint_FromUtf8(const char** text);
