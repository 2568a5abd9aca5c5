// Bit fields of a rollback input block. Bit position n lives in byte n / 8 at bit n mod 8, counted
// from the least significant bit; a field of several bits is stored most significant bit first (its
// top bit at the field's first position). A value wider than its field keeps its low bits.
#pragma once

#include <cstdint>

inline void RollbackBits_Write(uint8_t* bytes, int32_t position, int32_t width, uint32_t value) {
    for (int32_t i = 0; i < width; ++i) {
        const int32_t bit = position + i;
        if ((value >> (width - 1 - i)) & 1u) bytes[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
    }
}

inline uint32_t RollbackBits_Read(const uint8_t* bytes, int32_t position, int32_t width) {
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i) {
        const int32_t bit = position + i;
        value = (value << 1) | ((bytes[bit >> 3] >> (bit & 7)) & 1u);
    }
    return value;
}
