// Nine-slice drawing through vertex capture: the grid edges of the stretch path, squeezed and mirrored
// targets, tiled cells and their copies, the geometry cache's key, and sizes that must not blow up.
#include "sprite/sprite_world.h"

#include "gfx/batch_capture.h"
#include "gfx/gfx_device.h"
#include "sprite/nine_slice.h"
#include "support/heap_failure.h"
#include "support/script_error.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

class NineSliceDrawTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SpriteWorld_Reset();
        index_ = SpriteWorldTest::RuntimeSprite(30, 30, {0xFF0000FF});
        sprite_ = Sprite_Get(index_);
        slices_ = new CNineSliceData();
        slices_->left = slices_->top = slices_->right = slices_->bottom = 10;
        slices_->enabled = 1;
        sprite_->SetNineSlice(slices_);
        const CTexture* record = GR_Texture_GetInfo(sprite_->GetTextureId(0));
        ASSERT_NE(record, nullptr);
        textureWidth_ = record->width;
    }
    void TearDown() override {
        GR_Batch_Flush();
        SpriteWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    std::vector<TexturedVertex> Draw(float x, float y, float w, float h, float angle = 0) {
        BatchCapture capture;
        CSprite::DrawNineSlice(slices_, x, y, w, h, angle, 0xFFFFFF, 1, 0, sprite_, false);
        std::vector<TexturedVertex> out;
        for (const CapturedBatch& batch : capture.Take())
            for (int i = 0; i < batch.count; ++i)
                out.push_back(batch.Textured(i));
        return out;
    }

    // Distinct x (or y) positions, and u values in source pixels, of the vertices.
    static std::set<float> Xs(const std::vector<TexturedVertex>& v) {
        std::set<float> s;
        for (const auto& p : v)
            s.insert(p.x);
        return s;
    }
    static std::set<float> Ys(const std::vector<TexturedVertex>& v) {
        std::set<float> s;
        for (const auto& p : v)
            s.insert(p.y);
        return s;
    }
    std::set<float> Us(const std::vector<TexturedVertex>& v) const {
        std::set<float> s;
        for (const auto& p : v)
            s.insert(std::round(p.u * static_cast<float>(textureWidth_) * 100) / 100);
        return s;
    }
    // Twice the signed area of triangle i.
    static float Winding(const std::vector<TexturedVertex>& v, size_t i) {
        const auto &a = v[3 * i], &b = v[3 * i + 1], &c = v[3 * i + 2];
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }

    int32_t index_ = -1;
    CSprite* sprite_ = nullptr;
    CNineSliceData* slices_ = nullptr;
    int textureWidth_ = 0;
};

TEST_F(NineSliceDrawTest, StretchPathPlacesTheGridEdges) {
    const auto grid = Draw(0, 0, 100, 50);
    ASSERT_EQ(grid.size(), 54u);
    EXPECT_EQ(Xs(grid), (std::set<float>{0, 10, 90, 100}));
    EXPECT_EQ(Ys(grid), (std::set<float>{0, 10, 40, 50}));
    EXPECT_EQ(Us(grid), (std::set<float>{0, 10, 20, 30}));
    for (const auto& v : grid)
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);

    // The origin is scaled to the target and taken off the drawing point.
    sprite_->xOrigin = 15, sprite_->yOrigin = 15;
    EXPECT_EQ(Xs(Draw(200, 100, 100, 50)), (std::set<float>{150, 160, 240, 250}));
    EXPECT_EQ(Ys(Draw(200, 100, 100, 50)), (std::set<float>{75, 85, 115, 125}));
}

TEST_F(NineSliceDrawTest, SqueezedTargetsKeepLeadingPixels) {
    struct Case {
        float width;
        std::set<float> xs, us;
    };
    const Case cases[] = {
        {15, {0, 10, 15}, {0, 10, 20, 25}}, // the right column shows the first 5 pixels of the right slice
        {5, {0, 5}, {0, 5, 15}},            // only the first 5 pixels of the left slice, unscaled
    };
    for (const Case& c : cases) {
        const auto grid = Draw(0, 0, c.width, 30);
        EXPECT_EQ(Xs(grid), c.xs) << c.width;
        EXPECT_EQ(Us(grid), c.us) << c.width;
    }
}

TEST_F(NineSliceDrawTest, MirroredTargetsKeepTheirWinding) {
    const auto plain = Draw(0, 0, 100, 50);
    const auto mirrored = Draw(0, 0, -100, 50);
    EXPECT_EQ(Xs(mirrored), (std::set<float>{-100, -90, -10, 0}));
    ASSERT_EQ(mirrored.size(), 54u);
    for (size_t i = 0; i < 18; ++i) {
        EXPECT_GT(Winding(plain, i), 0) << i;
        EXPECT_GT(Winding(mirrored, i), 0) << i;
    }
    // Both axes mirrored: the plain order turns the grid by a half turn, which keeps the winding too.
    const auto both = Draw(0, 0, -100, -50);
    for (size_t i = 0; i < 18; ++i)
        EXPECT_GT(Winding(both, i), 0) << i;
}

TEST_F(NineSliceDrawTest, TrimmedFramesLeaveTheTrimEmptyInBothPaths) {
    TexturePageEntry* entry = sprite_->frames[0];
    entry->x = entry->xOffset = 4;
    entry->width = entry->targetWidth = 26;
    EXPECT_EQ(Xs(Draw(0, 0, 100, 30)), (std::set<float>{4, 10, 90, 100}));
    slices_->tileModes[4] = 1;
    const auto tiled = Draw(0, 0, 100, 30);
    EXPECT_EQ(*Xs(tiled).begin(), 4);
    EXPECT_TRUE(Xs(tiled).count(10));
}

// The quads of the centre cell (rows 10..20) as (left, right, u left, u right) in pixels.
struct Quad {
    float left, right, uLeft, uRight;
};

TEST_F(NineSliceDrawTest, RepeatAndMirrorFillTheCellWithCopies) {
    auto centre = [&](const std::vector<TexturedVertex>& v) {
        std::vector<Quad> quads;
        for (size_t i = 0; i + 6 <= v.size(); i += 6) {
            float l = 1e9f, r = -1e9f, ul = 0, ur = 0, top = 1e9f, bottom = -1e9f;
            for (size_t k = i; k < i + 6; ++k) {
                top = std::min(top, v[k].y), bottom = std::max(bottom, v[k].y);
                if (v[k].x < l) l = v[k].x, ul = v[k].u;
                if (v[k].x > r) r = v[k].x, ur = v[k].u;
            }
            if (top == 10 && bottom == 20 && l >= 10 && r <= 95)
                quads.push_back(
                    {l, r, ul * static_cast<float>(textureWidth_), ur * static_cast<float>(textureWidth_)});
        }
        return quads;
    };
    slices_->tileModes[4] = 1;
    auto quads = centre(Draw(0, 0, 105, 30));
    ASSERT_EQ(quads.size(), 9u);
    EXPECT_FLOAT_EQ(quads[0].left, 10);
    EXPECT_FLOAT_EQ(quads[8].left, 90);
    EXPECT_FLOAT_EQ(quads[8].right, 95);
    EXPECT_NEAR(quads[8].uLeft, 10, 1e-3);
    EXPECT_NEAR(quads[8].uRight, 15, 1e-3);

    slices_->tileModes[4] = 2;
    slices_->changed = 1;
    quads = centre(Draw(0, 0, 105, 30));
    ASSERT_EQ(quads.size(), 9u);
    EXPECT_NEAR(quads[0].uLeft, 10, 1e-3);
    EXPECT_NEAR(quads[1].uLeft, 20, 1e-3); // the second copy is flipped
    EXPECT_NEAR(quads[1].uRight, 10, 1e-3);

    slices_->tileModes[4] = 3; // blank: one copy at the cell's left edge
    slices_->changed = 1;
    quads = centre(Draw(0, 0, 100, 30));
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].left, 10);
    EXPECT_FLOAT_EQ(quads[0].right, 20);
}

// A hidden centre leaves its cell empty; a mode past the known ones draws as blank (one copy at the cell's
// top-left); the corners and stretched edges stay.
TEST_F(NineSliceDrawTest, HiddenCellsAreEmptyAndUnknownModesDrawOneCopy) {
    slices_->tileModes[4] = 4;
    EXPECT_EQ(Draw(0, 0, 100, 30).size(), 8u * 6);
    slices_->tileModes[4] = 7;
    slices_->changed = 1;
    const auto blank = Draw(0, 0, 100, 30);
    EXPECT_EQ(blank.size(), 9u * 6);
    EXPECT_EQ(Xs(blank), (std::set<float>{0, 10, 20, 90, 100}));
}

TEST_F(NineSliceDrawTest, TheCacheIsReusedUntilItsKeyChanges) {
    slices_->tileModes[4] = 1;
    const auto first = Draw(0, 0, 100, 50);
    // A member written behind the setting's back does not mark it changed: the same key redraws the cache.
    slices_->left = 5;
    EXPECT_EQ(Xs(Draw(0, 0, 100, 50)), Xs(first));
    EXPECT_EQ(Xs(Draw(20, 0, 100, 50)).count(30), 1u); // moved, not rebuilt
    const auto rebuilt = Draw(0, 0, 100.5f, 50);
    EXPECT_EQ(Xs(rebuilt).count(5), 1u);
    EXPECT_EQ(Xs(rebuilt).count(10), 0u);
}

TEST_F(NineSliceDrawTest, DegenerateSizesStayBounded) {
    // Slices covering the whole frame: no middle band to stretch, and every position finite.
    slices_->left = slices_->right = 15;
    for (const auto& v : Draw(0, 0, 100, 50))
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.u));
    slices_->left = slices_->right = 10;

    EXPECT_TRUE(Draw(0, 0, NAN, 50).empty());
    EXPECT_TRUE(Draw(0, 0, 100, INFINITY).empty());

    // A one-pixel centre repeated over a cell of 10^7 pixels a side is capped instead of building 10^14
    // copies.
    sprite_->width = 21;
    slices_->tileModes[4] = 1;
    CSprite::NineSliceBuildCache(slices_, 1e7f, 1e7f, 0, sprite_);
    EXPECT_GT(slices_->geometry.count, 0);
    EXPECT_LE(slices_->geometry.count, 6 * ((1 << 20) + 8));
}

// A 4-pixel centre repeated over a screen of 1280 x 720 pixels: every copy of every row is drawn.
TEST_F(NineSliceDrawTest, SmallTilesFillACellAsLargeAsAScreen) {
    slices_->left = slices_->top = slices_->right = slices_->bottom = 13;
    slices_->tileModes[4] = 1;
    EXPECT_EQ(Draw(0, 0, 1306, 746).size(), 6u * (8 + 320 * 180));
}

// A frame whose page cannot be reached at the first tiled draw is built at the next draw of the same key.
TEST_F(NineSliceDrawTest, APageNotReachableAtTheFirstDrawIsBuiltAtTheNext) {
    slices_->tileModes[4] = 1;
    TexturePageEntry* entry = sprite_->frames[0];
    const int16_t page = entry->texture;
    entry->texture = static_cast<int16_t>(GR_Texture_Count() + 1);
    EXPECT_TRUE(Draw(0, 0, 100, 50).empty());
    entry->texture = page;
    EXPECT_EQ(Draw(0, 0, 100, 50).size(), 6u * (8 + 8 * 3));
}

// A vertex the arrays cannot grow for is refused; the vertices held stay where they were.
TEST(NineSliceGeometryTest, AVertexTheArraysCannotGrowForIsRefused) {
    NineSliceGeometry geometry;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(geometry.AddVertex(float(i), 1, 2, 3));
    {
        testvalues::MutedErrors muted;
        ScopedHeapFailure failing;
        EXPECT_FALSE(geometry.AddVertex(9, 9, 9, 9));
    }
    EXPECT_EQ(geometry.count, 4);
    EXPECT_EQ(geometry.capacity, 4);
    ASSERT_NE(geometry.positions, nullptr);
    ASSERT_NE(geometry.uvs, nullptr);
    EXPECT_EQ(geometry.positions[6], 3);
    EXPECT_EQ(geometry.uvs[7], 3);
    EXPECT_TRUE(geometry.AddVertex(4, 1, 2, 3));
    EXPECT_EQ(geometry.positions[8], 4);
    geometry.Free();
}

} // namespace
