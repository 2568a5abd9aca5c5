// The keyboard string: the text typed so far, up to 1024 code points, edited by character messages
// in the pending state and read from the current state (input_state.h). Text crosses this boundary
// as UTF-8.
#pragma once

#include <cstdint>
#include <string>

// The current keyboard string up to its first zero, as new UTF-8 text.
std::string IO_GetKeyboardString();
// Replaces the current string with the first 1024 code points of the UTF-8 text (none: the empty
// string) and copies it to the pending string. Malformed bytes are never refused: every byte
// sequence decodes to some code point, and a sequence cut short by the terminating NUL ends the
// text there without reading past it.
void IO_SetKeyboardString(const char* text);
// A code point as UTF-8, the shortest form by value; bits above bit 20 are dropped.
std::string IO_EncodeCodePoint(uint32_t codePoint);
