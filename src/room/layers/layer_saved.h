// A layer in a saved game state: its settings and its background, tile-map, sprite and tile elements
// (the other kinds are not saved), each kind an int32 count and its elements in list order. Reading
// is two steps, so that a whole saved state can be checked before anything changes: the block is
// parsed into a SavedLayer, which is later added to a room. Main thread only.
#pragma once

#include "room/layers/layer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CRoom;
class SavedValueReader;
class SavedValueWriter;

struct SavedTilemap {
    int32_t tileSetIndex = -1;
    std::string name;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float frame = 0;
    std::vector<uint32_t> cells;
    uint32_t mask = 0;
};

struct SavedLayer {
    int32_t id = 0;
    std::optional<std::string> name; // the absent text reads as none
    int32_t depth = 0;
    float xOffset = 0, yOffset = 0, hspeed = 0, vspeed = 0;
    bool visible = true, automatic = false;
    int32_t beginScript = -1, endScript = -1, effect = -1, shader = -1;
    std::vector<CBackgroundElementData> backgrounds;
    std::vector<SavedTilemap> tilemaps;
    std::vector<CSpriteLayerElement> sprites; // only the saved fields are set
    std::vector<CTileLayerElement> tiles;
};

// Writes the layer block: scripts and the effect as numbers (-1 for a method, an undefined value or an
// effect object).
void CLayer_Serialise(const CLayer* layer, SavedValueWriter& out);
// Parses a layer block. False when the state ends early or a count or a tile map's size does not fit
// in the bytes left.
bool Layer_ReadSaved(SavedValueReader& in, SavedLayer* out);
// Adds the layer to the room (after the layers of its depth) with its elements, each with a fresh
// element id; in the current room backgrounds, tile maps and sprites get their run-time state. Layers
// made later take ids above the loaded layer's. The layer and each element join the room whole or not
// at all: memory refused on the way raises (std::bad_alloc, or the error a game raises for it).
void Layer_AddSaved(CRoom* room, const SavedLayer& saved);
