// The two built-in vertex layouts the drawing code writes (GPU data, little-endian): 16 bytes of position
// and colour, and 24 bytes of texture coordinate, colour and position. Colours are words 0xAABBGGRR, so
// in memory a vertex colour is the bytes red, green, blue, alpha.
#pragma once

#include <cstdint>

struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColourVertex) == 16);

struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(TexturedVertex) == 24);
