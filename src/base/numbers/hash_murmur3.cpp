/*
 * Folds whole four-byte blocks into a running hash, then the one to three leftover bytes, then the
 * length, and ends with a scramble that spreads every bit.
 */
#include "base/numbers/hash_murmur3.h"

#include <bit>

namespace {

constexpr uint32_t kC1 = 0xCC9E2D51u;
constexpr uint32_t kC2 = 0x1B873593u;

uint32_t MixBlock(uint32_t k) {
    k *= kC1;
    k = std::rotl(k, 15);
    return k * kC2;
}

} // namespace

uint32_t Hash_Murmur3(const void* bytes, size_t length, uint32_t seed) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    uint32_t h = seed;
    const size_t blocks = length / 4;
    for (size_t i = 0; i < blocks; ++i) {
        // Blocks are read little-endian whatever the host.
        const unsigned char* b = p + i * 4;
        const uint32_t k = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        h ^= MixBlock(k);
        h = std::rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    const unsigned char* tail = p + blocks * 4;
    uint32_t k = 0;
    // The cases fall through so that the tail gathers little-endian in k: bytes 01 02 03 give
    // 0x030201.
    switch (length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= MixBlock(k);
    }
    // Tail bytes of zero leave h as it was, so only the length tells such inputs apart.
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
