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

TEST_F(MenuGolden, BannerAndFiveButtonsOverThePlayZone) {
    GAME_START(StartBuilt());
    ASSERT_EQ(driver.Frames(5), 5);
    // Generated once from this test's own output (printed on failure) and checked by eye.
    const std::vector<std::string> golden = {
        "2028302028302028302028302028302028302535332c43382c4338253533202830202830202830202830202830202830",
        "202830202830202830202830304e3b49824c53945354965454965453945349824c304e3b202830202830202830202830",
        "2028302028302029303e6b4466984d6f9a4a709b4a66984d65984d64984e6b994b66984d3e6a44202930202830202830",
        "20283020283036593f53955399a33c92a03d899c3f8c9e3f7c9c45819f4591a13e94a13d53945336593f202830202830",
        "202830212a304e8c505496545494525593515494535999565998555594525593515494525395534e8c50212a30202830",
        "202830273a3553955354965454965454965453875b588d61588d6153875b549654549654549654539553273a35202830",
        "202830273a355395535496545496545496544a67625c77735d78744a6762549654549654549654539553273a35202830",
        "202830212a304e8c505496545496545496544b5c6a616e7e6d79874b5c6a5496545496545496544e8c50212a30202830",
        "20283020283036593f518c5553746762827358766b4a725a547c62516f665e7e70608072518c5536593f202830202830",
        "2028302028302029303c6545517e5e5784624d6c624a6f5c4c715e5170655582615683623c6545202930202830202830",
        "202830202830202830202830304e3b49824c4764605b7571556f6c47646049824c304e3b202830202830202830202830",
        "2028302028302028302028302028302028302535332c43382c4338253533202830202830202830202830202830202830",
    };
    const GoldenCells grid{16, 12, 8};
    const std::vector<int> cells = grid.Read();
    ASSERT_FALSE(cells.empty());
    const std::string picture = grid.Text(cells);
    const int off = grid.Off(golden, cells);
    EXPECT_LE(off, kCellsOff) << picture;
}

} // namespace
