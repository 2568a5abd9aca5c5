// The largest image any decoder accepts: 16384 x 16384 pixels, the largest texture the engine makes.
// Headers of damaged or hostile files that ask for more are refused before anything is allocated.
#pragma once

#include <cstdint>

constexpr int64_t kImageMaxPixels = int64_t{16384} * 16384;
// The most pixels a byte of a compressed file may stand for: a GIF code yields at most 4096 pixels and
// takes at least two bits, and a JPEG's entropy data spends at least a bit on each 8x8 block (libjpeg
// decodes data cut short as zeros, so without this its header alone would size the image).
constexpr uint64_t kImageMaxPixelsPerByte = 4096 * 4;

// True when a width x height image of four bytes per pixel may be decoded.
inline bool Image_SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kImageMaxPixels / height;
}

// True when a width x height image may be decoded from `bytes` bytes of compressed data.
inline bool Image_SizeFitsData(int64_t width, int64_t height, uint64_t bytes) {
    return Image_SizeAllowed(width, height) &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= bytes * kImageMaxPixelsPerByte;
}
