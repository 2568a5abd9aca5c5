// The bounded UTF-8 decoder of the script-object layer's text scans (white space, string order).
#pragma once

#include <cstdint>

// Decodes the code point at text (text < end) into *length bytes (1 to 4). Only well-formed
// sequences decode (no overlong forms, surrogates or code points above U+10FFFF); any other lead
// byte, and a sequence cut short by end, gives 0x110000 + that byte with length 1, so every byte
// string decodes to exactly one code-point string. Nothing at or past end is read; at end the
// answer is 0 with length 0.
uint32_t JS_DecodeUtf8(const unsigned char* text, const unsigned char* end, int* length);
