// The value record of saved game states: a value as its 32-bit kind tag (written unsigned, read
// signed) and its payload by kind: numbers and bools a 64-bit float; strings their text (a null
// record an empty text); arrays their element count and each element as a value record; int64 and
// ref their 64-bit payload; int32 a 32-bit integer; pointers their 64-bit payload; every other kind
// nothing.
//
// What cannot come back reads as undefined: a pointer (an address from a file names nothing) and
// the kinds written without a payload (structs, methods and the other object kinds). Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class SavedValueReader;
class SavedValueWriter;

// Arrays nest at most this deep in a record; a deeper record is refused.
constexpr int32_t kValueRecordMaxDepth = 64;

// Writes the record; an array nested kValueRecordMaxDepth deep, and an array inside itself, are
// written as undefined, so that writing ends and every record written reads back.
void RValue_WriteToBuffer(const RValue* value, SavedValueWriter& out);
// Reads a record into value (which is released first and set in every case). False, with value
// undefined, when the state ends early, the kind tag is not one of the value kinds, an array claims
// more elements than the bytes left could hold or nests deeper than kValueRecordMaxDepth.
[[nodiscard]] bool RValue_ReadFromBuffer(RValue* value, SavedValueReader& in);
