/*
 * Turns script values into little-endian bytes and bytes back into script values, for the typed
 * buffer operations. Encoding picks an argument conversion by type and describes the result in a
 * BufferValue, which points at its own eight bytes or at the text itself. Decoding reads the same
 * fixed-size layouts back. Text takes another way: its length is measured first, then that range
 * becomes a string. The functions keep no state between calls.
 */
#include "io/buffer/buffer_value.h"

#include "io/buffer/buffer.h"
#include "runtime/conversions/arg_access.h"

#include <bit>
#include <cstring>
#include <string>

// Store and Load copy native bytes without swapping them, so the stored order is the processor's
// own.
static_assert(std::endian::native == std::endian::little, "buffer values are stored little-endian");

namespace {

// The width written is that of T, so the casts at the calls decide how many bytes a type takes.
// data points into out itself; a copied BufferValue would still point at the original's bytes.
template <typename T> void Store(BufferValue* out, T value) {
    std::memcpy(out->bytes, &value, sizeof value);
    out->data = out->bytes;
    out->length = sizeof value;
}

// Copied instead of read through a cast pointer, since a value may start at an odd address.
template <typename T> T Load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

// The double is rounded to float first and only then to half. 1.0 is 0x3F800000 as a float,
// exponent 0, and gives 15 << 10 = 0x3C00.
uint16_t IBuffer_FloatToHalf(double value) {
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    const uint32_t magnitude = bits & 0x7FFFFFFF;
    // Any NaN becomes one quiet NaN; its sign stays and its payload is lost.
    if (magnitude > 0x7F800000) return sign | 0x7E00;
    const int32_t exponent = static_cast<int32_t>(magnitude >> 23) - 127;
    const uint32_t mantissa = magnitude & 0x7FFFFF;
    if (exponent >= -14) {
        if (exponent > 15) return sign | 0x7C00;
        uint32_t half = (static_cast<uint32_t>(exponent + 15) << 10) | (mantissa >> 13);
        // Nearest, ties away from zero: the first dropped bit decides; a carry raises the exponent.
        if ((mantissa & 0x1000) != 0) ++half;
        // The rounding carry can run into the infinity pattern: 65520 has the half bits 0x7BFF
        // with the next bit set, so it becomes 0x7C00.
        if (half >= 0x7C00) return sign | 0x7C00;
        return static_cast<uint16_t>(sign | half);
    }
    // Zero leaves here as well, with its sign. At exponent -24 the shift below is 23 and leaves 1,
    // the smallest subnormal; at -15 it is 14 and leaves 0x200.
    if (exponent < -24) return sign;
    // A subnormal half: the 24-bit significand at the subnormal scale, the shifted-out bits cut.
    return static_cast<uint16_t>(sign | ((mantissa | 0x800000) >> (-1 - exponent)));
}

float IBuffer_HalfToFloat(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    if (exponent == 0) {
        // Zero and subnormals have no implicit leading bit, so the mantissa counts steps of 2^-24.
        // Negating the product keeps negative zero.
        const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
        return sign != 0 ? -magnitude : magnitude;
    }
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000 | (mantissa << 13));
    // 112 is the difference of the exponent biases, 127 - 15: 0x3C00 has exponent 15, which
    // becomes 127, or 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

void Buffer_EncodeValue(int32_t type, const RValue* value, BufferValue* out, bool fillIntegers) {
    switch (type) {
    case buffer_u8:
    case buffer_s8:
        // Only the low byte is kept, so -1 is stored as 0xFF and 300 as 44, for both signs of
        // type.
        Store(out, static_cast<uint8_t>(Arg_GetInt32(value, 0)));
        break;
    case buffer_u16:
        Store(out, static_cast<uint16_t>(fillIntegers ? static_cast<uint32_t>(Arg_GetInt32(value, 0))
                                                      : Arg_GetUint32(value, 0)));
        break;
    case buffer_s16:
        Store(out, static_cast<uint16_t>(Arg_GetInt32(value, 0)));
        break;
    case buffer_u32:
        Store(out, fillIntegers ? static_cast<uint32_t>(Arg_GetInt32(value, 0)) : Arg_GetUint32(value, 0));
        break;
    case buffer_s32:
        Store(out, Arg_GetInt32(value, 0));
        break;
    case buffer_f16:
        Store(out, IBuffer_FloatToHalf(Arg_GetFloat(value, 0)));
        break;
    case buffer_f32:
        Store(out, Arg_GetFloat(value, 0));
        break;
    case buffer_f64:
        Store(out, Arg_GetReal(value, 0));
        break;
    case buffer_bool:
        Store(out, static_cast<uint8_t>(Arg_GetBool(value, 0) ? 1 : 0));
        break;
    case buffer_u64:
        Store(out, Arg_GetInt64(value, 0));
        break;
    case buffer_string:
    case buffer_text: {
        // The text is not copied, so out is good only as long as that memory is. The terminator
        // counted for buffer_string is the text's own: "abc" has length 4, or 3 as buffer_text.
        const char* text = Arg_GetString(value, 0);
        out->data = reinterpret_cast<const uint8_t*>(text);
        out->length = static_cast<int64_t>(std::strlen(text)) + (type == buffer_string ? 1 : 0);
        break;
    }
    default:
        out->data = out->bytes;
        out->length = 0;
        break;
    }
}

ArgShape Buffer_ValueShape(int32_t type, int32_t index) {
    if (type == buffer_string || type == buffer_text) return {0, ArgBits(index)};
    // Bool and unknown types fall through to an empty shape, asking for neither a number nor a
    // text.
    if (Buffer_IsType(type) && type != buffer_bool) return {ArgBits(index), 0};
    return {};
}

void Buffer_DecodeValue(int32_t type, const uint8_t* bytes, RValue* out) {
    switch (type) {
    case buffer_u8:
        Buffer_SetInt32(out, bytes[0]);
        break;
    case buffer_s8:
        Buffer_SetInt32(out, static_cast<int8_t>(bytes[0]));
        break;
    case buffer_u16:
        Buffer_SetInt32(out, Load<uint16_t>(bytes));
        break;
    case buffer_s16:
        Buffer_SetInt32(out, Load<int16_t>(bytes));
        break;
    case buffer_u32:
        // Widened to 64 bits so that 0xFFFFFFFF reads as 4294967295 and not as -1.
        Buffer_SetInt64(out, Load<uint32_t>(bytes));
        break;
    case buffer_s32:
        Buffer_SetInt32(out, Load<int32_t>(bytes));
        break;
    case buffer_f16:
        Buffer_SetNumber(out, IBuffer_HalfToFloat(Load<uint16_t>(bytes)));
        break;
    case buffer_f32:
        Buffer_SetNumber(out, Load<float>(bytes));
        break;
    case buffer_f64:
        Buffer_SetNumber(out, Load<double>(bytes));
        break;
    case buffer_bool:
        Buffer_SetInt32(out, bytes[0] != 0 ? 1 : 0);
        break;
    case buffer_u64:
        // Read as signed: stored values from 2^63 up come back negative.
        Buffer_SetInt64(out, Load<int64_t>(bytes));
        break;
    default:
        Buffer_SetNumber(out, 0);
        break;
    }
}

void Buffer_SetStringValue(RValue* out, const uint8_t* bytes, int64_t length) {
    // The copy supplies the terminator that bytes in a buffer may lack. With length 0 the pointer
    // is not touched, so it may be null.
    const std::string text =
        length > 0 ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)) : "";
    RValue_SetString(out, text.c_str());
}

int64_t Buffer_TextLength(const uint8_t* bytes, int64_t available) {
    // Answered before memchr, so an empty range may come with a null pointer.
    if (available <= 0) return 0;
    const void* zero = std::memchr(bytes, 0, static_cast<size_t>(available));
    return zero != nullptr ? static_cast<const uint8_t*>(zero) - bytes : available;
}
