// The scramble of the skeleton block's two texts in the game data file, shared by the reader and the
// data file's writer: each text runs from its first byte with an 8-bit key k that starts at the seed;
// a byte b is stored as (b + k) mod 256 and k then becomes k x (k + 1) mod 256.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kSkeletonTextSeed = 0x5B;

inline void SkeletonText_Scramble(uint8_t* text, size_t length) {
    uint8_t key = kSkeletonTextSeed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = static_cast<uint8_t>(text[i] + key);
        key = static_cast<uint8_t>(key * (key + 1));
    }
}

inline void SkeletonText_Unscramble(uint8_t* text, size_t length) {
    uint8_t key = kSkeletonTextSeed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = static_cast<uint8_t>(text[i] - key);
        key = static_cast<uint8_t>(key * (key + 1));
    }
}
