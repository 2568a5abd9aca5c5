// Character-level helpers over NUL-terminated UTF-8 text.
//
// Nothing is validated: every byte sequence reads as characters by the lead-byte rule, so malformed
// text never fails, it only decodes to some code point. A lead byte with the top bit clear starts a
// 1-byte character, 11110xxx a 4-byte one; any other byte with bit 0x20 set starts a 3-byte
// character, with it clear a 2-byte one (so stray continuation bytes and 0xF8..0xFF start 2- or
// 3-byte characters). Each following byte gives its low six bits whatever its top bits, and over-long
// forms, surrogates and values above U+10FFFF decode as computed.
//
// No helper reads or steps past the terminating NUL: a character cut short by it decodes with the
// missing bytes as zero bits, and the cursor stops on the NUL. Nothing allocates.
#pragma once

#include <cstdint>

// Writes code point c in its shortest form (1 to 4 bytes; bits above bit 20 are dropped) at *cursor
// and moves the cursor past it. No terminator is written.
void UTF8_EncodeChar(char** cursor, uint32_t c);

// The code point at *cursor; the cursor moves past the character (stopping on a NUL that cuts it
// short). At the NUL itself the answer is 0 and the cursor stays.
uint32_t UTF8_DecodeChar(const char** cursor);

// The code point of the character at text; nothing moves.
uint32_t UTF8_CodePointAt(const char* text);

// The number of characters: the bytes before the NUL that are not continuation bytes (10xxxxxx).
int32_t UTF8_Length(const char* text);

// 0 when the texts are equal ignoring case (each code point's low 16 bits through the C library's
// wide lower-case mapping), else the raw difference a - b of the first pair whose lower-case forms
// differ.
int32_t UTF8_CompareNoCase(const char* a, const char* b);

// 0 when the first n code points are equal (or the texts end together before that), else the
// difference a - b of the first unequal pair. Case-sensitive.
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);

// The start of the last character equal to c1 or c2 (single bytes, compared as signed bytes), or
// null when there is none.
const char* UTF8_FindLastOf(const char* text, char c1, char c2);
