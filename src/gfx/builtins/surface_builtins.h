// The surface built-ins: creation with its format checks, freeing, sizes, format and texture queries,
// target changes, resizing, reading pixels by format, copying regions (the destination's pixels are
// replaced: blending is off) and saving as PNG files in the save area. Main thread only.
#pragma once

// The largest width or height a surface may be created or resized to.
constexpr int kSurfaceMaxDimension = 8192;

void Surface_InitFunctions();
