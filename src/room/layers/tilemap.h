// The tile word of a tile-map cell and the process-wide global tile mask, the tile a word shows at an
// animation frame, and the cell under a room position.
//
// Tile word: bits 0-18 the tile index in the tile set (0 the empty tile, never drawn), bit 28 mirror
// (reversed left to right), bit 29 flip (reversed top to bottom), bit 30 rotate (a quarter turn
// clockwise after mirror and flip); the other bits are kept but not interpreted. Drawing ANDs every cell
// with the tile map's own mask and the global mask. Main thread only.
#pragma once

#include <cstdint>

class CBackground;
class CLayer;
struct CTilemapLayerElement;

constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 0x10000000;
constexpr uint32_t kTileFlip = 0x20000000;
constexpr uint32_t kTileRotate = 0x40000000;
constexpr uint32_t kTileDefaultMask = 0x7FFFFFFF;

// 0x7FFFFFFF at start and after every CLayerManager::Init.
extern uint32_t g_TilemapGlobalMask;

// The tile the tile set shows for the (already masked) word at the frame, taken modulo the frame count
// (a negative frame counts back from the last); 0 when the word is empty, its index lies outside the tile
// set or the frame table holds 0 there.
uint32_t TileSet_ShownTile(const CBackground* tileSet, uint32_t word, int32_t frame);

// The cell under the room position (px, py) of a map placed at (mx, my) (its position plus its layer's
// offsets): false when the position is not on the map; else the column and row, each
// floor(d x (1 / tile size)) with the reciprocal a 32-bit float, which may equal width or height at the
// far edge.
bool Tilemap_CellAt(const CTilemapLayerElement* element, const CLayer* layer, const CBackground* tileSet,
                    float px, float py, int32_t* column, int32_t* row);
