/*
 * Folds 64-byte message blocks into the five SHA-1 hash words in one of two ways.
 * SHA1_ProcessBlocks checks the processor once and then takes either ProcessBlocksSha, which runs
 * each block as 20 groups of four rounds, or the portable loop over ProcessBlock. Both read and
 * write the same plain hash array, so the caller can't tell which one ran.
 */
#include "builtins/digests/sha1_blocks.h"

#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

uint32_t RotateLeft(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

void ProcessBlock(uint32_t hash[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = static_cast<uint32_t>(block[4 * t]) << 24 | static_cast<uint32_t>(block[4 * t + 1]) << 16 |
               static_cast<uint32_t>(block[4 * t + 2]) << 8 | block[4 * t + 3];
    for (int t = 16; t < 80; ++t)
        w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
    // Changes a to e by reference; the f argument is worked out from the old values before the
    // call.
    auto round = [&](uint32_t f, uint32_t k, uint32_t word) {
        const uint32_t temp = RotateLeft(a, 5) + f + e + word + k;
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t)
        round((b & c) | (~b & d), 0x5A827999, w[t]);
    for (int t = 20; t < 40; ++t)
        round(b ^ c ^ d, 0x6ED9EBA1, w[t]);
    for (int t = 40; t < 60; ++t)
        round((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[t]);
    for (int t = 60; t < 80; ++t)
        round(b ^ c ^ d, 0xCA62C1D6, w[t]);
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
}

#if defined(__x86_64__)

// Allows these instructions in the marked functions alone, so they may run only once
// HasShaInstructions has answered true.
#define HC_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

struct ShaRegisters {
    __m128i abcd;
    __m128i e[2]; // e[g % 2] takes the next four message words in group g
    __m128i message[4];
};

// Rounds 4g to 4g + 3: the four message words of group g (loaded in groups 0 to 3, expanded from the
// earlier ones afterwards) enter e, four rounds of round function g / 5 run, and the words of later
// groups are prepared. Preparations past the last group are computed and left unused.
template <int G> HC_SHA_TARGET inline void Group(ShaRegisters& r, const uint8_t* block, __m128i byteOrder) {
    __m128i& word = r.message[G % 4];
    if constexpr (G < 4)
        word = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * G)), byteOrder);
    __m128i& next = r.e[G % 2];
    // In group 0 the register holds e itself. Later it holds abcd from before the preceding four
    // rounds, whose a, rotated by 30, is the new e; sha1nexte does that rotation while adding the
    // words.
    next = G == 0 ? _mm_add_epi32(next, word) : _mm_sha1nexte_epu32(next, word);
    r.e[(G + 1) % 2] = r.abcd;
    // Slot 0 as an example: loaded in group 0, through msg1 in group 1, the xor in group 2 and
    // msg2 in group 3, it holds words 16 to 19 when group 4 needs them.
    if constexpr (G >= 3) r.message[(G + 1) % 4] = _mm_sha1msg2_epu32(r.message[(G + 1) % 4], word);
    r.abcd = _mm_sha1rnds4_epu32(r.abcd, next, G / 5);
    if constexpr (G >= 1) r.message[(G + 3) % 4] = _mm_sha1msg1_epu32(r.message[(G + 3) % 4], word);
    if constexpr (G >= 2) r.message[(G + 2) % 4] = _mm_xor_si128(r.message[(G + 2) % 4], word);
}

template <int... G>
HC_SHA_TARGET void Rounds(ShaRegisters& r, const uint8_t* block, __m128i byteOrder,
                          std::integer_sequence<int, G...>) {
    (Group<G>(r, block, byteOrder), ...);
}

HC_SHA_TARGET void ProcessBlocksSha(uint32_t hash[5], const uint8_t* blocks, size_t count) {
    // Reverses all 16 bytes, which decodes the big-endian words and puts the first in the top
    // lane, where the instructions expect it. The 0x1B shuffle likewise puts a on top.
    const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    ShaRegisters r;
    r.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash)), 0x1B);
    r.e[0] = _mm_set_epi32(static_cast<int>(hash[4]), 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abcdBefore = r.abcd;
        // Only the top lane holds e. The other three are zero and sha1nexte passes them on, so
        // group 0 of the next block adds its words to zeros.
        const __m128i eBefore = r.e[0];
        Rounds(r, blocks, byteOrder, std::make_integer_sequence<int, 20>());
        r.e[0] = _mm_sha1nexte_epu32(r.e[0], eBefore);
        r.abcd = _mm_add_epi32(r.abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_shuffle_epi32(r.abcd, 0x1B));
    hash[4] = static_cast<uint32_t>(_mm_extract_epi32(r.e[0], 3));
}

bool HasShaInstructions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    // Taken out now, because the next query overwrites ecx.
    const bool ssse3 = (ecx & (1u << 9)) != 0, sse41 = (ecx & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return ssse3 && sse41 && (ebx & (1u << 29)) != 0;
}

#endif

} // namespace

void SHA1_ProcessBlocksPortable(uint32_t hash[5], const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64)
        ProcessBlock(hash, blocks);
}

void SHA1_ProcessBlocks(uint32_t hash[5], const uint8_t* blocks, size_t count) {
#if defined(__x86_64__)
    static const bool sha = HasShaInstructions();
    if (sha) {
        ProcessBlocksSha(hash, blocks, count);
        return;
    }
#endif
    SHA1_ProcessBlocksPortable(hash, blocks, count);
}
