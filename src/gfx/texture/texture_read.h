// Reading a texture's texels back from the device, and the names of the engine's surface formats.
#pragma once

#include <cstdint>

struct DeviceTexture;

// A new memory-manager block of w x h texels of the texture's format holding the rectangle (x, y, w, h)
// of level 0, after submitting the batch; parts outside the texture are zero. Null when nothing of the
// rectangle lies inside the texture, or the texture has no device objects (none can be made: no device).
uint8_t* GR_Texture_ReadPixels(DeviceTexture* texture, int x, int y, int w, int h);

// "surface_rgba8unorm" (6), "surface_r16float" (9), "surface_r32float" (10), "surface_rgba4unorm" (11),
// "surface_r8unorm" (12), "surface_rg8unorm" (13), "surface_rgba16float" (14), "surface_rgba32float"
// (15); "surface_unknown" for any other format.
const char* GR_Surface_FormatName(int format);
