// JPEG decoding from memory with libjpeg, on the main thread: pixels of four bytes, R, G, B, A, rows top
// to bottom. Grey images give (v, v, v, 255), colour ones alpha 255, four-component ones their bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes into a new memory-manager block of width x height x 4 bytes that the caller frees with
// MemoryManager_Free. A damaged or truncated image is refused: libjpeg's message goes to the standard
// error stream and is raised as a script run-time error; null is answered when the error returns (errors
// muted), with the outputs untouched. The data is never read past its end.
[[nodiscard]] uint8_t* ReadJPEG(const uint8_t* data, size_t size, int* width, int* height);
