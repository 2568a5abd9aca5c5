// Typed values of buffers: the bytes a script value is written as, and the script value bytes are read
// back as (the table of the buffer data types in buffer.h).
#pragma once

#include "runtime/conversions/arg_settle.h"
#include "runtime/values/rvalue.h"

#include <cstdint>

// The encoded form of one value: its bytes, or for the two text types the text itself.
struct BufferValue {
    uint8_t bytes[8];
    const uint8_t* data = nullptr; // bytes, or the text (borrowed from the value, or from scratch memory)
    int64_t length = 0;            // buffer_string counts its terminator, buffer_text does not
};

// Encodes value as type (1..13) through the argument conversions, which raise their own errors for
// kinds they refuse. With fillIntegers set the six integer types below 64 bits all go through the
// 32-bit integer conversion, as a fill reads its value.
void Buffer_EncodeValue(int32_t type, const RValue* value, BufferValue* out, bool fillIntegers = false);

// How Buffer_EncodeValue reads a value argument at position index as type: a text for the text types, a
// number for the number types. A built-in settles it (arg_settle.h) before it takes the buffer, since a
// struct's valueOf or toString may delete or resize the buffer.
ArgShape Buffer_ValueShape(int32_t type, int32_t index);

// out becomes the value of the non-text type's bytes: u8, s8, u16, s16, s32 and bool as 32-bit
// integers, u32 and u64 as 64-bit integers, the float types as numbers.
void Buffer_DecodeValue(int32_t type, const uint8_t* bytes, RValue* out);

// out (released first) becomes a new string of length bytes.
void Buffer_SetStringValue(RValue* out, const uint8_t* bytes, int64_t length);

// The length of the text at bytes: up to its first zero byte or to the end.
int64_t Buffer_TextLength(const uint8_t* bytes, int64_t available);

// Plain number, 32-bit and 64-bit integer results, replacing what out held.
inline void Buffer_SetInt64(RValue* out, int64_t value) {
    if (RValue_NeedsRelease(out->kind)) RValue_Free(out);
    out->v64 = value;
    out->flags = 0;
    out->kind = RVK_INT64;
}
inline void Buffer_SetInt32(RValue* out, int32_t value) {
    Buffer_SetInt64(out, 0);
    out->v32 = value;
    out->kind = RVK_INT32;
}
inline void Buffer_SetNumber(RValue* out, double value) {
    if (RValue_NeedsRelease(out->kind)) RValue_Free(out);
    RValue_SetReal(out, value);
}

// Copies a value's bytes: the common sizes without a call.
inline void Buffer_CopyValueBytes(uint8_t* to, const uint8_t* from, int64_t count) {
    switch (count) {
    case 1:
        *to = *from;
        break;
    case 2:
        __builtin_memcpy(to, from, 2);
        break;
    case 4:
        __builtin_memcpy(to, from, 4);
        break;
    case 8:
        __builtin_memcpy(to, from, 8);
        break;
    default:
        __builtin_memmove(to, from, static_cast<size_t>(count));
        break;
    }
}
