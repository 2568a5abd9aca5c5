// PNG encoding into memory with libpng: 8-bit RGBA, rows top to bottom without padding. Each call owns
// its state, so encodes may run on several threads at once.
#pragma once

#include <cstdint>
#include <vector>

// The PNG file of width x height pixels of four bytes (R, G, B, A); empty when the size is not positive
// or libpng fails, a refused block for the output included (no exception or script error leaves). A
// failure writes the message of the stage that failed to the debug console ("[write_png_file] Error
// during init_io", "... writing header", "... writing bytes", "... end of write", or the failed
// creation of libpng's records).
[[nodiscard]] std::vector<uint8_t> PNG_EncodeRGBA(const uint8_t* pixels, int width, int height);
