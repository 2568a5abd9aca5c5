// Byte images for tests of readers of little-endian data.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// The words as little-endian bytes, one after the other.
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}
