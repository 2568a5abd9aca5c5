// The two entry points through which compiled game code draws a sprite for an instance. A subimage
// below 0 stands for the instance's image index, cut to a whole number. A sprite index with no sprite
// record raises "Unable to render sprite %d\n" with the index and draws nothing. Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// The frame at (x, y), unscaled and unturned.
void Graphics_DrawSprite(CInstance* instance, int32_t sprite, float subimage, float x, float y);
// The frame scaled, turned (degrees), blended with colour & 0xFFFFFF and with alpha, with the instance as
// the drawing instance during the call.
void Graphics_DrawSpriteExt(CInstance* instance, int32_t sprite, float subimage, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha);
