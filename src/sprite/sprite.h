// CSprite: a sprite asset: frames of equal size with an origin, a bounding box and, optionally,
// per-pixel collision masks, and the precise collision tests against those masks.
//
// Masks: one bit a pixel, rows top to bottom of (width + 7) / 8 bytes, the leftmost pixel of a byte
// in bit 7. Run-time masks, when present, are used before the masks stored in the game data file.
#pragma once

#include <cstdint>

// An instance's bounding box in room coordinates, as the collision tests take it.
struct CInstanceBox {
    float left, top, right, bottom;
};

enum SpriteKind : int32_t {
    SPRITE_BITMAP = 0,
    SPRITE_VECTOR = 1,
    SPRITE_SKELETON = 2,
};

enum SpriteCollisionKind : int32_t {
    SPRITE_COLLISION_BOX = 0,
    SPRITE_COLLISION_PRECISE = 1,
    SPRITE_COLLISION_ROTATED_RECT = 2,
};

struct SpriteMask {
    int32_t size;
    uint8_t* bits;
};

class CSprite {
  public:
    CSprite() = default;
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Rotated rectangle when that flag is set, else precise when the precise flag is, else box.
    SpriteCollisionKind GetCollisionKind() const;
    // The mask bits of frame n (wrapped into the mask count), or null.
    const uint8_t* GetMaskData(int32_t frame) const;
    // True when there are no mask bits or pixel (u, v) is set; no range check.
    bool MaskBitSet(int32_t u, int32_t v, const uint8_t* mask) const;
    // Releases owned run-time masks.
    void FreeMasks();

    // Precise tests of this sprite's frame mask, placed as an instance at whole-number (x, y) with
    // scales and angle (degrees) and the instance box, against a shape. Points, rectangles and line
    // ends are whole numbers (the caller rounds).
    bool PreciseCollisionPoint(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, int32_t px, int32_t py) const;
    bool PreciseCollisionRect(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y, float xscale,
                              float yscale, float angle, float left, float top, float right,
                              float bottom) const;
    bool PreciseCollisionEllipse(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, float left, float top, float right,
                                 float bottom) const;
    // The caller orders the ends so that x1 <= x2 and clips the segment to the box.
    bool PreciseCollisionLine(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y, float xscale,
                              float yscale, float angle, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2) const;
    // Two masks over the whole pixels of the overlap of the boxes (integer-bounds mode).
    bool PreciseCollisionSprite(int32_t frame, const CInstanceBox& box, float x, float y, float xscale,
                                float yscale, float angle, const CSprite* other, int32_t otherFrame,
                                const CInstanceBox& otherBox, float otherX, float otherY, float otherXScale,
                                float otherYScale, float otherAngle) const;
    // Two masks sampled at the pixel centres of the overlap (fractional mode).
    bool PreciseCollisionSpriteAlt(int32_t frame, const CInstanceBox& box, float x, float y, float xscale,
                                   float yscale, float angle, const CSprite* other, int32_t otherFrame,
                                   const CInstanceBox& otherBox, float otherX, float otherY,
                                   float otherXScale, float otherYScale, float otherAngle) const;

    int32_t runtimeMaskCount = 0;
    SpriteMask* runtimeMasks = nullptr;
    const uint8_t* dataFileMasks = nullptr;
    char* name = nullptr;
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t frameCount = 0;
    int32_t width = 1, height = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t index = 0;
    int32_t dataFileMaskCount = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0; // 0 frames per second, 1 frames per game frame
    int32_t kind = SPRITE_BITMAP;
    uint8_t preciseFlag = 1;
    uint8_t rotatedRectFlag = 0;
    uint8_t ownsMasks = 0;
    uint8_t separateMasks = 1;

  private:
    // Mask coordinates of room point (px, py) for an instance at (x, y); false outside the frame.
    bool SampleTransformed(const uint8_t* mask, float px, float py, int32_t x, int32_t y, float xscale,
                           float yscale, float angle) const;
};

// --- the sprite table ---

// The record at index, or null outside the table or for an empty slot.
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
// Appends an empty sprite named "__newsprite" and its index; answers the index.
int32_t Sprite_AddEmpty();
// Deletes every sprite and empties the table.
void Sprite_Free();
