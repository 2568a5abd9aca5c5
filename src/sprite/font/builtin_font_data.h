// The data of the built-in fonts (made by tools/fontgen): the debug font's box table (4 bytes {x, y, w, h}
// per code from 32 to 136) and 256 x 128 image, and the embedded default font's record.
#pragma once

#include "sprite/font/font.h"

#include <cstdint>

extern const uint8_t g_DebugFontBoxes[420];
extern const uint8_t g_DebugFontPng[];
extern const uint32_t g_DebugFontPngSize;
extern const EmbeddedFontRecord g_EmbeddedDefaultFont;
