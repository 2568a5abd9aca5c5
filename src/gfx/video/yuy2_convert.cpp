/*
 * Converts a YUY2 frame to RGBA one row at a time, through a row converter picked for the CPU.
 * Video_ConvertYUY2 passes the cached choice to Video_ConvertYUY2Using, which works out how many
 * whole pairs of each row the sample really holds and gives only those to the converter. The
 * converters do no bounds checks of their own, so that count is what keeps reads inside the
 * sample.
 */
#include "gfx/video/yuy2_convert.h"

#include "gfx/video/yuy2_rows.h"

#include <algorithm>

namespace {

using RowConverter = void (*)(const uint8_t*, uint8_t*, size_t);

uint8_t Clamp(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Pixel(int y, int d, int e, uint8_t* out) {
    const int c = y - 16;
    // For white, y = 235 with d = e = 0 gives c = 219, and (298 * 219 + 128) >> 8 = 255. Values of
    // y below 16 make c negative, which Clamp turns into 0.
    out[0] = Clamp((298 * c + 409 * e + 128) >> 8);
    out[1] = Clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
    out[2] = Clamp((298 * c + 516 * d + 128) >> 8);
    out[3] = 255;
}

RowConverter RowsFor(Yuy2Rows rows) {
    switch (rows) {
#if defined(__x86_64__)
    case Yuy2Rows::Avx2:
        return Video_ConvertYUY2RowAvx2;
    case Yuy2Rows::Sse2:
        return Video_ConvertYUY2RowSse2;
#endif
    default:
        return Video_ConvertYUY2RowPlain;
    }
}

} // namespace

void Video_ConvertYUY2RowPlain(const uint8_t* sample, uint8_t* out, size_t pairs) {
    for (size_t i = 0; i < pairs; ++i, sample += 4, out += 8) {
        const int d = sample[1] - 128, e = sample[3] - 128;
        Pixel(sample[0], d, e, out);
        Pixel(sample[2], d, e, out + 4);
    }
}

bool Video_Yuy2RowsSupported(Yuy2Rows rows) {
    switch (rows) {
    case Yuy2Rows::Plain:
        return true;
#if defined(__x86_64__)
    case Yuy2Rows::Sse2:
        return true; // part of every x86-64 CPU
    case Yuy2Rows::Avx2:
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

Yuy2Rows Video_Yuy2RowsChosen() {
    static const Yuy2Rows chosen = Video_Yuy2RowsSupported(Yuy2Rows::Avx2)   ? Yuy2Rows::Avx2
                                   : Video_Yuy2RowsSupported(Yuy2Rows::Sse2) ? Yuy2Rows::Sse2
                                                                             : Yuy2Rows::Plain;
    return chosen;
}

void Video_ConvertYUY2Using(Yuy2Rows rows, const uint8_t* sample, size_t length, int width, int height,
                            int stride, uint8_t* out) {
    if (sample == nullptr || out == nullptr || width <= 0 || height <= 0 || stride < 0) return;
    const RowConverter convert = RowsFor(rows);
    const size_t pairs = static_cast<size_t>(width / 2);
    for (int row = 0; row < height; ++row) {
        const size_t start = static_cast<size_t>(row) * static_cast<size_t>(stride);
        // The start < length test keeps the unsigned subtraction from wrapping. With width 4,
        // stride 8 and length 14, row 1 starts at 8 and holds (14 - 8) / 4 = 1 whole pair of its
        // 2, so one pair is converted and the loop ends.
        const size_t whole = start < length ? (length - start) / 4 : 0;
        const size_t count = std::min(pairs, whole);
        convert(sample + start, out + static_cast<size_t>(row) * static_cast<size_t>(width) * 4, count);
        if (count < pairs) return;
    }
}

void Video_ConvertYUY2(const uint8_t* sample, size_t length, int width, int height, int stride,
                       uint8_t* out) {
    Video_ConvertYUY2Using(Video_Yuy2RowsChosen(), sample, length, width, height, stride, out);
}
