// Masks and bounding boxes of sprites: the box modes, the mask kinds, masks with and without separate
// frames, masks from the game data file, and the box of an instance's sprite for its scales.
#include "sprite/sprite_world.h"

#include <cstring>
#include <vector>

namespace {

using SpriteMaskTest = SpriteWorldTest;

// A sprite of w x h frames whose pixel (x, y) of frame f is opaque where opaque(f, x, y) holds (alpha
// of opaque pixels: 255, or 100 in column 0).
template <typename Opaque> CSprite* PixelSprite(int32_t w, int32_t h, int32_t frames, Opaque opaque) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w * frames * h) * 4, 0);
    for (int32_t f = 0; f < frames; ++f)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (opaque(f, x, y))
                    pixels[(static_cast<size_t>(y) * w * frames + f * w + x) * 4 + 3] = x == 0 ? 100 : 255;
    CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
    EXPECT_TRUE(
        sprite->LoadFromFileData(pixels.data(), w * frames, h, frames, true, true, false, 0, 0, true));
    return sprite;
}

bool Bit(const CSprite* sprite, int32_t frame, int32_t x, int32_t y) {
    return sprite->MaskBitSet(x, y, sprite->GetMaskData(frame));
}

TEST_F(SpriteMaskTest, BoxModesAndTolerance) {
    // Opaque: column 0 (alpha 100) rows 1..2, and pixel (5, 3).
    CSprite* sprite = PixelSprite(
        8, 6, 1, [](int, int x, int y) { return (x == 0 && y >= 1 && y <= 2) || (x == 5 && y == 3); });
    EXPECT_EQ(sprite->bboxLeft, 0);
    EXPECT_EQ(sprite->bboxTop, 1);
    EXPECT_EQ(sprite->bboxRight, 5);
    EXPECT_EQ(sprite->bboxBottom, 3);
    EXPECT_TRUE(Bit(sprite, 0, 0, 1));
    EXPECT_FALSE(Bit(sprite, 0, 1, 1));

    sprite->CollisionMask(true, SPRITE_BBOX_AUTOMATIC, {}, SPRITE_MASK_PRECISE, 254);
    EXPECT_EQ(sprite->bboxLeft, 5) << "only alpha 255 counts for the box";
    EXPECT_EQ(sprite->bboxTop, 3);
    EXPECT_TRUE(Bit(sprite, 0, 0, 1)) << "the precise mask still takes every pixel above 0";

    sprite->CollisionMask(true, SPRITE_BBOX_MANUAL, {-5, -5, 1000, 1000}, SPRITE_MASK_RECTANGLE, 0);
    EXPECT_EQ(sprite->bboxLeft, 0);
    EXPECT_EQ(sprite->bboxRight, 7);
    EXPECT_EQ(sprite->bboxBottom, 5);
    EXPECT_EQ(sprite->GetMaskData(0), nullptr) << "a rectangle has no mask";

    sprite->SetBBoxMode(3);
    EXPECT_EQ(sprite->bboxMode, SPRITE_BBOX_MANUAL);
    sprite->SetBBoxMode(SPRITE_BBOX_FULL);
    EXPECT_EQ(sprite->bboxRight, 7);
    sprite->SetBBox({1, 1, 2, 2});
    EXPECT_EQ(sprite->bboxRight, 7) << "the box is only set in manual mode";

    CSprite empty;
    empty.width = 8;
    empty.height = 6;
    empty.bboxMode = SPRITE_BBOX_FULL;
    empty.SetBBoxMode(SPRITE_BBOX_AUTOMATIC);
    EXPECT_EQ(std::vector<float>({empty.bboxLeft, empty.bboxTop, empty.bboxRight, empty.bboxBottom}),
              std::vector<float>({0, 0, 0, 0}))
        << "a sprite without frames has an empty box";
}

TEST_F(SpriteMaskTest, EllipseAndDiamondInsideTheBox) {
    CSprite* sprite = PixelSprite(9, 9, 1, [](int, int, int) { return true; });
    sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, SPRITE_MASK_ELLIPSE, 0);
    EXPECT_TRUE(Bit(sprite, 0, 4, 4));
    EXPECT_TRUE(Bit(sprite, 0, 0, 4));
    EXPECT_FALSE(Bit(sprite, 0, 0, 0));
    EXPECT_TRUE(Bit(sprite, 0, 1, 1));
    EXPECT_FALSE(Bit(sprite, 0, 0, 1)) << "outside the ellipse of radius 4.5";
    sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, SPRITE_MASK_DIAMOND, 0);
    EXPECT_TRUE(Bit(sprite, 0, 4, 0));
    EXPECT_FALSE(Bit(sprite, 0, 1, 1));
    EXPECT_TRUE(Bit(sprite, 0, 2, 2));
    sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, 7, 0);
    EXPECT_FALSE(Bit(sprite, 0, 4, 4)) << "an unknown kind sets no pixel";
}

TEST_F(SpriteMaskTest, SeparateAndSharedMasks) {
    // Frame f is opaque in column f only.
    CSprite* sprite = PixelSprite(4, 2, 3, [](int f, int x, int) { return x == f + 1; });
    EXPECT_TRUE(Bit(sprite, 2, 3, 0));
    EXPECT_FALSE(Bit(sprite, 2, 1, 0));
    EXPECT_TRUE(Bit(sprite, -1, 3, 0)) << "frame -1 is the last";
    sprite->CollisionMask(false, SPRITE_BBOX_AUTOMATIC, {}, SPRITE_MASK_PRECISE, 0);
    EXPECT_TRUE(Bit(sprite, 2, 3, 0));
    EXPECT_TRUE(Bit(sprite, 2, 1, 0)) << "every later frame's mask holds frame 0's";
    EXPECT_FALSE(Bit(sprite, 2, 2, 0));
    EXPECT_FALSE(Bit(sprite, 0, 2, 0));

    // Masks of the game data file: one for all frames when the flag is clear, else frame n's.
    CSprite loaded;
    loaded.width = 10, loaded.height = 3, loaded.frameCount = 2;
    uint8_t masks[12] = {};
    masks[5] = 0x40; // mask 0: pixel (9, 2) is bit 6 of byte 5
    masks[6] = 0x80; // mask 1: pixel (0, 0)
    loaded.dataFileMasks = masks;
    loaded.dataFileMaskCount = 2;
    EXPECT_TRUE(loaded.MaskBitSet(9, 2, loaded.GetMaskData(0)));
    EXPECT_TRUE(loaded.MaskBitSet(0, 0, loaded.GetMaskData(1)));
    loaded.separateMasks = 0;
    EXPECT_EQ(loaded.GetMaskData(1), masks);
    loaded.dataFileMasks = nullptr;
    loaded.dataFileMaskCount = 0;
}

TEST_F(SpriteMaskTest, ScaledBoundingBoxFollowsNegativeScales) {
    CSprite sprite;
    sprite.width = sprite.height = 10;
    sprite.bboxRight = sprite.bboxBottom = 9;
    sprite.xOrigin = sprite.yOrigin = 5;
    BitmapRect box = sprite.GetScaledBoundingBox(-2, 1);
    EXPECT_EQ(box.left, -10);
    EXPECT_EQ(box.top, -5);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 5);
}

} // namespace
