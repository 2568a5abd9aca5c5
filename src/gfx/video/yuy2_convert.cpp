#include "gfx/video/yuy2_convert.h"

namespace {

uint8_t Clamp(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Pixel(int y, int d, int e, uint8_t* out) {
    const int c = y - 16;
    out[0] = Clamp((298 * c + 409 * e + 128) >> 8);
    out[1] = Clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
    out[2] = Clamp((298 * c + 516 * d + 128) >> 8);
    out[3] = 255;
}

} // namespace

void Video_ConvertYUY2(const uint8_t* sample, size_t length, int width, int height, int stride,
                       uint8_t* out) {
    if (sample == nullptr || out == nullptr || width <= 0 || height <= 0 || stride < 0) return;
    for (int row = 0; row < height; ++row) {
        const size_t start = static_cast<size_t>(row) * static_cast<size_t>(stride);
        uint8_t* target = out + static_cast<size_t>(row) * static_cast<size_t>(width) * 4;
        for (int pair = 0; pair < width / 2; ++pair) {
            const size_t at = start + static_cast<size_t>(pair) * 4;
            if (at + 4 > length) return;
            const uint8_t* p = sample + at;
            const int d = p[1] - 128, e = p[3] - 128;
            Pixel(p[0], d, e, target + pair * 8);
            Pixel(p[2], d, e, target + pair * 8 + 4);
        }
    }
}
