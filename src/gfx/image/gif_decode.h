// GIF decoding from memory with giflib, on the main thread: the first image of the file on a canvas of
// the logical screen size, four bytes a pixel (R, G, B, A), rows top to bottom. Later images are ignored.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes into a new memory-manager block of width x height x 4 bytes (the logical screen) that the
// caller frees with MemoryManager_Free. The first image is placed at its position and clipped to the
// screen; the rest of the screen, pixels whose index is past the colour map and the transparent index
// (from the first image's graphics-control block) are (0, 0, 0, 0); other pixels take their colour and
// alpha 255. Without any colour map the whole canvas is zero. Null, with the outputs untouched, when the
// data is not a readable GIF ("ReadGIF :: a GIF error occured\n" on the debug console when giflib
// cannot read the file through, or the screen or an image is larger than the decoders accept or than the
// bytes of the file (after its descriptor, for an image) could fill: checked before its pixels are
// allocated). Never reads past the data.
[[nodiscard]] uint8_t* ReadGIF(const uint8_t* data, size_t size, int* width, int* height);
