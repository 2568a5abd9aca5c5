// Masks and bounding boxes of sprites: the box modes, the mask kinds, masks with and without separate
// frames, masks from the game data file, and the box of an instance's sprite for its scales.
#include "sprite/collision_walk.h"
#include "sprite/sprite_world.h"
#include "support/heap_countdown.h"

#include <cstdint>
#include <cstring>
#include <memory>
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

// Masks refused memory at any request, the refusal answered with null or raised: the sprite keeps no mask
// (a mask read answers none) and no block; with the memory there, every frame's mask.
TEST_F(SpriteMaskTest, MasksRefusedMemoryLeaveTheSpriteWithoutAny) {
    CSprite* sprite = PixelSprite(8, 6, 3, [](int, int x, int) { return x == 2; });
    EXPECT_TRUE(sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, SPRITE_MASK_RECTANGLE, 0));
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusal(
            [&] { (void)sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, SPRITE_MASK_PRECISE, 0); },
            [&](const heapcountdown::Run& run) {
                for (int32_t frame = 0; frame < 3; ++frame)
                    if (run.refused)
                        EXPECT_EQ(sprite->GetMaskData(frame), nullptr);
                    else
                        EXPECT_TRUE(Bit(sprite, frame, 2, 1));
                // What a mask holds is taken away again, as by the sprite's own free.
                EXPECT_TRUE(sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, SPRITE_MASK_RECTANGLE, 0));
            },
            answer);
}

// Masks of another kind refused memory at any request (each in turn, answered with null): the sprite
// keeps the masks it had, every frame's, rather than none; with the memory there, the new ones.
TEST_F(SpriteMaskTest, NewMasksRefusedMemoryLeaveTheOldOnes) {
    CSprite* sprite = PixelSprite(8, 6, 3, [](int, int x, int) { return x == 2; });
    EXPECT_TRUE(sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, SPRITE_MASK_PRECISE, 0));
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] { (void)sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, SPRITE_MASK_ELLIPSE, 0); },
        [&](bool) {
            for (int32_t frame = 0; frame < 3; ++frame) {
                ASSERT_NE(sprite->GetMaskData(frame), nullptr) << frame;
                EXPECT_TRUE(Bit(sprite, frame, 2, 1)) << frame;
            }
        }));
    EXPECT_TRUE(Bit(sprite, 0, 5, 2)) << "the ellipse's masks";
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

    EXPECT_TRUE(sprite->CollisionMask(true, SPRITE_BBOX_AUTOMATIC, {}, SPRITE_MASK_PRECISE, 254));
    EXPECT_EQ(sprite->bboxLeft, 5) << "only alpha 255 counts for the box";
    EXPECT_EQ(sprite->bboxTop, 3);
    EXPECT_TRUE(Bit(sprite, 0, 0, 1)) << "the precise mask still takes every pixel above 0";

    EXPECT_TRUE(
        sprite->CollisionMask(true, SPRITE_BBOX_MANUAL, {-5, -5, 1000, 1000}, SPRITE_MASK_RECTANGLE, 0));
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
    EXPECT_TRUE(sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, SPRITE_MASK_ELLIPSE, 0));
    EXPECT_TRUE(Bit(sprite, 0, 4, 4));
    EXPECT_TRUE(Bit(sprite, 0, 0, 4));
    EXPECT_FALSE(Bit(sprite, 0, 0, 0));
    EXPECT_TRUE(Bit(sprite, 0, 1, 1));
    EXPECT_FALSE(Bit(sprite, 0, 0, 1)) << "outside the ellipse of radius 4.5";
    EXPECT_TRUE(sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, SPRITE_MASK_DIAMOND, 0));
    EXPECT_TRUE(Bit(sprite, 0, 4, 0));
    EXPECT_FALSE(Bit(sprite, 0, 1, 1));
    EXPECT_TRUE(Bit(sprite, 0, 2, 2));
    EXPECT_TRUE(sprite->CollisionMask(true, SPRITE_BBOX_FULL, {}, 7, 0));
    EXPECT_FALSE(Bit(sprite, 0, 4, 4)) << "an unknown kind sets no pixel";

    // A manual box of any size, kept by a mode outside the known ones: the ellipse over it covers
    // the frame's part of it.
    sprite->SetBBoxMode(SPRITE_BBOX_MANUAL);
    sprite->SetBBox({-1e20f, -1e20f, 1e20f, 1e20f});
    EXPECT_TRUE(sprite->CollisionMask(true, 7, {}, SPRITE_MASK_ELLIPSE, 0));
    EXPECT_TRUE(Bit(sprite, 0, 0, 0));
    EXPECT_TRUE(Bit(sprite, 0, 8, 8));
}

TEST_F(SpriteMaskTest, SeparateAndSharedMasks) {
    // Frame f is opaque in column f only.
    CSprite* sprite = PixelSprite(4, 2, 3, [](int f, int x, int) { return x == f + 1; });
    EXPECT_TRUE(Bit(sprite, 2, 3, 0));
    EXPECT_FALSE(Bit(sprite, 2, 1, 0));
    EXPECT_TRUE(Bit(sprite, -1, 3, 0)) << "frame -1 is the last";
    EXPECT_TRUE(sprite->CollisionMask(false, SPRITE_BBOX_AUTOMATIC, {}, SPRITE_MASK_PRECISE, 0));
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

// A width read from a file may come within 7 of INT32_MAX: its row bytes do not overflow.
TEST_F(SpriteMaskTest, RowBytesOfTheWidestMasksStayInRange) {
    EXPECT_EQ(Sprite_MaskRowBytes(INT32_MAX), int64_t{268435456});
    EXPECT_EQ(Sprite_MaskRowBytes(9), 2);
    CSprite wide;
    wide.width = INT32_MAX - 3, wide.height = 1, wide.frameCount = 1;
    uint8_t mask[1] = {0x80};
    wide.dataFileMasks = mask;
    wide.dataFileMaskCount = 1;
    EXPECT_EQ(wide.GetMaskData(0), mask);
    EXPECT_TRUE(wide.MaskBitSet(0, 0, mask));
    EXPECT_FALSE(wide.MaskBitSet(1, 0, mask));
    wide.dataFileMasks = nullptr;
    wide.dataFileMaskCount = 0;
}

// A 4 x 4 sprite of one frame with a data-file mask of the given rows (bit 7 is column 0), or with no
// mask when there are no rows; its box is the frame unless given.
struct FourByFour {
    std::vector<uint8_t> rows;
    std::unique_ptr<CSprite> sprite = std::make_unique<CSprite>();

    FourByFour(std::vector<uint8_t> maskRows, bool precise, BitmapRect box = {0, 0, 3, 3})
        : rows(std::move(maskRows)) {
        sprite->width = sprite->height = 4;
        sprite->frameCount = 1;
        sprite->preciseFlag = precise;
        sprite->separateMasks = 0;
        sprite->bboxLeft = box.left, sprite->bboxTop = box.top;
        sprite->bboxRight = box.right, sprite->bboxBottom = box.bottom;
        if (!rows.empty()) sprite->dataFileMasks = rows.data(), sprite->dataFileMaskCount = 1;
    }
    ~FourByFour() { sprite->dataFileMasks = nullptr, sprite->dataFileMaskCount = 0; }

    // The instance box at (x, y) with equal scales.
    CInstanceBox Box(float x, float y, float scale = 1) const {
        return {x + sprite->bboxLeft * scale, y + sprite->bboxTop * scale,
                x + (sprite->bboxRight + 1) * scale, y + (sprite->bboxBottom + 1) * scale};
    }
};

// Both two-mask tests, A at (xa, ya) and B at (xb, yb), with one scale for both.
struct TwoMaskCase {
    const char* name;
    float xa, ya, xb, yb, scale;
    bool integer, hit;
};

bool TestTwoMasks(const FourByFour& a, const FourByFour& b, const TwoMaskCase& c) {
    const auto test = c.integer ? &CSprite::PreciseCollisionSprite : &CSprite::PreciseCollisionSpriteAlt;
    return (a.sprite.get()->*test)(0, a.Box(c.xa, c.ya, c.scale), c.xa, c.ya, c.scale, c.scale, 0,
                                   b.sprite.get(), 0, b.Box(c.xb, c.yb, c.scale), c.xb, c.yb, c.scale,
                                   c.scale, 0);
}

TEST_F(SpriteMaskTest, CollisionWalkPitchKeepsTheVisitedPointsWithinTheCount) {
    const struct {
        int64_t columns, rows, pitch;
    } cases[] = {{0, 5, 1},
                 {10, 10, 1},
                 {2048, 2048, 1},
                 {2049, 2048, 2},
                 {int64_t{1} << 40, 1, 1 << 18},
                 {int64_t{1} << 31, int64_t{1} << 31, 1 << 20},
                 {int64_t{2} << 49, int64_t{2} << 49, int64_t{1} << 39}};
    for (const auto& c : cases)
        EXPECT_EQ(Collision_WalkPitch(c.columns, c.rows), c.pitch) << c.columns << " x " << c.rows;
}

// A sprite turned imprecise keeps its data-file mask while its manual box reaches past the frame: the
// two-mask test reads the mask only inside the frame.
TEST_F(SpriteMaskTest, AnImpreciseSpriteKeepsItsMaskInsideTheFrame) {
    const FourByFour a({0x00, 0x40, 0x00, 0x00}, false, {-8, -8, 11, 11}); // pixel (1, 1)
    const FourByFour b({}, false, {-8, -8, 11, 11});
    const TwoMaskCase cases[] = {
        {"over the set pixel", 0, 0, 0, 0, 1, false, true},
        {"over the box outside the frame", 0, 0, -14, 0, 1, false, false},
        {"over the set pixel, whole pixels", 0, 0, 0, 0, 1, true, true},
        {"over the box outside the frame, whole pixels", 0, 0, -14, 0, 1, true, false},
    };
    for (const TwoMaskCase& c : cases)
        EXPECT_EQ(TestTwoMasks(a, b, c), c.hit) << c.name;
}

// Unrotated, a sprite without a mask puts no bound on the rows: B's top row, which lies above A's box
// within the first sample row, still meets A.
TEST_F(SpriteMaskTest, AMasklessSpriteDoesNotBoundTheRows) {
    const FourByFour a({}, false);
    const FourByFour b({0xF0, 0x00, 0x00, 0x00}, true);
    EXPECT_TRUE(TestTwoMasks(a, b, {"", 0, 0.7f, 0, 0, 1, false, true}));
    EXPECT_FALSE(TestTwoMasks(a, b, {"", 0, 1.7f, 0, 0, 1, false, false}));
}

// Instances scaled or placed far out make windows too large to visit, or beyond the whole floats; the
// tests still end, and still find the overlap of set pixels.
TEST_F(SpriteMaskTest, TwoMaskTestsEndForHugeScalesAndPositions) {
    const FourByFour a({0x80, 0x00, 0x00, 0x10}, true); // pixels (0, 0) and (3, 3)
    const FourByFour b({0x80, 0x00, 0x00, 0x00}, true); // pixel (0, 0)
    const FourByFour c({0x00, 0x40, 0x00, 0x00}, true); // pixel (1, 1)
    const TwoMaskCase cases[] = {
        {"scaled", 0, 0, 0, 0, 1e7f, false, true},
        {"scaled, whole pixels", 0, 0, 0, 0, 1e7f, true, true},
        {"far out", 3e7f, 5e7f, 3e7f, 5e7f, 1, false, true},
        {"far out, whole pixels", 3e7f, 5e7f, 3e7f, 5e7f, 1, true, true},
    };
    for (const TwoMaskCase& t : cases) {
        EXPECT_EQ(TestTwoMasks(a, b, t), t.hit) << t.name;
        EXPECT_FALSE(TestTwoMasks(a, c, t)) << t.name << ", no shared pixel";
    }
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
