// The surface built-ins: creation with its format checks, freeing, sizes, format and texture queries,
// target changes, resizing, reading pixels by format, copying regions (the destination's pixels are
// replaced: blending is off) and saving as PNG files. PNG files are written through the save area by the
// writer the runner installs. Main thread only.
#pragma once

#include <cstdint>

// Writes width x height RGBA pixels as a PNG file in the save area; false when nothing was written.
using SurfacePngWriter = bool (*)(const char* name, const uint8_t* pixels, int width, int height);
void Surface_SetPngWriter(SurfacePngWriter writer);

// The largest width or height a surface may be created or resized to.
constexpr int kSurfaceMaxDimension = 8192;

void Surface_InitFunctions();
