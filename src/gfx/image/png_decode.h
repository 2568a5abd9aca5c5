// PNG decoding from memory with libpng. Every image comes out as four bytes a pixel, R, G, B, A, rows top
// to bottom without padding: palette images are expanded (their transparency entries becoming alpha),
// grey ones turned into RGB (low bit depths widened to 8 bits first), 16-bit samples cut to 8 bits,
// interlaced images assembled, and images without alpha given alpha 255.
//
// Each decode owns its result: nothing is shared between calls, so decodes may run on several threads
// at once (the job workers decode texture pages this way).
#pragma once

#include <cstddef>
#include <cstdint>

// One decode: the PNG in memory, its size, and the pixels. `rows` may be supplied by the caller (with
// `rowsCapacity` bytes) before ReadPNG; otherwise ReadPNG allocates it and ReadPNG_FreeState frees it.
struct PNGDecodeState {
    bool failed = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t cursor = 0; // next byte PNG_MemoryRead hands out
    int width = 0, height = 0;
    void* png = nullptr; // the libpng read, info and end-info structures
    void* info = nullptr;
    void* endInfo = nullptr;
    uint8_t* rows = nullptr;
    size_t rowsCapacity = 0;
    bool ownsRows = false;
    uint8_t** rowPointers = nullptr;
};

// Reads the header with the transforms above set up, giving width and height; no pixels are read. False
// (with "Not a PNG\n" for a wrong signature, then "ReadPNG :: a PNG error occured\n" on the debug console)
// when the data is no PNG, is damaged, or is larger than the decoders accept or than its compressed data
// could hold.
[[nodiscard]] bool ReadPNG_Begin(PNGDecodeState* state);
// The full decode into `rows`. Fails like ReadPNG_Begin, and when supplied rows are too small.
[[nodiscard]] bool ReadPNG(PNGDecodeState* state);
// Releases the libpng structures and row pointers, and the rows when ReadPNG allocated them.
void ReadPNG_FreeState(PNGDecodeState* state);

// Decodes a PNG into a new memory-manager block of width x height x 4 bytes that the caller frees with
// MemoryManager_Free; with applyScale the global texture scale halves it (PNG_ApplyGlobalScale). Null,
// with width and height -1, on failure.
[[nodiscard]] uint8_t* ReadPNGFile(const uint8_t* data, size_t size, int* width, int* height, bool applyScale);

// The size from the header alone; false with -1 and -1 when the header cannot be read.
[[nodiscard]] bool PNG_GetSize(const uint8_t* data, size_t size, int* width, int* height);

// Box-filter downscale of 4-byte pixels: output pixel (i, j) averages the source pixels at columns
// (i x step) >> 16 and the one right of it, rows likewise, in 16.16 fixed point. May work in place
// (dst == src) when the result is no larger.
void PNG_Downscale(int dstWidth, int dstHeight, uint8_t* dst, int srcWidth, int srcHeight,
                   const uint8_t* src);

// The global texture scale (1 at start, set by texture_global_scale): decodes that apply it halve the
// image once for every factor of two. Safe to read from any thread.
void Texture_SetGlobalScale(int scale);
int Texture_GetGlobalScale();
// Halves the pixels in place while the remaining scale is above 1 and both sides are at least 2.
void PNG_ApplyGlobalScale(uint8_t* pixels, int* width, int* height);
