// Drawing surfaces: each routine finds the surface and forwards its texture to the texture drawing
// routines (texture_draw.h); angles arrive in degrees. A missing surface draws nothing, except that the
// part form raises "Trying to use non-existing surface." and answers false. And copying a rectangle of a
// surface into memory.
#pragma once

#include <cstdint>

void GR_Surface_Draw(int id, float x, float y);
void GR_Surface_DrawExt(int id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha);
// Nothing unless width and height are positive and the surface is at least 1 x 1.
void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour,
                              float alpha);
bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
void GR_Surface_DrawTiled(int id, float x, float y, float xScale, float yScale, bool tileHorizontally,
                          bool tileVertically, float areaX, float areaY, float areaWidth, float areaHeight,
                          uint32_t colour, float alpha);

// The rectangle of a format-6 surface as width x height x 4 bytes (memory manager, the caller's), zero
// where it reaches outside the surface ("Trying to grab data from outside surface bounds: x = %d, y = %d,
// w = %d, h = %d\n" on the debug console). Null without a device, surface or device texture, and for
// another format ("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n").
[[nodiscard]] uint8_t* GR_Surface_Screenshot_Part(int id, int x, int y, int width, int height);
