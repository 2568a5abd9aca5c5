// The conversion of raw YUY2 video frames (Y0 U Y1 V per pair of pixels, rows of stride bytes) into 32-bit
// pixels R, G, B, A with the studio-range BT.601 matrix:
//   c = Y - 16, d = U - 128, e = V - 128
//   R = (298c + 409e + 128) >> 8, G = (298c - 100d - 208e + 128) >> 8, B = (298c + 516d + 128) >> 8,
// each held to 0..255, A = 255.
#pragma once

#include <cstddef>
#include <cstdint>

// Converts width x height pixels from the sample into out (width x height x 4 bytes). Rows start every
// stride bytes of the sample; a pair of pixels whose four bytes would reach past the sample's end stops
// the conversion there (the rest of out is left as it was). An odd last column is not converted.
void Video_ConvertYUY2(const uint8_t* sample, size_t length, int width, int height, int stride, uint8_t* out);
