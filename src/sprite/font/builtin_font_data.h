// The data of the built-in fonts (made by tools/fontgen): the debug font's box table (4 bytes {x, y, w, h}
// per code from 32 to 136) and 256 x 128 image, and the embedded default font's record.
// The debug font's image is this program's own: a fixed-pitch face drawn into a grid of 16 x 16 cells,
// so every box is one texel in from its cell's corner, 7 wide (the advance) and 14 high ("A" is
// {17, 33, 7, 14}). The boxes belong to this image and change with it; taking those of another image
// (proportional widths, other positions) would cut these glyphs apart. The overlay's panel lines stay
// 15 pixels apart whatever the glyphs' height.
#pragma once

#include "sprite/font/font.h"

#include <cstdint>

extern const uint8_t g_DebugFontBoxes[420];
extern const uint8_t g_DebugFontPng[];
extern const uint32_t g_DebugFontPngSize;
extern const EmbeddedFontRecord g_EmbeddedDefaultFont;
