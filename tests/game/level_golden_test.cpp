// Level 7 as the built game draws it at a fixed frame with a fixed seed, against a golden picture (a grid of
// 16 x 12 cells, see app_surface_pixels.h): its eight small robots and four walkers coming in from the
// edges, and the walkers' bullets. The ram and the zone are hidden, so the picture holds the level's
// enemies and what they fire.
#include "game/app_surface_pixels.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "instance/instance.h"

#include <string>
#include <vector>

namespace {

using LevelGolden = GameInSaveArea;

TEST_F(LevelGolden, Level7At480FramesAfterPlay) {
    Write(Prefix() / "Hornclash.sav", "[level]\r\nlevel=\"7.000000\"\r\n");
    GAME_START(StartBuilt());
    driver.Frames(1);
    driver.MoveMouse(960, 560); // the play button
    driver.Frames(1);
    driver.Press();
    driver.Frames(1);
    driver.Release();
    ASSERT_EQ(GameDriver::Count(57), 1) << "obj_LEVEL_7";
    // The ram stays where play put it, unseen; the zone's floor is not drawn.
    for (int32_t hidden : {int32_t{OBJ_RAM}, int32_t{OBJ_ZONE}})
        GameDriver::First(hidden)->SetVisible(false);
    ASSERT_EQ(driver.Frames(480), 480);
    // Generated once from this test's own output (printed on failure) and checked by eye.
    const std::vector<std::string> golden = {
        "1f272f2129312028302028302028302028302028302028302028302028302028302028302028301f272f3840491f272f",
        "202830202830202830202830202830202830202830293038293039202830202830202830202830202830202830202830",
        "202830202830202830202830202830202830202830363e47373f48202830202830202830202830202830202830202830",
        "202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830",
        "333943202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830",
        "464e5a2f2d2e4b515c363e472028302028302028302028302028302028302028302028302028303a424c464d57202830",
        "1f272e1f272e1f272f1f272f2028302028302028302028302028302028302028302028302028301f272f1f272f202830",
        "202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830",
        "202830202830202830202830202830202830202830282f37282f38202830202830202830202830202830202830202830",
        "202830202830202830202830202830202830202830373f48384049202830202830202830202830202830202830202830",
        "202830272f372028302028302028302028302028302028302028302028302028302028302028305e65711f272f202830",
        "1f272f595f6b1f272f2028302028302028302028302028302028302f2e2f2028302028302028302129311f272f202830",
    };
    const GoldenCells grid{16, 12, 12};
    const std::vector<int> cells = grid.Read();
    ASSERT_FALSE(cells.empty());
    EXPECT_LE(grid.Off(golden, cells), 3) << grid.Text(cells);
}

} // namespace
