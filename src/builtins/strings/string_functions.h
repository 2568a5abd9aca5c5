// The bodies of the string built-ins, for the registration tables.
#pragma once

#include "builtins/arrays/array_support.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

#include <cstdint>
#include <string>
#include <vector>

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

// The text forms (as Arg_GetString reads them) of the elements of an array in a range. The elements are
// copied before any is printed, since a struct element's toString may resize the array or replace the
// elements whose strings the texts borrow; the texts live as long as this (or to the end of the frame).
class ElementTexts {
  public:
    ElementTexts(const RefDynamicArrayOfRValue* array, const arrays::Range& range);
    ElementTexts(const ElementTexts&) = delete;
    ElementTexts& operator=(const ElementTexts&) = delete;

    const std::vector<const char*>& Texts() const { return m_texts; }

  private:
    arrays::ValueList m_copies;
    std::vector<const char*> m_texts;
};

// result := a new string holding text.
inline void SetText(RValue* result, const std::string& text) {
    RValue_SetString(result, text.c_str());
}

// Whether a text of length bytes may be built: shorter than the memory manager's largest block. A longer
// one is reported as a failed allocation is (the memory error, on the main thread) and answers false.
bool TextFits(uint64_t length);

} // namespace stringfn
