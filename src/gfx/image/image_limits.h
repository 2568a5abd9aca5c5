// The largest image any decoder accepts: 16384 x 16384 pixels, the largest texture the engine makes.
// Headers of damaged or hostile files that ask for more are refused before anything is allocated.
#pragma once

#include <cstdint>

constexpr int64_t kImageMaxPixels = int64_t{16384} * 16384;

// True when a width x height image of four bytes per pixel may be decoded.
inline bool Image_SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kImageMaxPixels / height;
}
