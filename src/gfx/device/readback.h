// Moving pixels between textures and memory, and copying a rectangle of one texture into the current
// target by drawing it. Pixel blocks are width x height texels of the texture's format (bytes per texel
// from Graphics_BytesPerPixel), rows top to bottom without gaps, allocated with the memory manager and
// owned by the caller. Main thread only.
#pragma once

#include <cstdint>

struct DeviceTexture;

// The rectangle (x, y, width, height) of the texture, which may reach outside it: the part inside is read,
// the rest of the block is zero. Null when nothing of the rectangle lies inside, when the texture has no
// device objects, and when the device read fails (nothing is copied then).
[[nodiscard]] uint8_t* GR_Texture_ReadPixelsExt(DeviceTexture* texture, int x, int y, int width, int height);
[[nodiscard]] uint8_t* GR_Texture_ReadPixels(DeviceTexture* texture, int x, int y, int width, int height);
// The same of the screen texture (the frame target); *format receives its format when it exists. Null
// before the screen texture exists.
[[nodiscard]] uint8_t* GR_Screen_ReadPixels(int x, int y, const int& width, const int& height, int* format);
// Writes width x height texels into the texture at (x, y), clipped as the read is.
void GR_Texture_WriteRect(const uint8_t* pixels, DeviceTexture* texture, int x, int y, int width, int height);
// Whether a format can be a surface: with a device, the formats the gpu layer can render to and sample
// (6 and 9 to 15); before the device exists 6, 9, 10, 12, 13, 14 and 15.
bool GR_D3D_IsSurfaceFormatSupported(int format);
// Draws the source's rectangle (left, top, width, height) at (x, y) of the destination (the current
// target) one pixel to one, white and opaque with the render states in force; the matrices and the
// viewport are as before afterwards.
void GR_D3D_CopyTextureRect(DeviceTexture* destination, int x, int y, DeviceTexture* source, int left,
                            int top, int width, int height);
