// The menu as the built game draws it at level 1, against a golden picture: the application surface after a
// few frames, cut into a grid of 32 x 24 cells whose average colours are kept as three hex digits (red,
// green, blue, 0-f). A cell matches when each channel lies within a small distance of its digit.
#include "base/memory_manager.h"
#include "game/game_world.h"
#include "gfx/readback.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture_load_manager.h"
#include "io/save_area_world.h"
#include "io/working_folder.h"
#include "runner/run_commands.h"
#include "runtime/runner_settings.h"
#include "runtime/runner_state.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 32, kRows = 24;
constexpr int kTolerance = 20; // per channel, out of 255
constexpr int kCellsOff = 2;   // cells allowed outside it

constexpr char kDigits[] = "0123456789abcdef";

int Digit(char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

// Average colour of each cell of the application surface (r, g, b per cell, rows top to bottom).
std::vector<int> Cells() {
    const int id = GR_AppSurface().id;
    const int width = GR_Surface_GetWidth(id), height = GR_Surface_GetHeight(id);
    const int w = width / kColumns, h = height / kRows;
    EXPECT_EQ(GR_Surface_GetFormat(id), 6) << "four bytes a pixel, red first";
    DeviceTexture* texture = GR_Texture_GetD3D(GR_Surface_GetTexture(id));
    if (texture == nullptr || w == 0 || h == 0) return {};
    uint8_t* pixels = GR_Texture_ReadPixels(texture, 0, 0, width, height);
    if (pixels == nullptr) return {};
    std::vector<int> sums(kColumns * kRows * 3, 0);
    for (int y = 0; y < h * kRows; ++y)
        for (int x = 0; x < w * kColumns; ++x)
            for (int k = 0; k < 3; ++k)
                sums[((y / h) * kColumns + x / w) * 3 + k] +=
                    pixels[(static_cast<size_t>(y) * width + x) * 4 + k];
    MemoryManager_Free(pixels);
    for (int& sum : sums)
        sum /= w * h;
    return sums;
}

// The cells as golden rows: three hex digits a cell.
std::string Rows(const std::vector<int>& cells) {
    std::string rows;
    for (int r = 0; r < kRows; ++r) {
        rows += "\"";
        for (int c = 0; c < kColumns * 3; ++c)
            rows += kDigits[(cells[r * kColumns * 3 + c] + 8) / 17];
        rows += "\",\n";
    }
    return rows;
}

// A save area of the test's own, empty: the game starts at level 1.
class MenuGolden : public GameWorld, public SaveArea {
  protected:
    void SetUp() override {
        SetUpSaveArea();
        // The driver's start names the game file and its folder.
        g_RunnerSettings.gameFilePath = nullptr;
        g_WorkingFolder = nullptr;
        Run_PendingRoomAction = RUN_ACTION_NONE; // an earlier run may have ended with game_end
    }
    void TearDown() override {
        GameWorld::TearDown();
        TearDownSaveArea();
    }
};

TEST_F(MenuGolden, BannerAndFiveButtonsOnTheClearColour) {
    GAME_START(StartBuilt());
    ASSERT_EQ(driver.Frames(5), 5);
    // Generated once from this test's own output (printed on failure) and checked by eye.
    const std::vector<std::string> golden = {
        "223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223",
        "223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223",
        "223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223",
        "223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223",
        "223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223",
        "223223223223223223223223443553763653763663543553553443333763543763553543223223223223223223223223",
        "223223223223223223223223972972443982862762972653223553443872872663763972223223223223223223223223",
        "223223223223223223223223553763763872543663653653553872653443763763762653223223223223223223223223",
        "223223223223223223223223223223233223223233223233233333233223233233223223223223223223223223223223",
        "223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223",
        "223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223",
        "223223223223223223223223223223223223334334334334334334334334223223223223223223223223223223223223",
        "223223223223223223223223223223223223446446567778889457446446223223223223223223223223223223223223",
        "223223223223223223223223223223223223234334334334334334334234223223223223223223223223223223223223",
        "223223223223223223223223223223223223345446567446557567446345223223223223223223223223223223223223",
        "223223223223223223223223223223223223446557779557778779557446223223223223223223223223223223223223",
        "223223223223223223223223233233233233223223223223223223223223233233233233223223223223223223223223",
        "223223223223223223223334446678778779557778446334334678567557668778779668334223223223223223223223",
        "223223223223223223223234345456456456445456345234234445556456456456556446234223223223223223223223",
        "223223223223223223223223223223223223334334334334334334334334223223223223223223223223223223223223",
        "223223223223223223223223223223223223446446567779778456446446223223223223223223223223223223223223",
        "223223223223223223223223223223223223234334334334334334334234223223223223223223223223223223223223",
        "223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223",
        "223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223223",
    };
    const std::vector<int> cells = Cells();
    ASSERT_EQ(cells.size(), static_cast<size_t>(kColumns * kRows * 3));
    const std::string picture = Rows(cells);
    ASSERT_EQ(golden.size(), static_cast<size_t>(kRows)) << picture;
    int off = 0;
    for (int r = 0; r < kRows; ++r) {
        ASSERT_EQ(golden[r].size(), static_cast<size_t>(kColumns * 3)) << picture;
        for (int c = 0; c < kColumns; ++c) {
            bool near = true;
            for (int k = 0; k < 3; ++k)
                near = near && std::abs(Digit(golden[r][c * 3 + k]) * 17 -
                                        cells[(r * kColumns + c) * 3 + k]) <= kTolerance;
            off += !near;
        }
    }
    EXPECT_LE(off, kCellsOff) << picture;
}

} // namespace
