// The vertices of a tile map's batched drawing, kept between draws and built again only when one of the
// inputs they were built from differs from the draw's. Those inputs, every one of them:
//  - the words of the cells inside the cull range, compared with a copy, so a change by any writer shows
//    (the tilemap built-ins, a resize, a saved state loaded, a write straight into the cells);
//  - the cull range: the first and end column and row that the cull rectangle (the view or camera being
//    drawn) gives over the map;
//  - the placement: the map's position plus its layer's offsets and the layer's draw depth, or the
//    position and depth draw_tilemap passes;
//  - the mask: the element's own ANDed with the global tile mask;
//  - the animation frame, as a whole frame modulo the tile set's frame count;
//  - the tile set: which one, its tile size, columns, tile count, frame count and frame table, and where
//    its tiles lie on its texture (page entry, separators and the texture's texel size).
// Not inputs: the texture (bound at each draw, so one remade with the device draws as it is), render
// states, shader, matrices and draw colour (tile maps draw white); a hidden layer is not drawn and keeps
// its vertices. The device buffer is released with the device and made again from the kept copy; the
// vertices go with the element when it returns to its pool (room end, layer or element destroyed).
//
// A map drawn with several ranges or placements in turn (several views, draw_tilemap elsewhere) keeps a
// set of vertices for each of the last kTilemapDrawSlots, the least recently drawn replaced.
// A build is made aside and kept only whole: when memory is refused on the way the cache stays as it was
// (no cache is made by a draw that could not keep one) and the draw's tiles go through the batcher.
#pragma once

#include "gfx/vertex/retained_vertices.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBackground;

constexpr int kTilemapDrawSlots = 4;

struct TilemapDrawInputs {
    int32_t firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
    float x = 0, y = 0, depth = 0;
    uint32_t mask = 0;
    int32_t frame = 0;
    const CBackground* tileSet = nullptr;
    int32_t tileWidth = 0, tileHeight = 0, tileColumns = 0, tileCount = 0, frameCount = 0;
    const uint32_t* frames = nullptr;
    size_t frameEntries = 0;
    float uOffset = 0, vOffset = 0, uSize = 0, vSize = 0, uStep = 0, vStep = 0;

    bool operator==(const TilemapDrawInputs&) const = default;
};

struct TilemapDrawSlot {
    TilemapDrawInputs inputs;
    std::vector<uint32_t> cells; // the cull range's words, row after row
    CRetainedVertices vertices;
    uint64_t lastDraw = 0;
};

struct CTilemapDrawCache {
    std::vector<std::unique_ptr<TilemapDrawSlot>> slots; // room for kTilemapDrawSlots from the start
    uint64_t draws = 0;
    int64_t builds = 0; // vertex builds so far, for tests and tools
};
