// The bodies of the string built-ins, for the registration tables.
#pragma once

#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

#include <cstdint>
#include <string>

namespace stringfn {

using Builtin = BuiltinBody;

// Text forms and formatting (string_format.cpp).
Builtin String, StringExt, StringFormat;

// Lengths, positions and bytes (string_position.cpp).
Builtin Length, ByteLength, CharAt, OrdAt, ByteAt, SetByteAt, Copy, Delete, Insert;

// Searching and replacing (string_search.cpp).
Builtin Pos, PosExt, LastPos, LastPosExt, Count, StartsWith, EndsWith, Replace, ReplaceAll;

// Splitting, joining and concatenating (string_split.cpp).
Builtin Split, SplitExt, Join, JoinExt, Concat, ConcatExt;

// Case, filters, repetition, line breaks and trimming (string_transform.cpp).
Builtin Lower, Upper, Repeat, Letters, Digits, LettersDigits, HashToNewline, TrimStart, TrimEnd, Trim;

// Per-character callbacks (string_foreach.cpp).
Builtin Foreach;

// result := a new string holding text.
inline void SetText(RValue* result, const std::string& text) {
    RValue_SetString(result, text.c_str());
}

// Whether a text of length bytes may be built: shorter than the memory manager's largest block. A longer
// one is reported as a failed allocation is (the memory error, on the main thread) and answers false.
bool TextFits(uint64_t length);

} // namespace stringfn
