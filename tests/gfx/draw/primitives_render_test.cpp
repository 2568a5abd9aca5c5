// Primitives drawn for real on the offscreen device and read back, against small golden pictures ('#'
// a lit pixel, '.' a dark one) with a few pixels of tolerance for rasteriser differences. Coordinates
// take the primitive offset of 1, and lines on whole pixel boundaries fall on the side the rasteriser
// picks.
#include "gfx/draw/primitives.h"

#include "gfx/draw/draw_state.h"
#include "gfx/gfx_device.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Draws white shapes over a frame cleared to black and compares the frame's top-left part with
// pictures written out as text. A test issues its GR_Draw calls, Mask turns the frame read back
// into rows of '#' and '.', and ExpectGolden counts the pixels that differ. Colour, alpha and
// circle precision are global draw state, so SetUp fixes them before anything is drawn.
class PrimitivesRenderTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        GR_Draw_CreateWhiteTexture();
        GR_Draw_SetColour(0xffffff);
        GR_Draw_SetAlpha(1.0f);
        GR_Draw_SetCirclePrecision(24);
        GR_D3D_Clear(0xff000000, 1.0f, 3);
    }
    void TearDown() override {
        // The white texture goes before the base fixture is torn down, mirroring SetUp, which
        // makes it after the base is set up.
        GR_Draw_ReleaseWhiteTexture();
        GR_Draw_SetColour(0);
        GfxDeviceTest::TearDown();
    }

    // The frame's top-left width x height as rows of '#' and '.'.
    std::vector<std::string> Mask(int width, int height) {
        const Picture picture = ReadFrame();
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            // One channel is enough to tell lit from dark because the tests draw white on black; a
            // value counts as lit from 128 up.
            for (int x = 0; x < width; ++x)
                row += picture.At(x, y)[0] > 127 ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }

    static void ExpectGolden(const std::vector<std::string>& actual, const std::vector<std::string>& golden,
                             int tolerance) {
        std::string picture;
        for (const std::string& row : actual)
            picture += "\"" + row + "\",\n";
        // The sizes must match before the loops index both pictures. A failed ASSERT returns from
        // this helper only, not from the calling test.
        ASSERT_EQ(actual.size(), golden.size()) << picture;
        int differences = 0;
        for (size_t y = 0; y < golden.size(); ++y) {
            ASSERT_EQ(actual[y].size(), golden[y].size()) << "row " << y;
            for (size_t x = 0; x < golden[y].size(); ++x)
                differences += actual[y][x] != golden[y][x];
        }
        EXPECT_LE(differences, tolerance) << "read back:\n" << picture;
    }
};

// With the offset, point (0, 0) sits at (1, 1) and the golden has it in column 0 of row 1: on a
// boundary, x goes to the column before and y to the row itself. The filled triangle loses one
// pixel a row, from six in row 8 to one in row 13.
TEST_F(PrimitivesRenderTest, PointsLinesAndTriangles) {
    GR_Draw_Point(0, 0);
    GR_Draw_Point(3, 0);
    GR_Draw_Line(0, 3, 9, 3);
    GR_Draw_Line(1, 5, 1, 11);
    GR_Draw_Triangle(4, 6, 12, 6, 4, 14, false);
    GR_Draw_Triangle(12, 1, 18, 1, 12, 7, true);
    ExpectGolden(Mask(20, 16),
                 {
                     "....................",
                     "#..#................",
                     "............#######.",
                     "............#....#..",
                     ".#########..#...#...",
                     "............#..#....",
                     ".#..........#.#.....",
                     ".#...#########......",
                     ".#...######.........",
                     ".#...#####..........",
                     ".#...####...........",
                     ".#...###............",
                     ".....##.............",
                     ".....#..............",
                     "....................",
                     "....................",
                 },
                 4);
}

// A rectangle's first corner takes no offset, so the outline spans 0 to 7.01 across: its right
// edge lights column 7, while the left edge at x = 0 falls outside the picture and rows 1 to 4
// start dark. The filled one spans 9 to 15.01, which is columns 9 to 14.
TEST_F(PrimitivesRenderTest, RectanglesCirclesAndEllipses) {
    GR_Draw_Rectangle(0, 0, 6, 4, true);
    GR_Draw_Rectangle(9, 0, 14, 4, false);
    GR_Draw_Circle(5, 12, 4, true);
    GR_Draw_Ellipse(12, 7, 22, 13, false);
    ExpectGolden(Mask(24, 18),
                 {
                     "########.######.........",
                     ".......#.######.........",
                     ".......#.######.........",
                     ".......#.######.........",
                     ".......#.######.........",
                     "########................",
                     "........................",
                     "........................",
                     "...............######...",
                     "...######.....########..",
                     "..#......#...##########.",
                     "..#......#...##########.",
                     "..#......#....########..",
                     "..#......#.....######...",
                     "..#......#..............",
                     "..#......#..............",
                     "...######...............",
                     "........................",
                 },
                 6);
}

} // namespace
