// The legacy tiles of a room as its data gives them: what the room template keeps and a layer builds its
// tile blocks from.
#pragma once

#include <cstdint>
#include <vector>

// A legacy tile as the room's data gives it.
struct RoomTileDefinition {
    int32_t x, y;
    int32_t background;
    int32_t left, top, width, height;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t colour; // blend in the low 24 bits, alpha in the top byte
};

using RoomTileDefinitions = std::vector<RoomTileDefinition>;
