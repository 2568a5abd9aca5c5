// The AVX2 row converter: the SSE2 one's arithmetic (see there) on thirty-two pixels a step. Only these
// functions are compiled for AVX2, so the rest of the program still runs on any x86-64 CPU; the caller
// checks the CPU first. AVX2 packs and unpacks within each 128-bit half, so the last step puts the
// halves back in pixel order.
#include "gfx/video/yuy2_rows.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

struct Channels {
    __m256i r, g, b;
};

// Sixteen pixels from the thirty-two bytes of eight pairs.
[[gnu::target("avx2"), gnu::always_inline]] inline Channels Matrix(__m256i pairs) {
    const __m256i c =
        _mm256_sub_epi16(_mm256_and_si256(pairs, _mm256_set1_epi16(0xFF)), _mm256_set1_epi16(16));
    const __m256i uv = _mm256_sub_epi16(_mm256_srli_epi16(pairs, 8), _mm256_set1_epi16(128));
    const __m256i d =
        _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    const __m256i e =
        _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
    const __m256i k = _mm256_add_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(42)), _mm256_set1_epi16(128));
    const __m256i red = _mm256_add_epi16(k, _mm256_mullo_epi16(e, _mm256_set1_epi16(153)));
    const __m256i green = _mm256_sub_epi16(_mm256_add_epi16(k, _mm256_mullo_epi16(e, _mm256_set1_epi16(48))),
                                           _mm256_mullo_epi16(d, _mm256_set1_epi16(100)));
    const __m256i blue = _mm256_add_epi16(k, _mm256_slli_epi16(d, 2));
    return {_mm256_add_epi16(_mm256_add_epi16(c, e), _mm256_srai_epi16(red, 8)),
            _mm256_add_epi16(_mm256_sub_epi16(c, e), _mm256_srai_epi16(green, 8)),
            _mm256_add_epi16(_mm256_add_epi16(c, _mm256_add_epi16(d, d)), _mm256_srai_epi16(blue, 8))};
}

} // namespace

[[gnu::target("avx2")]] void Video_ConvertYUY2RowAvx2(const uint8_t* sample, uint8_t* out, size_t pairs) {
    const __m256i alpha = _mm256_set1_epi8(-1);
    for (; pairs >= 16; pairs -= 16, sample += 64, out += 128) {
        // Pixels 0-7 | 8-15 and 16-23 | 24-31 by half.
        const Channels first = Matrix(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sample)));
        const Channels second = Matrix(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sample + 32)));
        // 0-7, 16-23 | 8-15, 24-31.
        const __m256i r = _mm256_packus_epi16(first.r, second.r), g = _mm256_packus_epi16(first.g, second.g),
                      b = _mm256_packus_epi16(first.b, second.b);
        // 0-7 | 8-15 and 16-23 | 24-31.
        const __m256i rgLow = _mm256_unpacklo_epi8(r, g), rgHigh = _mm256_unpackhi_epi8(r, g);
        const __m256i baLow = _mm256_unpacklo_epi8(b, alpha), baHigh = _mm256_unpackhi_epi8(b, alpha);
        // 0-3 | 8-11, 4-7 | 12-15, 16-19 | 24-27 and 20-23 | 28-31.
        const __m256i p0 = _mm256_unpacklo_epi16(rgLow, baLow), p1 = _mm256_unpackhi_epi16(rgLow, baLow);
        const __m256i p2 = _mm256_unpacklo_epi16(rgHigh, baHigh), p3 = _mm256_unpackhi_epi16(rgHigh, baHigh);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(p0, p1, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(p2, p3, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 96), _mm256_permute2x128_si256(p2, p3, 0x31));
    }
    Video_ConvertYUY2RowSse2(sample, out, pairs);
}

#endif
