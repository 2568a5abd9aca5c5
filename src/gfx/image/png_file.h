// PNG files in the save area: screenshots, surfaces and sprites are written through here.
#pragma once

#include <cstdint>

// Writes width x height pixels of four bytes (R, G, B, A, rows from the top) as an 8-bit RGBA PNG file
// under the name in the save area, replacing the file whole. False, with nothing replaced, when the
// image cannot be encoded (the stage's message on the debug console) or the file cannot be written whole.
[[nodiscard]] bool write_png_file(const char* name, const uint8_t* pixels, int width, int height);
