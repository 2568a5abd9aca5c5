// CNineSliceData: a sprite's nine-slice setting as a script object (object kind 20, class "NineSlice",
// prototype "NineSlicePrototype"): the widths of the left and right columns and the heights of the top
// and bottom rows of slices, whether the sprite is drawn as nine slices, and one tile mode (0..4, 0
// stretch) for each of five slice groups. The collector owns it; a sprite reaches it through its
// collector proxy (sprite_gc_proxy.h).
//
// Members, in registration order: left, top, right, bottom (numbers; written as 32-bit integers),
// enabled (1 or 0; written as a boolean), tilemode (an array of the five modes; one mode by index 0..4).
// Indexing any other member raises "trying to index a property which is not an array". Writing a size or
// a tile mode sets the changed flag, which the nine-slice drawing clears when it rebuilds its geometry
// from a page it can reach; writing enabled does not.
#pragma once

#include "runtime/values/qx_object.h"

#include <cstdint>

constexpr int32_t kNineSliceTileModes = 5;

// The triangles of a tiled nine-slice draw: positions relative to the drawing point and texture
// coordinates, three vertices a triangle. Both arrays hold capacity pairs (memory-manager blocks).
struct NineSliceGeometry {
    int32_t capacity = 0;
    int32_t count = 0;
    float* positions = nullptr; // x, y
    float* uvs = nullptr;       // u, v

    // Appends one vertex, doubling both arrays when full; false (nothing added) when they cannot grow.
    bool AddVertex(float x, float y, float u, float v);
    void Free();
};

class CNineSliceData : public QXObjectBase {
  public:
    // A registered object: sizes 0, disabled, every mode 0 (stretch), changed, with its members.
    CNineSliceData();
    // Releases the geometry buffers.
    ~CNineSliceData() override;

    // Frees the drawing's geometry buffers.
    void FreeCaches();

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint8_t enabled = 0;
    int32_t tileModes[kNineSliceTileModes] = {};
    uint8_t changed = 1;

    // The geometry cache of tiled drawing (nine_slice_draw.h) and the key it was built for.
    float cacheWidth = 0, cacheHeight = 0;
    int32_t cacheSprite = -1;
    int32_t cacheFrame = -1;
    float cacheOriginX = 0, cacheOriginY = 0; // the origin scaled to the target, with its sign
    NineSliceGeometry geometry;
};
