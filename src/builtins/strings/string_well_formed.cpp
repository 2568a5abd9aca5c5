// The lead-byte rule checked over a whole text: 16 bytes at a time, or 32 where the CPU has AVX2.
//
// Byte i must be a continuation byte exactly when a lead byte calls for one there: the byte before it
// 0xC0 or above, the one two before 0xE0 or above, or the one three before 0xF0 to 0xF7. Each step
// compares the blocks at p and at p - 1, p - 2 and p - 3, so the first three bytes are checked one by one.
#include "builtins/strings/string_text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Whether the byte at p breaks the rule; bytes before begin count as none.
bool Misplaced(const char* begin, const char* p) {
    const auto at = [&](int n) { return p - n >= begin ? static_cast<unsigned char>(p[-n]) : 0; };
    const bool calledFor = (at(1) & 0xC0) == 0xC0 || (at(2) & 0xE0) == 0xE0 || (at(3) & 0xF8) == 0xF0;
    return calledFor != strtext::IsContinuation(*p);
}

#if defined(__x86_64__)
__m128i Matching(__m128i block, int mask, int value) {
    return _mm_cmpeq_epi8(_mm_and_si128(block, _mm_set1_epi8(static_cast<char>(mask))),
                          _mm_set1_epi8(static_cast<char>(value)));
}

// 0xFF for each byte of the 16 at p that breaks the rule.
__m128i Misplaced16(const char* p) {
    const auto back = [p](int n) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - n)); };
    const __m128i calledFor =
        _mm_or_si128(Matching(back(1), 0xC0, 0xC0),
                     _mm_or_si128(Matching(back(2), 0xE0, 0xE0), Matching(back(3), 0xF8, 0xF0)));
    return _mm_xor_si128(calledFor, Matching(back(0), 0xC0, 0x80));
}

// Checks 64-byte steps from p (three bytes readable before it) while they fit before end; answers where
// the steps stopped, or null when a byte breaks the rule.
const char* Blocks16(const char* p, const char* end) {
    for (; end - p >= 64; p += 64) {
        const auto at = [p](int n) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n)); };
        // Plain ASCII from three bytes before p on breaks nothing.
        const __m128i high =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(at(-3), at(13)), _mm_or_si128(at(29), at(45))), at(48));
        if (_mm_movemask_epi8(high) == 0) continue;
        const __m128i any = _mm_or_si128(_mm_or_si128(Misplaced16(p), Misplaced16(p + 16)),
                                         _mm_or_si128(Misplaced16(p + 32), Misplaced16(p + 48)));
        if (_mm_movemask_epi8(any) != 0) return nullptr;
    }
    return p;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load32(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Matching(__m256i block, int mask, int value) {
    return _mm256_cmpeq_epi8(_mm256_and_si256(block, _mm256_set1_epi8(static_cast<char>(mask))),
                             _mm256_set1_epi8(static_cast<char>(value)));
}

// 0xFF for each byte of the 32 at p that breaks the rule.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Misplaced32(const char* p) {
    const __m256i calledFor = _mm256_or_si256(
        Matching(Load32(p - 1), 0xC0, 0xC0),
        _mm256_or_si256(Matching(Load32(p - 2), 0xE0, 0xE0), Matching(Load32(p - 3), 0xF8, 0xF0)));
    return _mm256_xor_si256(calledFor, Matching(Load32(p), 0xC0, 0x80));
}

// Blocks16 with AVX2.
[[gnu::target("avx2")]] const char* Blocks32(const char* p, const char* end) {
    for (; end - p >= 64; p += 64) {
        // Plain ASCII from three bytes before p on breaks nothing.
        const __m256i high = _mm256_or_si256(_mm256_or_si256(Load32(p - 3), Load32(p + 29)), Load32(p + 32));
        if (_mm256_movemask_epi8(high) == 0) continue;
        const __m256i any = _mm256_or_si256(Misplaced32(p), Misplaced32(p + 32));
        if (!_mm256_testz_si256(any, any)) return nullptr;
    }
    return p;
}

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

} // namespace

bool strtext::WellFormedInSteps(const char* begin, const char* end, int step) {
    const char* p = begin;
    for (; p < end && p - begin < 3; ++p) {
        if (Misplaced(begin, p)) return false;
    }
#if defined(__x86_64__)
    if (step == 32 && HasAvx2()) {
        p = Blocks32(p, end);
    } else if (step >= 16) {
        p = Blocks16(p, end);
    }
    if (p == nullptr) return false;
#endif
    for (; p < end; ++p) {
        if (Misplaced(begin, p)) return false;
    }
    return true;
}

bool strtext::WellFormed(const char* begin, const char* end) {
    return WellFormedInSteps(begin, end, 32);
}
