// The pixel and screenshot built-ins on the offscreen device: the frame's pixel with and without its
// alpha, screen_save_part's rectangle held to the window, and screenshots written only inside the save
// area.
#include "runner/functions/screen_builtins.h"

#include "base/memory/memory_manager.h"
#include "gfx/device/device.h"
#include "gfx/gfx_device.h"
#include "gfx/image/png_decode.h"
#include "gfx/device/texture_stages.h"
#include "runner/state/window_state.h"
#include "support/builtin_by_name.h"
#include "support/save_area_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr uint32_t kCleared = 0x80FF4020; // alpha 0x80, blue 0xFF, green 0x40, red 0x20

class ScreenBuiltinsTest : public GfxDeviceTest, public SaveArea {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SetUpSaveArea();
        Function_FreeTable();
        Screen_InitFunctions();
        savedWindow_ = {g_Window.clientWidth, g_Window.clientHeight};
        g_Window.clientWidth = kWidth, g_Window.clientHeight = kHeight;
        GR_D3D_SetRenderTarget(0, GR_D3D_ScreenTexture()); // as every frame starts
        GR_D3D_Clear(kCleared, 1.0f, 7);
    }
    void TearDown() override {
        g_Window.clientWidth = savedWindow_.first, g_Window.clientHeight = savedWindow_.second;
        Function_FreeTable();
        TearDownSaveArea();
        GfxDeviceTest::TearDown();
    }

    // The PNG file's size and its pixel (x, y) as 0xAABBGGRR; false when it does not decode.
    static bool ReadPng(const std::filesystem::path& path, int* width, int* height, uint32_t* first) {
        const std::string bytes = Read(path);
        uint8_t* pixels =
            ReadPNGFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), width, height, false);
        if (pixels == nullptr) return false;
        *first = pixels[0] | pixels[1] << 8 | pixels[2] << 16 | uint32_t(pixels[3]) << 24;
        MemoryManager_Free(pixels);
        return true;
    }

    std::pair<int32_t, int32_t> savedWindow_;
};

TEST_F(ScreenBuiltinsTest, GetPixelDropsTheAlphaByteAndTheExtendedFormKeepsIt) {
    EXPECT_EQ(CallBuiltinNumber("draw_getpixel_ext", Reals({5, 6})), kCleared);
    EXPECT_EQ(CallBuiltinNumber("draw_getpixel", Reals({5, 6})), kCleared & 0xFFFFFF);
    EXPECT_EQ(CallBuiltinNumber("draw_getpixel", Reals({-50, 6})), 0); // outside the frame: nothing read
}

TEST_F(ScreenBuiltinsTest, APartStartingLeftOfTheWindowSavesOnlyItsColumnsInside) {
    const testvalues::Held name = testvalues::Held::Text("shots/part.png");
    std::vector<RValue> args = Reals({0, -10, 2, 20, 5});
    args[0] = *name.get();
    CallBuiltin("screen_save_part", args);
    int width = 0, height = 0;
    uint32_t first = 0;
    ASSERT_TRUE(ReadPng(Prefix() / "shots" / "part.png", &width, &height, &first));
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(first, kCleared | 0xFF000000); // the saved pixels are opaque

    // A rectangle held to the window's right edge; nothing for one left wholly outside.
    args[1] = testvalues::Real(kWidth - 4), args[3] = testvalues::Real(20);
    CallBuiltin("screen_save_part", args);
    ASSERT_TRUE(ReadPng(Prefix() / "shots" / "part.png", &width, &height, &first));
    EXPECT_EQ(width, 4);
    std::filesystem::remove(Prefix() / "shots" / "part.png");
    args[1] = testvalues::Real(-30);
    CallBuiltin("screen_save_part", args);
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "shots" / "part.png"));
}

TEST_F(ScreenBuiltinsTest, ScreenshotsNamedOutsideTheSaveAreaAreRefused) {
    const std::filesystem::path outside = Root() / "elsewhere" / "shot.png";
    std::filesystem::create_directories(outside.parent_path());
    const testvalues::Held name = testvalues::Held::Text(outside.c_str());
    std::vector<RValue> args = Reals({0, 0, 0, 8, 8});
    args[0] = *name.get();
    CallBuiltin("screen_save_part", args);
    CallBuiltin("screen_save", {args[0]});
    EXPECT_FALSE(std::filesystem::exists(outside));
}

} // namespace
