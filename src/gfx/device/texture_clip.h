// The part of a rectangle that lies inside a texture, for the reads, writes and uploads of texture
// rectangles. Edges are summed in 64 bits: a script can ask for any rectangle.
#pragma once

#include <algorithm>
#include <cstdint>

struct TextureClip {
    int x0, y0, width, height; // the part inside the texture
    int column, row;           // where it lands in the requested rectangle
};

// The part of (x, y, w, h) inside a tw x th texture; false (clip untouched) when nothing is.
inline bool Texture_ClipRect(int tw, int th, int x, int y, int w, int h, TextureClip* clip) {
    const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + w, tw), y1 = std::min<int64_t>(int64_t{y} + h, th);
    if (x1 <= x0 || y1 <= y0) return false;
    // Inside the texture, and the offsets into the rectangle are less than its sides.
    *clip = {static_cast<int>(x0),      static_cast<int>(y0),     static_cast<int>(x1 - x0),
             static_cast<int>(y1 - y0), static_cast<int>(x0 - x), static_cast<int>(y0 - y)};
    return true;
}
