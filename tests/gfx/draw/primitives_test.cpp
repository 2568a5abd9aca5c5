// The primitives' vertices, recorded from the batcher without a device.
#include "gfx/draw/primitives.h"

#include "gfx/batch_capture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/user_primitive.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the batches that the drawing calls submit: their type, vertex count, positions, colours
// and texture coordinates, along with the global state that shapes them. Tests draw, then call
// capture.Take(), which hands over the batches gathered since the last call, so a later Take sees
// only newer drawing. Alpha, colour, depth and the circle table are shared by the whole program;
// SetUp gives them known values and TearDown puts back colour, alpha and the table. Expected
// colours such as 0xff00ff00 come from SetUp's opaque 0x00ff00.
class PrimitivesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GR_Draw_SetAlpha(1.0f);
        GR_Draw_SetColour(0x00ff00);
        GR_Draw_InitCircleTable();
        GR_Draw_SetDepth(0.0f);
    }
    void TearDown() override {
        GR_Draw_SetColour(0);
        GR_Draw_SetAlpha(1.0f);
        GR_Draw_InitCircleTable();
    }
    BatchCapture capture;
};

TEST_F(PrimitivesTest, CirclePrecisionIsAMultipleOfFourFrom4To64) {
    // Requests are rounded down to a multiple of four, so 30 gives 28 and 63 gives 60, and are
    // held within 4 to 64, so 2 and -3 both give 4.
    const int cases[][2] = {{2, 4}, {5, 4}, {30, 28}, {63, 60}, {64, 64}, {100, 64}, {-3, 4}};
    for (const auto& [asked, kept] : cases) {
        GR_Draw_SetCirclePrecision(asked);
        EXPECT_EQ(GR_Draw_GetCirclePrecision(), kept) << asked;
    }
    GR_Draw_SetCirclePrecision(4);
    // With four steps, entry 1 is a quarter turn. Entry 4 repeats the angle of entry 0, so a loop
    // over the edge can close without wrapping its index.
    EXPECT_NEAR(g_CircleCos[1], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(g_CircleSin[1], 1.0f);
    EXPECT_FLOAT_EQ(g_CircleCos[4], 1.0f);
}

TEST_F(PrimitivesTest, AlphaBytesAndColourWords) {
    // The byte is alpha times 255 with the fraction cut off: 0.999 gives 254.7 and so 254, and 0.5
    // gives 127.5 and so 127. The 1.0 case stands last because the GR_Draw_GetAlpha check after
    // the loop reads what it left behind.
    const float alphas[][2] = {{0.999f, 254}, {1.5f, 255}, {0.5f, 127}, {-1.0f, 0}, {std::nanf(""), 0}, {1.0f, 255}};
    for (const auto& [alpha, byte] : alphas) {
        GR_Draw_SetAlpha(alpha);
        EXPECT_EQ(g_DrawAlpha, int32_t(byte)) << alpha;
        EXPECT_EQ(GR_Draw_GetColour(), (uint32_t(byte) << 24) | 0x00ff00) << alpha;
    }
    EXPECT_FLOAT_EQ(GR_Draw_GetAlpha(), 1.0f);
    // Depth is held within -16000 to 16000, infinities included, and NaN becomes 0.
    const float depths[][2] = {
        {20000.0f, 16000.0f}, {-INFINITY, -16000.0f}, {12.5f, 12.5f}, {std::nanf(""), 0.0f}};
    for (const auto& [depth, held] : depths) {
        GR_Draw_SetDepth(depth);
        EXPECT_EQ(g_DrawDepth, held) << depth;
    }

    // Mixing by channel: halves round to even, the alpha byte is dropped, amounts outside 0..1 wrap and a
    // mix too large for a whole number gives 0.
    struct Mix {
        uint32_t a, b;
        float amount;
        uint32_t mixed;
    };
    // Worked by channel: 255 at one half is 127.5, which rounds to the even 128 (0x80); 1 at one
    // half is 0.5 and gives 0, while 3 gives 1.5 and then 2. An amount of 2 makes 510, or 0x1FE,
    // of which the low byte FE is kept.
    for (const Mix& m : {Mix{0xFF000000, 0x00FFFFFF, 0.5f, 0x808080}, Mix{0x010203, 0x030405, 0.5f, 0x020304},
                         Mix{0x000001, 0x000000, 0.5f, 0x000000}, Mix{0x000003, 0x000000, 0.5f, 0x000002},
                         Mix{0x102030, 0xFFFFFF, 0.0f, 0x102030}, Mix{0x000000, 0x0000FF, 2.0f, 0x0000FE},
                         Mix{0x000000, 0x0000FF, 1e30f, 0x000000}})
        EXPECT_EQ(Colour_Merge(m.a, m.b, m.amount), m.mixed)
            << std::hex << m.a << " " << m.b << " " << m.amount;
}

// The second corner takes the offset and grows by 0.01 when whole; an outline adds its corner points.
TEST_F(PrimitivesTest, RectanglesFilledAndOutlined) {
    // The offset belongs to the corner passed second, even when that is the smaller one, while the
    // extra 0.01 goes to the larger edge after ordering. In the third case x2 = 0 becomes 1 and is
    // the left edge, and x1 = 10 becomes 10.01 on the right.
    struct Case {
        float x1, y1, x2, y2;
        float left, top, right, bottom;
    } cases[] = {
        {0, 0, 10, 10, 0, 0, 11.01f, 11.01f},
        {0.5f, 0.5f, 10.5f, 10.5f, 0.5f, 0.5f, 11.5f, 11.5f},
        {10, 10, 0, 0, 1, 1, 10.01f, 10.01f}, // swapped corners: the larger one (x1) is whole
    };
    for (const Case& c : cases) {
        GR_Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, false);
        const std::vector<CapturedBatch> batches = capture.Take();
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].type, PR_TRIANGLEFAN);
        // Four corners and the first one again; vertices 0 and 2 are opposite corners, so these
        // two give the whole extent.
        ASSERT_EQ(batches[0].count, 5);
        EXPECT_FLOAT_EQ(batches[0].Textured(0).x, c.left);
        EXPECT_FLOAT_EQ(batches[0].Textured(0).y, c.top);
        EXPECT_FLOAT_EQ(batches[0].Textured(2).x, c.right);
        EXPECT_FLOAT_EQ(batches[0].Textured(2).y, c.bottom);
        EXPECT_EQ(batches[0].Textured(4).x, batches[0].Textured(0).x);
    }
    GR_Draw_RectangleColour(0, 0, 10, 10, 0x0000ff, 0x00ff00, 0xff0000, 0xffffff, true);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].type, PR_LINESTRIP);
    EXPECT_EQ(batches[0].count, 5);
    EXPECT_EQ(batches[1].type, PR_POINTLIST);
    ASSERT_EQ(batches[1].count, 4);
    const uint32_t corners[4] = {0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff};
    // The strip and the corner points list the corners in the same order, so one table of colours
    // serves both.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(batches[1].Textured(i).colour, corners[i]);
        EXPECT_EQ(batches[0].Textured(i).colour, corners[i]);
    }
    EXPECT_FLOAT_EQ(batches[1].Textured(1).x, 11.01f);
}

TEST_F(PrimitivesTest, PointsLinesAndWideLinesTakeTheOffset) {
    GR_Draw_Point(3, 4);
    GR_Draw_LineColour(0, 0, 10, 0, 0x0000ff, 0xff0000);
    // The line runs along y = 1 after the offset, and half the width of 4 goes to either side,
    // giving y = 3 and y = -1.
    GR_Draw_LineWidth(0, 0, 10, 0, 4);
    GR_Draw_LineWidth(5, 5, 5, 5, 4); // length 0: nothing
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].type, PR_POINTLIST);
    EXPECT_FLOAT_EQ(batches[0].Colour(0).x, 4.0f);
    EXPECT_FLOAT_EQ(batches[0].Colour(0).y, 5.0f);
    EXPECT_EQ(batches[0].Colour(0).colour, 0xff00ff00u);
    EXPECT_EQ(batches[1].Colour(1).colour, 0xffff0000u);
    EXPECT_FLOAT_EQ(batches[1].Colour(1).x, 11.0f);
    ASSERT_EQ(batches[2].count, 4);
    EXPECT_FLOAT_EQ(batches[2].Colour(0).y, 3.0f);
    EXPECT_FLOAT_EQ(batches[2].Colour(2).y, -1.0f);
}

TEST_F(PrimitivesTest, EllipsesTrianglesAndRoundedRectangles) {
    GR_Draw_SetCirclePrecision(8);
    GR_Draw_Circle(10, 10, 5, false);
    GR_Draw_Circle(10, 10, 5, true);
    GR_Draw_Triangle(0, 0, 4, 0, 0, 4, true);
    GR_Draw_RoundRect(0, 0, 20, 10, 4, 4, false);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].type, PR_TRIANGLELIST);
    // Eight steps make eight separate triangles of three vertices. The outline below needs eight
    // points and a ninth to close it.
    EXPECT_EQ(batches[0].count, 24);
    EXPECT_FLOAT_EQ(batches[0].Colour(0).x, 11.0f) << "centre";
    EXPECT_FLOAT_EQ(batches[0].Colour(1).x, 16.0f) << "the first edge point";
    EXPECT_EQ(batches[1].type, PR_LINESTRIP);
    EXPECT_EQ(batches[1].count, 9);
    EXPECT_EQ(batches[2].count, 4);
    EXPECT_FLOAT_EQ(batches[2].Textured(3).x, batches[2].Textured(0).x) << "the outline closes";
    // Vertex 0 stands apart from the edge, which runs from vertex 1 to 13 and ends where it began.
    // That leaves 12 distinct edge points, three for each corner at this precision.
    EXPECT_EQ(batches[3].count, 8 + 6);
    EXPECT_FLOAT_EQ(batches[3].Textured(0).u, 0.0f);
    EXPECT_FLOAT_EQ(batches[3].Textured(13).x, batches[3].Textured(1).x) << "the edge closes";
}

TEST_F(PrimitivesTest, ArrowsButtonsAndHealthBars) {
    GR_Draw_Arrow(0, 0, 10, 0, 20); // the head is as long as the arrow
    std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].type, PR_TRIANGLELIST);
    // The requested head of 20 is cut to the arrow's length of 10, so its base lies at 11 - 10 = 1
    // and reaches a third of 10 to the side. Uncut, the base would start at x = -9.
    EXPECT_FLOAT_EQ(batches[1].Textured(0).x, 1.0f);
    EXPECT_NEAR(batches[1].Textured(0).y, 1.0f + 10.0f / 3, 1e-5f);
    GR_Draw_Arrow(5, 5, 5, 5, 3);
    EXPECT_TRUE(capture.Take().empty()) << "a zero-length arrow draws nothing";

    GR_Draw_Button(0, 0, 10, 10, false);
    batches = capture.Take();
    ASSERT_EQ(batches.size(), 2u) << "the two halves join one triangle list";
    ASSERT_EQ(batches[0].count, 6);
    EXPECT_EQ(batches[0].Textured(0).colour, 0xff808080u) << "pressed: dark upper-left";
    EXPECT_EQ(batches[0].Textured(3).colour, 0xffffffffu);

    struct Case {
        float amount;
        size_t rectangles;
        uint32_t barColour;
    } cases[] = {{150, 4, 0xff00ff00}, {0, 2, 0}, {-5, 2, 0}, {50, 4, 0xff00ffff}, {75, 4, 0xff00ff80}};
    for (const Case& c : cases) {
        GR_Draw_Healthbar(0, 0, 100, 10, c.amount, 0x202020, 0x0000ff, 0x00ffff, 0x00ff00, 0, true, true);
        batches = capture.Take();
        // Back and its border, then the bar and its border; an outline is two batches.
        size_t rectangles = 0;
        // An outline submits a line strip and a point list, so leaving out the point lists counts
        // it once.
        for (const CapturedBatch& batch : batches)
            rectangles += batch.type != PR_POINTLIST;
        EXPECT_EQ(rectangles, c.rectangles) << c.amount;
        if (c.rectangles == 4) {
            // Batch 3 is the bar's fill: the back's fill is batch 0 and its border takes batches 1
            // and 2.
            EXPECT_EQ(batches[3].Textured(0).colour, c.barColour) << c.amount;
            EXPECT_FLOAT_EQ(batches[3].Textured(2).x, c.amount >= 100 ? 101.01f : c.amount + 1.01f);
        }
    }
}

TEST_F(PrimitivesTest, UserPrimitiveKeepsAThousandAndOneVertices) {
    GR_Draw_PrimitiveBegin(1, -1);
    for (int i = 0; i < 1002; ++i)
        GR_Draw_Vertex(float(i), 0);
    EXPECT_EQ(GR_Draw_GetUserPrimitive().count, 1001);
    GR_Draw_PrimitiveEnd();
    std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].count, 1001);
    // The 1002nd vertex is dropped rather than written over the last slot, which would read 1001
    // here. User vertices also take no primitive offset.
    EXPECT_FLOAT_EQ(batches[0].Textured(1000).x, 1000.0f);

    GR_Draw_PrimitiveBegin(4, -1);
    GR_Draw_VertexColour(0, 0, 0xff0000, 0.5f);
    GR_Draw_Vertex(1, 0);
    GR_Draw_PrimitiveEnd();
    EXPECT_TRUE(capture.Take().empty()) << "a triangle list of two vertices draws nothing";

    GR_Draw_PrimitiveBegin(4, -1);
    for (int i = 0; i < 7; ++i)
        GR_Draw_Vertex(float(i), 1);
    GR_Draw_PrimitiveEnd();
    batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    // The count is not cut to whole triangles: seven goes through although only six vertices make
    // up two.
    EXPECT_EQ(batches[0].count, 7) << "all seven vertices are submitted";

    GR_Draw_PrimitiveBegin(9, -1);
    GR_Draw_Vertex(0, 0);
    GR_Draw_PrimitiveEnd();
    EXPECT_TRUE(capture.Take().empty()) << "no kind 9";
}

// Numbers that are neither -1, a texture id nor a registered entry's handle are refused, never read.
TEST_F(PrimitivesTest, UnknownTexturesAreRefused) {
    // The value 5 is refused only as long as no texture with that id exists, so a texture left
    // loaded by another test could change the result. The third value does not fit in 32 bits, and
    // -2 shows that other negatives do not pass for -1.
    for (int64_t texture : {int64_t{5}, int64_t{16384}, int64_t{0x7fff12345678}, int64_t{-2}})
        EXPECT_EQ(testvalues::ErrorOf([&] { GR_Draw_PrimitiveBegin(4, texture); }),
                  "Illegal texture supplied.")
            << texture;
}

// Begun with an entry, texture coordinates are mapped into the entry's rectangle of its page; an entry freed
// before a vertex (its sprite deleted) is not read, and the coordinates stay as given.
TEST_F(PrimitivesTest, UserPrimitiveMapsIntoItsEntryWhileTheEntryLives) {
    const std::vector<uint8_t> pixels(16 * 32 * 4, 255);
    const int page = GR_Texture_CreateFromRGBA(16, 32, pixels.data(), int(pixels.size()));
    ASSERT_GE(page, 0);
    // The sizes in the entry differ from each other so that a mix-up shows. The mapping uses 12
    // and 4 from position (4, 8): u = (4 + 6) / 16 = 0.625 and v = (8 + 2) / 32 = 0.3125, whereas
    // a width of 6 would give u = 7 / 16.
    auto* entry = new TexturePageEntry{4, 8, 6, 2, 1, 2, 12, 4, 24, 8, int16_t(page)};
    const int64_t handle = TexturePageEntry_Register(entry);
    GR_Draw_PrimitiveBegin(4, handle);
    GR_Draw_VertexTexture(0, 0, 0.5f, 0.5f);
    // The handle is withdrawn before the memory is freed, so the vertices that follow find no
    // entry and keep their coordinates. The primitive itself goes on, with the page chosen at its
    // start.
    TexturePageEntry_Unregister(handle);
    delete entry;
    GR_Draw_VertexTexture(1, 0, 0.25f, 0.75f);
    GR_Draw_VertexTextureColour(1, 1, 1.0f, 1.0f, 0xff, 1.0f);
    GR_Draw_PrimitiveEnd();
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].count, 3);
    EXPECT_EQ(batches[0].texture, GR_Texture_GetInfo(page)->texture);
    EXPECT_FLOAT_EQ(batches[0].Textured(0).u, (4 + 0.5f * 12) / 16);
    EXPECT_FLOAT_EQ(batches[0].Textured(0).v, (8 + 0.5f * 4) / 32);
    EXPECT_FLOAT_EQ(batches[0].Textured(1).u, 0.25f);
    EXPECT_FLOAT_EQ(batches[0].Textured(1).v, 0.75f);
    EXPECT_FLOAT_EQ(batches[0].Textured(2).u, 1.0f);
    // The page is unloaded last because the texture check above still looks it up.
    GR_Texture_Unload(page);
}

TEST_F(PrimitivesTest, CornerColoursCacheWhiteAndCarryCornerIds) {
    // Both alphas come to byte 127 (127.51 and 127.5 before the cut), so the colour is the same
    // whichever call filled the set. The equal pointers show that callers share one array instead
    // of getting a copy.
    const uint32_t* first = GR_Draw_CornerColours(0xffffff, 0.50005f);
    EXPECT_EQ(first[0], 0x7fffffffu);
    const uint32_t* second = GR_Draw_CornerColours(0xffffff, 0.5f);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second[0], 0x7fffffffu);
    EXPECT_EQ(GR_Draw_CornerColours(0x123456, 2.0f)[3], 0xff123456u);
    // Bit 0 of the corner's index goes to bit 0 of the colour and bit 1 goes to bit 16, after both
    // bits are cleared: 0xff123456 becomes ff123456, ff123457, ff133456 and ff133457.
    GR_Draw_SetCornerIds(true);
    const uint32_t* ids = GR_Draw_CornerColours(0x123456, 1.0f);
    EXPECT_EQ(ids[0], 0xff123456u & ~0x10001u);
    EXPECT_EQ(ids[1], (0xff123456u & ~0x10001u) | 1u);
    EXPECT_EQ(ids[2], (0xff123456u & ~0x10001u) | 0x10000u);
    EXPECT_EQ(ids[3], 0xff123456u | 0x10001u);
    // The switch is global, so left on it would alter the low bits of corner colours in later
    // tests.
    GR_Draw_SetCornerIds(false);
}

// Alphas past either end are held as the draw alpha holds them (+inf opaque, -inf transparent); NaN is
// transparent, and a cached white set is not taken for it.
TEST_F(PrimitivesTest, CornerColoursHoldInfiniteAlphasAndDrawNothingForNaN) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float alpha;
        uint32_t byte;
    } cases[] = {{inf, 255}, {std::numeric_limits<float>::quiet_NaN(), 0}, {-inf, 0}, {2.0f, 255}};
    for (uint32_t colour : {0xffffffu, 0x123456u})
        for (const auto& c : cases) {
            // This primes the cache for the white rounds. Comparisons with NaN are false, so a
            // test for "differs by more than" would accept the cached set and return 0x7f instead
            // of 0.
            GR_Draw_CornerColours(colour, 0.5f); // a cached half-transparent white before it
            EXPECT_EQ(GR_Draw_CornerColours(colour, c.alpha)[0] >> 24, c.byte) << std::hex << colour << " " << c.alpha;
            EXPECT_EQ(Colour_AlphaToByte(c.alpha), c.byte) << "as the draw alpha takes it";
        }
}

} // namespace
