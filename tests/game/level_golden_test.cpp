// Level 7 as the built game draws it at a fixed frame with a fixed seed, against a golden picture (a grid of
// 16 x 12 cells, see app_surface_pixels.h): its eight small robots and four walkers coming in from the
// edges, and the walkers' bullets. The ram and the zone are hidden, so the picture holds the level's
// enemies and what they fire.
#include "game/app_surface_pixels.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "instance/instances/instance.h"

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
        "1f272f1f272e202830202830202830202830202830202830202830202830202830202830202830242c343a424c202830",
        "20283020283020283020283020283020283020283020272f202830202830202830202830202830202830202830202830",
        "2028302028302028302028302028302028302028303f4650404852202830202830202830202830202830202830202830",
        "2028302028302028302028302028302028302028301f272f1f272f202830202830202830202830202830202830202830",
        "383e47202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830",
        "414a55484b543b434d202830202830202830202830202830202830202830202830202830202830595f6b272f37202830",
        "1f272f1f262e1f272f2028302028302028302028302028302028302028302028302028302028301f272f1f272f202830",
        "202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830",
        "2028302028302028302028302028302028302028302a323a2b323b202830202830202830202830202830202830202830",
        "202830202830202830202830202830202830202830343c45353d46202830202830202830202830202830202830202830",
        "202830373d462d353e202830202830202830202830202830202830202830202830202830202830202830252d35202830",
        "2028303038412a323a2028302028302028302028302028302028302f2e2f2028302028302028301f272f5a616c1f272f",
    };
    const GoldenCells grid{16, 12, 12};
    const std::vector<int> cells = grid.Read();
    ASSERT_FALSE(cells.empty());
    EXPECT_LE(grid.Off(golden, cells), 3) << grid.Text(cells);
}

} // namespace
