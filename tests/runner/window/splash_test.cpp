/*
 * Checks the splash image from its placement to the drawn pixels. The first test covers the
 * fitting arithmetic alone. The others use a fixture that points the runner's game path into a
 * temporary folder, because splash.png is looked for beside the game file. They follow the file
 * through loading, caching and release, and then draw it into a real window and read the frame
 * back.
 */
#include "runner/window/splash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/memory/memory_manager_control.h"
#include "datawin/png_image.h"
#include "gfx/display/device_frame.h"
#include "gfx/vertex/vertex_batch.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"
#include "runner/state/window_state.h"
#include "runner/window/splash_draw.h"
#include "runtime/state/runner_settings.h"
#include <vector>

namespace fs = std::filesystem;

// The smaller of the two scales wins. For 800x400 and a 200x200 image these are 4 and 2, so the
// image becomes 400x400 and the spare 400 pixels are split into margins of 200. The rectangle
// holds edges, not sizes: left 200, right 600.
TEST(Splash, FitsTheImageByAspect) {
    struct Case {
        int W, H, w, h;
        SplashRect rect;
    } cases[] = {
        {800, 400, 200, 200, {200, 0, 600, 400}}, // wider window: margins left and right
        {400, 800, 200, 200, {0, 200, 400, 600}}, // taller window: margins above and below
        {640, 480, 320, 240, {0, 0, 640, 480}},   // same aspect
        {640, 480, 320, 0, {0, 0, 640, 480}},     // no image height
        {640, 0, 320, 240, {0, 0, 640, 0}},       // no client height
    };
    for (const Case& c : cases) {
        const SplashRect r = Splash_Fit(c.W, c.H, c.w, c.h);
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        EXPECT_FLOAT_EQ(r.left, c.rect.left);
        EXPECT_FLOAT_EQ(r.top, c.rect.top);
        EXPECT_FLOAT_EQ(r.right, c.rect.right);
        EXPECT_FLOAT_EQ(r.bottom, c.rect.bottom);
    }
}

namespace {

// A game folder of its own: the game file's path points into it while the test runs.
class SplashFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs at the same time out of each other's
        // folder.
        folder_ =
            fs::temp_directory_path() / ("splash_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        gameFile_ = (folder_ / "data.win").string();
        savedPath_ = g_RunnerSettings.gameFilePath;
        // The setting is a bare pointer into gameFile_, so the string must stay unchanged while it
        // is in use, and TearDown restores the old pointer before the fixture is destroyed.
        g_RunnerSettings.gameFilePath = gameFile_.data();
    }
    void TearDown() override {
        g_RunnerSettings.gameFilePath = savedPath_;
        fs::remove_all(folder_);
    }

    fs::path folder_;
    std::string gameFile_;
    char* savedPath_ = nullptr;
};

} // namespace

TEST_F(SplashFolder, FileBesideTheGameIsReadOnceUntilFreed) {
    // Starts at 1 so that the 0 expected for a missing file has to be written by the call.
    size_t size = 1;
    EXPECT_FALSE(Splash_Exists());
    EXPECT_EQ(Splash_GetFile(&size), nullptr);
    EXPECT_EQ(size, 0u);
    Splash_Free();

    std::ofstream(folder_ / "splash.png") << "PNG!";
    EXPECT_TRUE(Splash_Exists());
    const uint8_t* bytes = Splash_GetFile(&size);
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "PNG!");
    std::ofstream(folder_ / "splash.png") << "changed";
    EXPECT_EQ(Splash_GetFile(&size), bytes); // kept, not read again
    Splash_Free();
    Splash_GetFile(&size);
    EXPECT_EQ(size, 7u);
    Splash_Free();
}

// A square image in a wider window is drawn centred with black margins left and right; a copy of the
// file that cannot be allocated draws nothing.
TEST_F(SplashFolder, DrawsTheImageFittedIntoTheWindow) {
    std::vector<uint8_t> pixels(16 * 16 * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = pixels[i + 3] = 255;
    std::vector<uint8_t> png = DataWin_EncodePngRgba(16, 16, pixels.data());
    // Bytes after the image's end, so that the copy comes from the system heap.
    png.resize(png.size() + 65536, 0);
    std::ofstream(folder_ / "splash.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    EXPECT_FALSE(Splash_Draw(0)); // no device yet
    std::string error;
    g_Window = WindowState{};
    g_Window.handle = PlatformWindow_Open("splash", 64, 48, &error);
    ASSERT_NE(g_Window.handle, nullptr) << error;
    g_Window.clientWidth = 64;
    g_Window.clientHeight = 48;
    ASSERT_TRUE(GR_D3D_Init(g_Window.handle, 64, 48, 0));
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(0xFF000000, 1.0f, 1);
    size_t size = 0;
    // Loads the file before allocations are made to fail, so that the refused draw below fails on
    // its copy and not on reading the file.
    ASSERT_NE(Splash_GetFile(&size), nullptr);
    MemoryManager_SetThreadHeapFailure(true);
    EXPECT_FALSE(Splash_Draw(0));
    MemoryManager_SetThreadHeapFailure(false);
    EXPECT_TRUE(Splash_Draw(0));
    // The image is still in the vertex batch. It has to be flushed to the frame target, and the
    // target copied to the window's frame, before the pixels can be read.
    GR_Batch_Flush();
    GR_D3D_BlitFrameTarget();
    int width = 0, height = 0;
    std::vector<uint8_t> frame;
    Gpu_ReadFrame(g_Window.handle, &width, &height, &frame);
    ASSERT_EQ(width, 64);
    auto at = [&](int x, int y) {
        return std::vector<int>(frame.begin() + (y * width + x) * 4, frame.begin() + (y * width + x) * 4 + 4);
    };
    // In 64x48 the square image becomes 48x48 and covers x from 8 to 56. Columns 4 and 59 are
    // therefore margin, and 9 and 54 lie just inside the image.
    EXPECT_EQ(at(4, 24), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(at(9, 2), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(54, 45), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(59, 24), (std::vector<int>{0, 0, 0, 255}));
    End_Frame(false);

    EXPECT_FALSE(Splash_Draw(-1));
    Splash_Free();
    Graphics_Shutdown();
    PlatformWindow_Close(g_Window.handle);
    g_Window = WindowState{};
}
