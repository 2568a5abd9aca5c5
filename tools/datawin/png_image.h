// A PNG encoder for fixtures and texture pages, over libpng. Failures throw std::runtime_error.
#pragma once

#include <cstdint>
#include <vector>

// An image as PNG stores its samples: rows top first, each packed at the bit depth of the colour type
// (libpng's layout before filtering), 16-bit samples big-endian.
struct PngImageSpec {
    int width = 0, height = 0;
    int bitDepth = 8;
    int colourType = 6; // 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA
    bool interlaced = false;
    std::vector<uint8_t> palette;      // RGB triples, colour type 3
    std::vector<uint8_t> transparency; // the tRNS entries of a palette image
    std::vector<uint8_t> rows;
};

std::vector<uint8_t> DataWin_EncodePng(const PngImageSpec& image);
// An 8-bit RGBA image from four-byte pixels.
std::vector<uint8_t> DataWin_EncodePngRgba(int width, int height, const uint8_t* pixels);
