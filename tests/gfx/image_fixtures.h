// JPEG and GIF fixtures made with the libraries' own encoders.
#pragma once

#include <cstdint>
#include <vector>

// A baseline JPEG of 1 (grey) or 3 (RGB) components at quality 100.
std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const uint8_t* samples,
                                 bool progressive = false);

struct GifFixture {
    int screenWidth = 0, screenHeight = 0;
    std::vector<uint8_t> colours; // RGB triples of the global colour map; empty for none
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices; // width x height of the first image
    int transparentIndex = -1;    // a graphics-control block marking it, when 0 or more
    int localColours = 0; // size of a local colour map of black entries (lets indices pass the global one)
};
std::vector<uint8_t> EncodeGif(const GifFixture& fixture);
