// The menu as the built game draws it at level 1, against a golden picture: the application surface after a
// few frames, cut into a grid of 16 x 12 cells whose average colours are kept as hex colours (rrggbb). A cell
// matches when each channel lies within a small distance of the golden one.
#include "game/app_surface_pixels.h"
#include "game/game_world.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 16, kRows = 12;
constexpr int kTolerance = 8; // per channel, out of 255
constexpr int kCellsOff = 2;  // cells allowed outside it

constexpr char kDigits[] = "0123456789abcdef";

int Digit(char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

// The channel written as two hex digits at text[0], text[1].
int Channel(const char* text) {
    return Digit(text[0]) * 16 + Digit(text[1]);
}

// Average colour of each cell of the application surface (r, g, b per cell, rows top to bottom).
std::vector<int> Cells() {
    const AppSurfacePixels picture = AppSurfacePixels::Read();
    const int width = picture.width;
    const int w = width / kColumns, h = picture.height / kRows;
    if (picture.rgba.empty() || w == 0 || h == 0) return {};
    std::vector<int> sums(kColumns * kRows * 3, 0);
    for (int y = 0; y < h * kRows; ++y)
        for (int x = 0; x < w * kColumns; ++x)
            for (int k = 0; k < 3; ++k)
                sums[((y / h) * kColumns + x / w) * 3 + k] +=
                    picture.rgba[(static_cast<size_t>(y) * width + x) * 4 + k];
    for (int& sum : sums)
        sum /= w * h;
    return sums;
}

// The cells as golden rows: six hex digits a cell.
std::string Rows(const std::vector<int>& cells) {
    std::string rows;
    for (int r = 0; r < kRows; ++r) {
        rows += "\"";
        for (int c = 0; c < kColumns * 3; ++c) {
            const int value = cells[r * kColumns * 3 + c];
            rows += kDigits[value / 16];
            rows += kDigits[value % 16];
        }
        rows += "\",\n";
    }
    return rows;
}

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
    const std::vector<int> cells = Cells();
    ASSERT_EQ(cells.size(), static_cast<size_t>(kColumns * kRows * 3));
    const std::string picture = Rows(cells);
    ASSERT_EQ(golden.size(), static_cast<size_t>(kRows)) << picture;
    int off = 0;
    for (int r = 0; r < kRows; ++r) {
        ASSERT_EQ(golden[r].size(), static_cast<size_t>(kColumns * 6)) << picture;
        for (int c = 0; c < kColumns; ++c) {
            bool near = true;
            for (int k = 0; k < 3; ++k)
                near = near && std::abs(Channel(&golden[r][(c * 3 + k) * 2]) -
                                        cells[(r * kColumns + c) * 3 + k]) <= kTolerance;
            off += !near;
        }
    }
    EXPECT_LE(off, kCellsOff) << picture;
}

} // namespace
