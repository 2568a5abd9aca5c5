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
