// The engine's own texture-page image format: "fioq", a lossless stream of opcodes that each act on the
// previous pixel (small channel differences, channel replacement, runs) or name one of 64 recently coded
// colours, and "2zoq", a "fioq" image wrapped in one bzip2 stream. Headers: the magic, width and height as
// little-endian u16 at 4 and 6, a u32 at 8 ("2zoq": the unwrapped size), the stream from offset 12.
// Pixels come out as four bytes, channel 0 first (R, G, B, A for textures), rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the data starts with "fioq" or "2zoq".
bool QOI_HasMagic(const uint8_t* data, size_t size);

// Decodes an image into a new memory-manager block of width x height x 4 bytes that the caller frees with
// MemoryManager_Free. Null, with the outputs untouched, for a wrong magic, fewer than 12 bytes, a zero or
// too large size, a damaged bzip2 stream, an inner image that is not "fioq" or whose size differs from the
// outer header, or an opcode stream that ends before every pixel is written. Never reads past the data.
[[nodiscard]] uint8_t* QOI_Decode(const uint8_t* data, size_t size, int* width, int* height);

// The width and height fields of the header (the outer header for "2zoq"); false for fewer than 8 bytes.
// The magic is the caller's to check.
[[nodiscard]] bool QOI_GetSize(const uint8_t* data, size_t size, int* width, int* height);
