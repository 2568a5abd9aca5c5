#include "gfx/video/yuy2_convert.h"

#include <algorithm>
#include <cstring>

namespace {

// The matrix is worked in 16-bit lanes so that the compiler can convert eight pixels at once: each
// product of the header's formula is split into a whole multiple of 256 and a remainder, for instance
// 298c + 409e + 128 = 256(c + e) + (42c + 153e + 128), so the result is c + e + ((42c + 153e + 128) >> 8),
// exactly the same, with every term inside -32768..32767; green is c - e + ((42c + 48e - 100d + 128) >> 8)
// and blue c + 2d + ((42c + 4d + 128) >> 8). Pairs are read and pixels written as little-endian words.
int16_t Narrow(int v) {
    return static_cast<int16_t>(v);
}

uint32_t Clamp(int16_t v) {
    return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

uint32_t Pixel(int16_t c, int16_t d, int16_t e, int16_t red, int16_t green, int16_t blue) {
    const int16_t k = Narrow(42 * c);
    return Clamp(Narrow(c + e + Narrow(Narrow(k + red) >> 8))) |
           Clamp(Narrow(c - e + Narrow(Narrow(k + green) >> 8))) << 8 |
           Clamp(Narrow(c + 2 * d + Narrow(Narrow(k + blue) >> 8))) << 16 | 0xFF000000u;
}

// One row of pairs, no checks inside: the caller has made sure that all of them are in the sample.
void ConvertRow(const uint8_t* __restrict sample, uint8_t* __restrict out, size_t pairs) {
    for (size_t i = 0; i < pairs; ++i) {
        uint32_t word;
        std::memcpy(&word, sample + 4 * i, 4);
        const int16_t c0 = Narrow(int(word & 0xFF) - 16), d = Narrow(int((word >> 8) & 0xFF) - 128);
        const int16_t c1 = Narrow(int((word >> 16) & 0xFF) - 16), e = Narrow(int(word >> 24) - 128);
        const int16_t red = Narrow(153 * e + 128), green = Narrow(48 * e - 100 * d + 128),
                      blue = Narrow(4 * d + 128);
        const uint32_t first = Pixel(c0, d, e, red, green, blue), second = Pixel(c1, d, e, red, green, blue);
        std::memcpy(out + 8 * i, &first, 4);
        std::memcpy(out + 8 * i + 4, &second, 4);
    }
}

} // namespace

void Video_ConvertYUY2(const uint8_t* sample, size_t length, int width, int height, int stride,
                       uint8_t* out) {
    if (sample == nullptr || out == nullptr || width <= 0 || height <= 0 || stride < 0) return;
    const size_t pairs = static_cast<size_t>(width / 2);
    for (int row = 0; row < height; ++row) {
        const size_t start = static_cast<size_t>(row) * static_cast<size_t>(stride);
        const size_t whole = start < length ? (length - start) / 4 : 0;
        const size_t count = std::min(pairs, whole);
        ConvertRow(sample + start, out + static_cast<size_t>(row) * static_cast<size_t>(width) * 4, count);
        if (count < pairs) return;
    }
}
