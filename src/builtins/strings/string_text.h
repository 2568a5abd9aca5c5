// Character walks over NUL-terminated UTF-8 text for the string built-ins, by the lead-byte rule of
// utf8.h: forward steps never pass the terminating NUL (also when it cuts a character short) and
// backward steps never go before the text's first byte (also when it starts with continuation
// bytes). Nothing is validated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace strtext {

// Bytes of the character that lead starts: 1, 2, 3 or 4.
inline int32_t LeadLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    return (lead & 0x20) ? 3 : 2;
}

// The start of the next character; at the NUL, the NUL itself.
inline const char* Next(const char* p) {
    if (*p == '\0') return p;
    const int32_t n = LeadLength(static_cast<unsigned char>(*p));
    ++p;
    for (int32_t i = 1; i < n && *p != '\0'; ++i)
        ++p;
    return p;
}

// The start of the character before p (skipping continuation bytes), never before start.
inline const char* Prev(const char* start, const char* p) {
    if (p <= start) return start;
    --p;
    while (p > start && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
        --p;
    return p;
}

// Walks up to n characters forward; *walked (when given) receives how many were walked before the
// NUL stopped it.
inline const char* Advance(const char* p, int64_t n, int64_t* walked = nullptr) {
    int64_t k = 0;
    for (; k < n && *p != '\0'; ++k)
        p = Next(p);
    if (walked != nullptr) *walked = k;
    return p;
}

#if defined(__SSE2__)
// Bit i set for every byte i of the block whose bits under mask equal value.
inline uint32_t BytesEqual(__m128i block, char mask, char value) {
    const __m128i masked = _mm_and_si128(block, _mm_set1_epi8(mask));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(masked, _mm_set1_epi8(value))));
}

// Set bits of a 16-bit mask.
inline int32_t BitCount16(uint32_t bits) {
    static constexpr auto kCounts = [] {
        std::array<uint8_t, 256> counts{};
        for (int i = 0; i < 256; ++i)
            counts[static_cast<size_t>(i)] =
                static_cast<uint8_t>((i & 1) + (i >> 1 & 1) + (i >> 2 & 1) + (i >> 3 & 1) + (i >> 4 & 1) +
                                     (i >> 5 & 1) + (i >> 6 & 1) + (i >> 7 & 1));
        return counts;
    }();
    return kCounts[bits & 0xFF] + kCounts[(bits >> 8) & 0xFF];
}
#endif

inline bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// True when the text from begin to end is well-formed by the lead-byte rule: its continuation bytes are
// exactly those that the lead bytes before them call for (the last character may be cut short by end).
// Walked from any byte of such a text that is not a continuation byte, the character starts are exactly
// the bytes that are not continuation bytes. Sixty-four bytes a step.
bool WellFormed(const char* begin, const char* end);
// WellFormed checking 16 or 32 bytes at a time where the CPU can (32 needs AVX2), else byte by byte; the
// tests compare the ways.
bool WellFormedInSteps(const char* begin, const char* end, int step);

// Walks forward from the character start p (before end, the NUL) towards target (at most end),
// counting the characters passed in *count; stops at the first character start at or beyond target.
//
// Sixteen bytes at a time while every continuation byte is one that the lead bytes before it call
// for and no other (well-formed text): there the character starts are exactly the bytes that are
// not continuation bytes. Elsewhere character by character. A null count skips the counting.
inline const char* WalkTo(const char* p, const char* target, const char* end, int64_t* count) {
#if defined(__SSE2__)
    uint32_t owed = 0; // continuation bytes that lead bytes of the last block call for in the next
    int64_t passed = 0;
    // Sixty-four bytes a step, one branch each, while the target lies beyond them.
    while (target - p >= 64) {
        uint64_t continuation = 0, lead = 0, lead3 = 0, lead4 = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + i);
            const auto high = static_cast<uint64_t>(_mm_movemask_epi8(block));
            const auto below = [&](int8_t bound) {
                return static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(bound))));
            };
            const uint64_t under_c0 = below(-64), under_e0 = below(-32), under_f0 = below(-16),
                           under_f8 = below(-8);
            continuation |= under_c0 << (16 * i);
            lead |= (high & ~under_c0) << (16 * i);
            lead3 |= (high & ~under_e0) << (16 * i);
            lead4 |= (under_f8 & ~under_f0) << (16 * i);
        }
        // lead: 0xC0 and up; lead3: 0xE0 and up, which call for at least two continuation bytes.
        const uint64_t expected = owed | lead << 1 | lead3 << 2 | lead4 << 3;
        if (expected != continuation) break;
        owed = static_cast<uint32_t>(lead >> 63 | lead3 >> 62 | lead4 >> 61);
        if (count != nullptr) passed += 64 - __builtin_popcountll(continuation);
        p += 64;
    }
    while (p < target && end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const uint32_t continuation = BytesEqual(block, static_cast<char>(0xC0), static_cast<char>(0x80));
        const uint32_t lead4 = BytesEqual(block, static_cast<char>(0xF8), static_cast<char>(0xF0));
        const uint32_t lead3 = BytesEqual(block, static_cast<char>(0xE0), static_cast<char>(0xE0)) & ~lead4;
        const uint32_t lead2 = BytesEqual(block, static_cast<char>(0xE0), static_cast<char>(0xC0));
        const uint32_t expected = owed | (lead2 | lead3 | lead4) << 1 | (lead3 | lead4) << 2 | lead4 << 3;
        if ((expected & 0xFFFF) != continuation) break;
        owed = expected >> 16;
        if (target - p >= 16) {
            if (count != nullptr) passed += 16 - BitCount16(continuation);
            p += 16;
            continue;
        }
        // The target lies inside this block: count the starts before it, then pass the rest of a
        // character that the target cuts.
        const int32_t k = static_cast<int32_t>(target - p);
        passed += k - BitCount16(continuation & ((1u << k) - 1));
        const uint32_t rest = ~(continuation >> k) & ((1u << (16 - k)) - 1);
        if (rest != 0) {
            p = target + __builtin_ctz(rest);
            owed = 0;
        } else {
            p += 16;
        }
        break;
    }
    if (count != nullptr) *count += passed;
    // The rest of a character begun in the last block, whatever those bytes hold.
    p += BitCount16(owed);
    if (p > end) p = end;
#endif
    int64_t walked = 0;
    for (; p < target; ++walked)
        p = Next(p);
    if (count != nullptr) *count += walked;
    return p;
}

// The first occurrence of needle (m bytes, m > 0) that starts at or after p and lies wholly before
// end, at any byte; null when none. Candidates come from the needle's first byte; once that byte
// proves common the rest of the search goes to memmem, whose setup then pays off.
inline const char* FindBytes(const char* p, const char* end, const char* needle, size_t m) {
    constexpr int kCandidatesBeforeMemmem = 16;
    for (int misses = 0; static_cast<size_t>(end - p) >= m; ++misses) {
        if (misses == kCandidatesBeforeMemmem)
            return static_cast<const char*>(memmem(p, static_cast<size_t>(end - p), needle, m));
        const auto* q =
            static_cast<const char*>(std::memchr(p, needle[0], static_cast<size_t>(end - p) - m + 1));
        if (q == nullptr) return nullptr;
        if (m == 1 || (q[1] == needle[1] && (m == 2 || std::memcmp(q + 2, needle + 2, m - 2) == 0))) return q;
        p = q + 1;
    }
    return nullptr;
}

// The first character start at or after the character start p where needle (m bytes, m > 0)
// occurs wholly before end, or null; *count (when given) grows by the characters passed on the way.
inline const char* FindFrom(const char* p, const char* end, const char* needle, size_t m, int64_t* count) {
    while (p < end && static_cast<size_t>(end - p) >= m) {
        const char* q = FindBytes(p, end, needle, m);
        if (q == nullptr) return nullptr;
        p = WalkTo(p, q, end, count);
        if (p == q) return p;
    }
    return nullptr;
}

// Appends the bytes from begin to end.
inline void Append(std::string& out, const char* begin, const char* end) {
    out.append(begin, static_cast<size_t>(end - begin));
}

} // namespace strtext
