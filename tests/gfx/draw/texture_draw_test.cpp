// The rectangles the texture drawing calls write, recorded from the batcher without a device.
#include "gfx/draw/texture_draw.h"

#include "gfx/batch_capture.h"
#include "gfx/device/device_texture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/view_area.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

// Holds a white 16 x 16 texture and records what the batcher gets. Triangle-list draws of the same
// texture made one after another join in one batch, so quad n starts at vertex 6 n; Take hands
// over the batches so far and the next one starts anew.
class TextureDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<uint8_t> pixels(16 * 16 * 4, 255);
        id_ = GR_Texture_CreateFromRGBA(16, 16, pixels.data(), int(pixels.size()));
        GR_Draw_SetAlpha(1.0f);
        GR_Draw_SetDepth(3.0f);
    }
    // Depth and textures are kept outside the fixture, so they would carry over into the next
    // test.
    void TearDown() override {
        GR_Draw_SetDepth(0.0f);
        GR_Texture_FreeAll();
    }

    // An entry of the texture: source (4, 4, 8, 8), placed at (2, 3) of a 12 x 14 frame.
    TexturePageEntry Entry() const { return {4, 4, 8, 8, 2, 3, 8, 8, 12, 14, static_cast<int16_t>(id_)}; }

    int id_ = -1;
    BatchCapture capture;
};

// Six vertices top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
void ExpectRect(const CapturedBatch& batch, int first, float left, float top, float right, float bottom) {
    const TexturedVertex* v = &batch.Textured(first);
    EXPECT_FLOAT_EQ(v[0].x, left);
    EXPECT_FLOAT_EQ(v[0].y, top);
    EXPECT_FLOAT_EQ(v[1].x, right);
    EXPECT_FLOAT_EQ(v[2].y, bottom);
    EXPECT_FLOAT_EQ(v[4].x, left);
    EXPECT_FLOAT_EQ(v[4].y, bottom);
    EXPECT_FLOAT_EQ(v[5].x, left);
    EXPECT_FLOAT_EQ(v[5].y, top);
}

TEST_F(TextureDrawTest, AWidthZeroTextureDrawsEightByEight) {
    DeviceTexture* device = GR_D3D_CreateTexture(4, 4, 0, 0, 6);
    // The record says 0 x 0 although the device texture is 4 x 4. The draw takes 8 x 8 instead, so
    // at scale 1 the quad runs from (10, 20) to (18, 28).
    const int empty = GR_Texture_AttachNew(device, 0, 0);
    EXPECT_TRUE(GR_Texture_DrawStretched(empty, 0, 0, 10, 20, 1, 1, 0, 0xffffff, 1.0f));
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].type, PR_TRIANGLELIST);
    EXPECT_EQ(batches[0].texture, device);
    ExpectRect(batches[0], 0, 10, 20, 18, 28);
    EXPECT_FLOAT_EQ(batches[0].Textured(2).u, 1.0f);
    EXPECT_FLOAT_EQ(batches[0].Textured(0).z, 3.0f);
    // Read after the draw, which stores the size it used in the record: width 8 and 1 / 8 = 0.125
    // a texel.
    const CTexture* record = GR_Texture_GetInfo(empty);
    EXPECT_EQ(record->width, 8);
    EXPECT_FLOAT_EQ(record->texelWidth, 0.125f);
}

TEST_F(TextureDrawTest, StretchedDrawsPlaceTheOriginAndTheTrimmedImage) {
    // The origin is scaled with the image: left is 100 - 8 x 2 = 84 and top 100 - 8 x 0.5 = 96,
    // and the size is 16 x 2 by 16 x 0.5, which ends at (116, 104).
    GR_Texture_DrawStretched(id_, 8, 8, 100, 100, 2, 0.5f, 0, 0x0000ff, 1.5f);
    TexturePageEntry entry = Entry();
    // The entry's offset in its frame counts from the origin before scaling: (2 - 6) x 2 = -8 and
    // (3 - 7) x 2 = -8 put the corner at (42, 42), and 8 x 2 = 16 is the drawn side.
    GR_Texture_DrawStretchedTPE(&entry, 6, 7, 50, 50, 2, 2, 0, 0xffffff, 1.0f);
    GR_Texture_DrawTPE(&entry, 0, 0);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u) << "same texture, one triangle list";
    ASSERT_EQ(batches[0].count, 18);
    ExpectRect(batches[0], 0, 84, 96, 116, 104);
    EXPECT_EQ(batches[0].Textured(0).colour, 0xff0000ffu) << "alpha 1.5 gives 255";
    ExpectRect(batches[0], 6, 50 + (2 - 6) * 2, 50 + (3 - 7) * 2, 42 + 16, 42 + 16);
    EXPECT_FLOAT_EQ(batches[0].Textured(6).u, 4 / 16.0f);
    EXPECT_FLOAT_EQ(batches[0].Textured(8).v, 12 / 16.0f);
    ExpectRect(batches[0], 12, 2, 3, 10, 11);
}

// A part wholly outside the trimmed image draws nothing but the call succeeds; a part over its corner is
// clipped, moved and sampled at the source's scale.
TEST_F(TextureDrawTest, PartsOfAnEntryAreClippedToTheTrimmedImage) {
    TexturePageEntry entry = Entry();
    entry.targetWidth = 16; // drawn at twice the source size
    // Touching is outside: this part ends at (2, 3), where the trimmed image begins, and the next
    // one starts at x = 18 = 2 + 16, where it ends.
    EXPECT_TRUE(GR_Texture_DrawPartTPE(&entry, 0, 0, 2, 3, 0, 0, 1, 1, 0, 0xffffff, 1));
    EXPECT_TRUE(GR_Texture_DrawPartTPE(&entry, 18, 0, 4, 4, 0, 0, 1, 1, 0, 0xffffff, 1));
    EXPECT_TRUE(capture.Take().empty());

    EXPECT_TRUE(GR_Texture_DrawPartTPE(&entry, 0, 1, 6, 4, 10, 10, 2, 1, 0, 0xffffff, 1));
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    // Cut by (2, 2): drawn from (10 + 2 x 2, 10 + 2) with 4 x 2 of the image left.
    ExpectRect(batches[0], 0, 14, 12, 22, 14);
    EXPECT_FLOAT_EQ(batches[0].Textured(0).u, 4 / 16.0f);
    EXPECT_FLOAT_EQ(batches[0].Textured(1).u, (4 + 4 * 0.5f) / 16.0f) << "source / target = 0.5";
    EXPECT_FLOAT_EQ(batches[0].Textured(2).v, (4 + 2) / 16.0f);

    TexturePageEntry zero = Entry();
    zero.targetWidth = 0;
    GR_Texture_DrawTPE(&zero, 0, 0);
    EXPECT_EQ(zero.targetWidth, 1) << "a target size of 0 is stored back as 1";
    EXPECT_FALSE(GR_Texture_DrawTPE(nullptr, 0, 0));
}

TEST_F(TextureDrawTest, RotationThresholdsAndColours) {
    // Two draws with the same tiny angle: the top-right corner at x = 4 would move by 4 x
    // sin(0.0005) = 0.002, which only the second one shows.
    GR_Texture_DrawPart(id_, 0, 0, 4, 4, 0, 0, 1, 1, 0.0005f, 0xffffff, 1.0f);
    GR_Texture_DrawPartExt(id_, 0, 0, 4, 4, 0, 0, 1, 1, 0.0005f, 0x0000ff, 0x00ff00, 0xff0000, 0xffffff,
                           -0.2f);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_FLOAT_EQ(batches[0].Textured(1).y, 0.0f) << "0.0005 radians do not turn DrawPart";
    EXPECT_NE(batches[0].Textured(7).y, 0.0f) << "but turn DrawPartExt";
    // Colours go to the corners in the order top-left, top-right, bottom-right, bottom-left;
    // vertex 9 repeats 8, so the fourth colour is at vertex 10.
    EXPECT_EQ(batches[0].Textured(6).colour, 0x000000ffu) << "alpha -0.2 gives 0";
    EXPECT_EQ(batches[0].Textured(7).colour, 0x0000ff00u);
    EXPECT_EQ(batches[0].Textured(8).colour, 0x00ff0000u);
    EXPECT_EQ(batches[0].Textured(10).colour, 0x00ffffffu);
    EXPECT_FALSE(GR_Texture_DrawPart(id_ + 40, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xffffff, 1.0f));
}

TEST_F(TextureDrawTest, AnAlphaWithoutAFiniteValueDrawsTransparent) {
    // Clamping alone would turn plus infinity into 1, so values that are not finite must be told
    // apart first: 2 gives 255, the other three give 0.
    const float alphas[] = {2.0f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()};
    for (float alpha : alphas)
        GR_Texture_DrawPart(id_, 0, 0, 4, 4, 0, 0, 1, 1, 0.0f, 0xffffff, alpha);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].Textured(0).colour, 0xffffffffu) << "alpha 2 is held at 1";
    for (int quad = 1; quad < 4; ++quad)
        EXPECT_EQ(batches[0].Textured(quad * 6).colour, 0x00ffffffu) << "quad " << quad;
}

TEST_F(TextureDrawTest, TilesCoverTheAreaAlongTheTiledAxes) {
    EXPECT_TRUE(GR_Texture_DrawTiled(id_, 0, 0, 0, 0, 0.05f, 1, true, true, 0, 0, 100, 100, 0xffffff, 1));
    EXPECT_TRUE(capture.Take().empty()) << "a tile narrower than a pixel draws nothing, and that is no failure";

    // 16 pixels wide from x = 5: columns at -11, 5, 21 and 37 below 40; one row at y = 2.
    GR_Texture_DrawTiled(id_, 0, 0, 5, 2, 1, 1, true, false, 0, 0, 40, 10, 0xffffff, 0.5f);
    std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 4u) << "each tile is a fan of its own";
    const float columns[] = {-11, 5, 21, 37};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(batches[i].type, PR_TRIANGLEFAN);
        EXPECT_FLOAT_EQ(batches[i].Textured(0).x, columns[i]);
        EXPECT_FLOAT_EQ(batches[i].Textured(0).y, 2.0f);
    }
    // 0.5 x 255 = 127.5 becomes 128; cutting off the fraction would give 127.
    EXPECT_EQ(batches[0].Textured(0).colour >> 24, 128u) << "the alpha byte rounded to the nearest";

    // The far edge is not rounded: 37 lies below 37.5. The untiled row at y = 52 is drawn though it starts
    // below the area: its origin of 45 brings it to 7.
    GR_Texture_DrawTiled(id_, 0, 45, 5, 52, 1, 1, true, false, 0, 0, 37.5f, 10, 0xffffff, 1);
    batches = capture.Take();
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_FLOAT_EQ(batches[3].Textured(0).x, 37.0f);
    EXPECT_FLOAT_EQ(batches[3].Textured(0).y, 7.0f);

    // The entry tilings take no area of their own and fill this rectangle, which unrotated reaches
    // 0.999 further on each side: -0.999 to 20.999 across.
    GR_View_SetCullRect(0, 0, 20, 10, 0);
    TexturePageEntry entry = Entry();
    EXPECT_TRUE(GR_Texture_DrawTiledTPE(&entry, 0, 0, 0, 0, 0.00005f, 1, true, true, 0xffffff, 1))
        << "a scale below 0.0001 in size draws nothing, and that is no failure";
    EXPECT_TRUE(capture.Take().empty());
    // Neither axis tiled: one copy, stretched, with the origin.
    EXPECT_TRUE(GR_Texture_DrawTiledTPE(&entry, 1, 1, 5, 5, 1, 1, false, false, 0xffffff, 1));
    batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].count, 6);
    ExpectRect(batches[0], 0, 6, 7, 14, 15);
    // Steps of 12: columns from fmod(0.999, 12) - 0.999 - 12 = -12, trunc((21.998 + 11) / 12 + 2) = 4 of
    // them; one row at y = 0.
    GR_Texture_DrawTiledTPE(&entry, 0, 0, 0, 0, 1, 1, true, false, 0xffffff, 1);
    batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].count, 4 * 6);
    for (int i = 0; i < 4; ++i)
        ExpectRect(batches[0], 6 * i, -12 + 12.0f * i + 2, 3, -12 + 12.0f * i + 10, 11);
}

// Sum of the vertices the observer below is given. It is a lambda without captures, so the total
// lives outside the test.
int64_t g_tiledVertices = 0;

// Tilings over huge areas or with tiny steps end: at most kTiledMaxTiles tiles are drawn, and positions far
// beyond the integers are placed without overflow.
TEST_F(TextureDrawTest, HugeTilingsDrawABoundedNumberOfTiles) {
    GR_Batch_SetObserver([](int, DeviceTexture*, uint32_t, const uint8_t*, int count) { g_tiledVertices += count; });
    TexturePageEntry entry = Entry();
    struct Case {
        const char* what;
        float cullSide; // the cull rectangle for the entry tilings
        std::function<void()> draw;
        int64_t vertices; // four a whole-texture tile (a fan), six an entry's
    };
    // 1e6 / 16 = 62500 tiles a side is 3.9e9 in all, and 1e7 / 0.0024 gives 4.2e9 columns; neither
    // count fits a signed 32-bit integer. The second case stays under the limit: its columns at 0,
    // 16, 32 and 48 from 2999999989 lie below 3000000040, which leaves 4 fans of 4 vertices.
    const Case cases[] = {
        {"62500 x 62500 whole textures", 0,
         [&] { GR_Texture_DrawTiled(id_, 0, 0, 5, 2, 1, 1, true, true, 0, 0, 1e6f, 1e6f, 0xffffff, 1); },
         kTiledMaxTiles * 4},
        {"an area starting past 2^31: columns 2999999989 + 16 k below 3e9 + 40", 0,
         [&] { GR_Texture_DrawTiled(id_, 0, 0, 5, 2, 1, 1, true, false, 3e9f, 0, 40, 10, 0xffffff, 1); },
         4 * 4},
        {"steps of 0.012 over 1e5 x 1e5", 1e5f,
         [&] { GR_Texture_DrawTiledTPE(&entry, 0, 0, 0, 0, 0.001f, 0.001f, true, true, 0xffffff, 1); },
         kTiledMaxTiles * 6},
        {"4e9 columns of 0.0024", 1e7f,
         [&] { GR_Texture_DrawTiledTPE(&entry, 0, 0, 0, 0, 0.0002f, 1, true, false, 0xffffff, 1); },
         kTiledMaxTiles * 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GR_View_SetCullRect(0, 0, c.cullSide, c.cullSide, 0);
        g_tiledVertices = 0;
        c.draw();
        // Sends what the batcher still holds; without it the last tiles would be missing from the
        // total.
        GR_Batch_Flush();
        EXPECT_EQ(g_tiledVertices, c.vertices);
    }
}

TEST_F(TextureDrawTest, QuadsOnFourPointsAndAtNaturalSize) {
    TexturePageEntry entry = Entry();
    // The corners are used as given, in the order top-left, top-right, bottom-right, bottom-left;
    // the entry's offset of (2, 3) is not added to them.
    GR_Texture_DrawPosTPE(&entry, 0, 0, 10, 1, 11, 9, 1, 10, 0xffffff, 1);
    GR_Texture_Draw(id_, 3, 4);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_FLOAT_EQ(batches[0].Textured(1).x, 10.0f);
    EXPECT_FLOAT_EQ(batches[0].Textured(2).x, 11.0f);
    EXPECT_FLOAT_EQ(batches[0].Textured(4).y, 10.0f);
    EXPECT_FLOAT_EQ(batches[0].Textured(2).u, 12 / 16.0f);
    ExpectRect(batches[0], 6, 3, 4, 19, 20);
    EXPECT_EQ(batches[0].Textured(6).colour, 0xffffffffu);
}

} // namespace
