/*
 * Turns a masked tile word into the tile shown at a frame, and a room position into a map cell,
 * reading the tile set without changing it.
 */
#include "room/layers/tilemap.h"

#include "room/background.h"
#include "room/layers/layer.h"

#include <cmath>

uint32_t g_TilemapGlobalMask = kTileDefaultMask;

uint32_t TileSet_ShownTile(const CBackground* tileSet, uint32_t word, int32_t frame) {
    const uint32_t index = word & kTileIndexMask;
    const int32_t frames = tileSet->frameCount;
    if (index == 0 || frames < 1 || index >= static_cast<uint32_t>(tileSet->tileCount)) return 0;
    // Each tile owns a run of frames entries: with 4 frames, index 5 at frame -1 gives 5 * 4 + 3 =
    // 23. The product is 64-bit so that a large index cannot overflow it.
    const int64_t entry = static_cast<int64_t>(index) * frames + ((frame % frames) + frames) % frames;
    if (entry >= static_cast<int64_t>(tileSet->frames.size())) return 0;
    return tileSet->frames[static_cast<size_t>(entry)];
}

bool Tilemap_CellAt(const CTilemapLayerElement* element, const CLayer* layer, const CBackground* tileSet,
                    float px, float py, int32_t* column, int32_t* row) {
    const float dx = px - (element->x + layer->xOffset);
    const float dy = py - (element->y + layer->yOffset);
    const double mapWidth = static_cast<double>(tileSet->tileWidth) * element->width;
    const double mapHeight = static_cast<double>(tileSet->tileHeight) * element->height;
    // Written as a negated test so that a NaN position is refused too. A tile size of 0 gives a
    // map size of 0 and ends here, before the divisions below.
    if (!(dx >= 0 && dx < mapWidth && dy >= 0 && dy < mapHeight)) return false;
    const float reciprocalWidth = 1.0f / static_cast<float>(tileSet->tileWidth);
    const float reciprocalHeight = 1.0f / static_cast<float>(tileSet->tileHeight);
    *column = static_cast<int32_t>(std::floor(dx * reciprocalWidth));
    *row = static_cast<int32_t>(std::floor(dy * reciprocalHeight));
    return true;
}
