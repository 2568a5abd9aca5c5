// Base64 as RFC 4648 (section 4) has it, with '=' padding, and the decoded length a text predicts.
// The decoder is lenient in one direction only: it stops quietly at the first character it does not
// accept (anything but ASCII letters, digits, '+' and '/'), '=' included.
#pragma once

#include <cstdint>

// Writes 4 × ceil(count / 3) characters for count bytes, then a NUL when there is room for it. A
// buffer smaller than the characters raises "base64_encode:: error too small a buffer passed in to
// base64_encode, encoded size %d, buffer size %d\n"; nothing is ever written beyond the buffer, and
// with errors muted it holds the characters that fit.
void Base64_Encode(const uint8_t* source, int64_t count, char* out, int64_t size);

// Decodes the text up to its end or the first character not accepted: each four characters give
// three bytes, a last group of k characters k - 1 bytes (a lone character nothing). Writes the bytes
// that fit in size, or, with terminate set, in size - 1 followed by a NUL. Never fails.
void Base64_Decode(const char* text, int64_t size, uint8_t* out, bool terminate);

// The byte count that a well-formed text decodes to, from its length and its last group only: a text
// that stops early gets the length it would have had without the stop. The empty text gives -3.
int64_t Base64_DecodedLength(const char* text);
