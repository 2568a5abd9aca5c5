// Drawing one tile of a tile set, as draw_tile does: the tile set's texture, the tile's frame and the
// transform bits of its word handled as the tile-map drawing handles them (layer_draw.h).
#pragma once

#include <cstdint>

class CBackground;

// The word ANDed with the global tile mask, shown at the frame (modulo the frame count) with its
// top-left at (x, y) and at depth, coloured with the draw colour and alpha. Nothing for an empty word or
// a tile outside the tile set.
void Tilemap_DrawTile(const CBackground* tileSet, uint32_t word, int32_t frame, float x, float y,
                      float depth);
