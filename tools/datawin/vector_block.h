// Writer of the vector data block of vector sprites (the body data of a vector SPRT record, or a vector
// file): items, the timeline of frames and placements, and the collision masks as runs. Counts are
// written from the lists; the mesh header has 8, 10 or 12 words by the block's version.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// A 3 x 3 matrix as stored: a, c, tx, b, d, ty, g, h, i.
using VectorMatrix = std::array<float, 9>;
constexpr VectorMatrix kVectorIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct VectorFillInfo {
    int32_t kind = 1; // 1 solid, 2 gradient, 3 bitmap, other empty
    uint32_t colour = 0;
    int32_t gradientType = 0;
    int32_t entryIndex = -1; // gradients of version 8 and later
    std::vector<std::pair<int32_t, uint32_t>> stops;
    int32_t bitmapFillType = 0;
    int32_t bitmapId = 0;
    VectorMatrix matrix = kVectorIdentity;
};

struct VectorMeshInfo {
    uint32_t firstWord = 0;
    int32_t fillStyle = 0, lineStyle = -1;
    std::vector<float> vertices; // x, y pairs
    std::vector<uint32_t> edges, triangles;
    std::vector<float> lineVertices;
    std::vector<uint32_t> lineTriangles, fillFringeEdges;
    std::vector<float> fillFringeVectors;
    std::vector<uint32_t> lineFringeEdges;
    std::vector<float> lineFringeVectors;
};

struct VectorSubshapeInfo {
    std::vector<VectorFillInfo> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorMeshInfo> meshes;
};

struct VectorItemInfo {
    int32_t kind = 1; // 1 shape, 2 bitmap, other empty
    int32_t id = 0;
    std::array<float, 4> bounds = {};
    std::vector<VectorSubshapeInfo> subshapes;
    // bitmaps
    int32_t format = 6, width = 0, height = 0;
    int32_t entryIndex = -1; // version 8 and later
    std::vector<uint8_t> parts[3];
};

struct VectorPlacementInfo {
    int32_t visible = 1, item = 0, depth = 1, clipDepth = 0;
    std::array<int32_t, 4> multipliers = {256, 256, 256, 256}; // blue, green, red, alpha
    std::array<int32_t, 4> addends = {};                       // blue, green, red, alpha
    std::array<float, 4> extra = {};
    VectorMatrix matrix = kVectorIdentity;
};

struct VectorFrameInfo {
    std::array<float, 4> bounds = {}; // min x, max x, min y, max y (twips)
    std::vector<VectorPlacementInfo> placements;
};

struct VectorBlockInfo {
    // Unversioned (version 4, the header word is the table length) unless versioned is set.
    bool versioned = true;
    uint32_t version = 8;
    std::vector<uint8_t> jpegTables;
    std::vector<VectorItemInfo> items;
    uint32_t timelineWord = 0;
    std::array<float, 4> bounds = {}; // min x, max x, min y, max y (twips)
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<VectorFrameInfo> frames;
    std::vector<std::vector<uint8_t>> masks; // run bytes of each mask
};

std::vector<uint8_t> DataWin_VectorBlock(const VectorBlockInfo& block);

// The run bytes of a mask of w x h pixels (set(x, y) for each), rows one after another.
template <typename Set> std::vector<uint8_t> DataWin_VectorMaskRuns(int32_t w, int32_t h, Set set) {
    std::vector<uint8_t> runs;
    int count = 0;
    bool value = false;
    auto flush = [&] {
        if (count > 0) runs.push_back(static_cast<uint8_t>((value ? 0x80 : 0) | (count - 1)));
        count = 0;
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool pixel = set(x, y);
            if (count > 0 && (pixel != value || count == 128)) flush();
            value = pixel;
            ++count;
        }
    flush();
    return runs;
}
