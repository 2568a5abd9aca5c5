// The menu as the built game draws it at level 1, against a golden picture: the application surface after a
// few frames, cut into a grid of 16 x 12 cells whose average colours are kept as hex colours (rrggbb). A cell
// matches when each channel lies within a small distance of the golden one.
#include "game/app_surface_pixels.h"
#include "game/game_world.h"

#include <string>
#include <vector>

namespace {

constexpr int kCellsOff = 2; // cells allowed off the golden picture

// The game starts at level 1 (nothing saved).
using MenuGolden = GameInSaveArea;

TEST_F(MenuGolden, BannerAndFiveButtonsOnTheClearColour) {
    GAME_START(StartBuilt());
    ASSERT_EQ(driver.Frames(5), 5);
    // Generated once from this test's own output (printed on failure) and checked by eye.
    const std::vector<std::string> golden = {
        "202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830",
        "202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830",
        "202830202830202830202830393a2e46442d47442d3a3b2e393a2e37382e413f2e3a3a2e1f272f202830202830202830",
        "202830202830202830202830806e2a77672b6c5f2b6f612b59512c5d542c76662b79682b1f272f202830202830202830",
        "20283020283020283020283021292f232a2f21292f22292f242a2f22292f242b2f21292f1f272f202830202830202830",
        "202830202830202830202830202830202830272e3b28303d28303d272e3b202830202830202830202830202830202830",
        "202830202830202830202830202830202830353d54474e63484f64353d54202830202830202830202830202830202830",
        "2028302028302028302028302028302028304249645a6079666c83434964202830202830202830202830202830202830",
        "202830202830202830232b353d44584c5264444a5d2d3445373e4e3d4458484e604a5062232b35202830202830202830",
        "202830202830202830212933303747363d4b383f5330374a32394c3c4357343b4a353c4b212933202830202830202830",
        "202830202830202830202830202830202830353d544a5065444b61353d54202830202830202830202830202830202830",
        "202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830202830",
    };
    const GoldenCells grid{16, 12, 8};
    const std::vector<int> cells = grid.Read();
    ASSERT_FALSE(cells.empty());
    const std::string picture = grid.Text(cells);
    const int off = grid.Off(golden, cells);
    EXPECT_LE(off, kCellsOff) << picture;
}

} // namespace
