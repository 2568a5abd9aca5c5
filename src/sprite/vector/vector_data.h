// The in-memory records of a vector sprite, made from its vector data block (vector_load.cpp) and drawn by
// vector_draw.cpp: a list of items (pre-triangulated shapes and bitmaps) and a timeline of frames that
// place items with a matrix, colour transform and depth. Every index the records hold was checked against
// its table when the block was read, so drawing never reads past one.
//
// Units: shape coordinates, placement translations and fill matrices are twips (20 to a pixel); the
// timeline and frame bounds are pixels. Colours are 0xAABBGGRR words. Matrices are Matrix4 for row vectors.
#pragma once

#include "gfx/matrix.h"

#include <cstdint>
#include <memory>
#include <vector>

enum SWFFillKind : int32_t { SWF_FILL_SOLID = 1, SWF_FILL_GRADIENT = 2, SWF_FILL_BITMAP = 3 };
enum SWFItemKind : int32_t { SWF_ITEM_EMPTY = 0, SWF_ITEM_SHAPE = 1, SWF_ITEM_BITMAP = 2 };

struct SWFGradientEntry {
    int32_t ratio;
    uint32_t colour;
};

// A fill style; kind other than 1..3 is empty and draws nothing.
struct SWFFillStyle {
    int32_t kind = 0;
    uint32_t colour = 0; // solid
    // gradient: type 0 linear, 1 radial; the texture made while loading (-1 none), or the sprite's
    // texture-page entry holding its image (version 8 and later)
    int32_t gradientType = 0;
    int32_t entryIndex = -1;
    std::vector<SWFGradientEntry> entries;
    int32_t textureId = -1;
    // bitmap: fill type (0 and 2 repeat, others clamp), the character id and the item it names (-1 none)
    int32_t fillType = 0;
    int32_t bitmapId = 0;
    int32_t itemIndex = -1;
    Matrix4 matrix = Matrix_Identity(); // gradient and bitmap fills
};

// One mesh of a subshape: fill triangles over vertices, line triangles over line vertices, and the
// fringe edges and per-vertex offset vectors of anti-aliasing. Points are x, y pairs.
struct SWFMesh {
    uint32_t firstWord = 0;
    int32_t fillStyle = -1; // index into the subshape's fill styles; negative: no fill
    int32_t lineStyle = -1; // index into the subshape's line colours; negative: no lines
    std::vector<float> vertices;
    std::vector<uint16_t> edges; // pairs; kept, not drawn
    std::vector<uint16_t> triangles;
    std::vector<float> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillFringeEdges; // pairs of vertex indices
    std::vector<float> fillFringeVectors;  // one per vertex, or none
    std::vector<uint16_t> lineFringeEdges; // pairs of line-vertex indices
    std::vector<float> lineFringeVectors;  // one per line vertex, or none

    uint32_t VertexCount() const { return static_cast<uint32_t>(vertices.size() / 2); }
    uint32_t LineVertexCount() const { return static_cast<uint32_t>(lineVertices.size() / 2); }
};

struct SWFSubshape {
    std::vector<SWFFillStyle> fills;
    std::vector<uint32_t> lineColours;
    std::vector<SWFMesh> meshes;
};

struct SWFItem {
    int32_t kind = SWF_ITEM_EMPTY;
    int32_t id = 0;
    float bounds[4] = {}; // shapes: kept, not drawn
    std::vector<SWFSubshape> subshapes;
    // bitmaps: the decoded texture (-1 none) and its size, or the sprite's entry holding the image
    int32_t textureId = -1;
    int32_t entryIndex = -1;
    int32_t width = 0, height = 0;
};

struct SWFPlacement {
    int32_t visible = 0;
    int32_t itemIndex = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;    // above 0: a mask for the placements up to that depth
    int32_t multipliers[4];   // red, green, blue, alpha; 256 is 1
    int32_t addends[4];       // red, green, blue, alpha
    int32_t fringeAddends[4]; // the outer edge of fringes: 0, then the green, blue and alpha addends
    float extra[4];
    Matrix4 matrix;
};

struct SWFFrame {
    std::vector<SWFPlacement> placements;
    float bounds[4]; // min x, max x, min y, max y
};

struct SWFTimeline {
    uint32_t firstWord = 0;
    float bounds[4] = {}; // min x, max x, min y, max y
    std::vector<SWFFrame> frames;
};

// What a vector sprite owns: its items (the sprite's vector shape list) and its timeline. The list owns
// the textures its items made while loading: they are unloaded with it.
struct SWFItemList {
    SWFItemList() = default;
    ~SWFItemList();
    SWFItemList(const SWFItemList&) = delete;
    SWFItemList& operator=(const SWFItemList&) = delete;

    std::vector<std::unique_ptr<SWFItem>> items;
};

// The colour of a gradient at a ratio (0..255, clamped): between the two points around it, each channel
// weighted by w = (ratio - r0) x 256 / (r1 - r0); the first colour below the first point, the last past
// the last point; 0 without points.
uint32_t SWF_GradientColour(const std::vector<SWFGradientEntry>& entries, int32_t ratio);
