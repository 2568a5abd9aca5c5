// The SSE2 row converter: sixteen pixels a step, in 16-bit lanes. Each product of the matrix is split
// into a whole multiple of 256 and a remainder, e.g. 298c + 409e + 128 = 256(c + e) + (42c + 153e + 128),
// so red is c + e + ((42c + 153e + 128) >> 8) exactly, with every term inside -32768..32767; green is
// c - e + ((42c + 48e - 100d + 128) >> 8) and blue c + 2d + ((42c + 4d + 128) >> 8). Packing with
// unsigned saturation holds each to 0..255.
#include "gfx/video/yuy2_rows.h"

#if defined(__x86_64__)

#include <emmintrin.h>

namespace {

struct Channels {
    __m128i r, g, b;
};

// Eight pixels from the sixteen bytes of four pairs.
[[gnu::always_inline]] inline Channels Matrix(__m128i pairs) {
    const __m128i c = _mm_sub_epi16(_mm_and_si128(pairs, _mm_set1_epi16(0xFF)), _mm_set1_epi16(16));
    const __m128i uv = _mm_sub_epi16(_mm_srli_epi16(pairs, 8), _mm_set1_epi16(128));
    // Each pair's U and V spread over both of its pixels' lanes.
    const __m128i d =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    const __m128i e =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
    const __m128i k = _mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(42)), _mm_set1_epi16(128));
    const __m128i red = _mm_add_epi16(k, _mm_mullo_epi16(e, _mm_set1_epi16(153)));
    const __m128i green = _mm_sub_epi16(_mm_add_epi16(k, _mm_mullo_epi16(e, _mm_set1_epi16(48))),
                                        _mm_mullo_epi16(d, _mm_set1_epi16(100)));
    const __m128i blue = _mm_add_epi16(k, _mm_slli_epi16(d, 2));
    return {_mm_add_epi16(_mm_add_epi16(c, e), _mm_srai_epi16(red, 8)),
            _mm_add_epi16(_mm_sub_epi16(c, e), _mm_srai_epi16(green, 8)),
            _mm_add_epi16(_mm_add_epi16(c, _mm_add_epi16(d, d)), _mm_srai_epi16(blue, 8))};
}

} // namespace

void Video_ConvertYUY2RowSse2(const uint8_t* sample, uint8_t* out, size_t pairs) {
    const __m128i alpha = _mm_set1_epi8(-1);
    for (; pairs >= 8; pairs -= 8, sample += 32, out += 64) {
        const Channels first = Matrix(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sample)));
        const Channels second = Matrix(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + 16)));
        const __m128i r = _mm_packus_epi16(first.r, second.r), g = _mm_packus_epi16(first.g, second.g),
                      b = _mm_packus_epi16(first.b, second.b);
        const __m128i rgLow = _mm_unpacklo_epi8(r, g), rgHigh = _mm_unpackhi_epi8(r, g);
        const __m128i baLow = _mm_unpacklo_epi8(b, alpha), baHigh = _mm_unpackhi_epi8(b, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rgLow, baLow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rgLow, baLow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi16(rgHigh, baHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi16(rgHigh, baHigh));
    }
    Video_ConvertYUY2RowPlain(sample, out, pairs);
}

#endif
