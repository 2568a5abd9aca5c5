/*
 * Checks where the splash image is placed in a window and how its file is found and held.
 * Placement is pure arithmetic and runs from a table of sizes. The file test points the global
 * game path at a temporary folder, since the splash is looked up beside the game file.
 */
#include "runner/splash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "runtime/runner_settings.h"

namespace fs = std::filesystem;

TEST(Splash, FitsTheImageByAspect) {
    // The rectangle holds edges, not a size: 200x200 in 800x400 scales by 2 to 400x400, leaving
    // 200 on each side, so it runs from 200 to 600. A zero height gives no aspect to keep, and the
    // whole client area is used.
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

TEST(Splash, FileBesideTheGameIsReadOnceUntilFreed) {
    const fs::path folder = fs::temp_directory_path() / ("splash_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::string gameFile = (folder / "data.win").string();
    char* savedPath = g_RunnerSettings.gameFilePath;
    // Borrows the string's buffer, so gameFile must live until the saved pointer is put back.
    g_RunnerSettings.gameFilePath = gameFile.data();

    // Starts at 1 so that the check for 0 proves a missing file sets it.
    size_t size = 1;
    EXPECT_FALSE(Splash_Exists());
    EXPECT_EQ(Splash_GetFile(&size), nullptr);
    EXPECT_EQ(size, 0u);
    Splash_Free();

    std::ofstream(folder / "splash.png") << "PNG!";
    EXPECT_TRUE(Splash_Exists());
    const uint8_t* bytes = Splash_GetFile(&size);
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "PNG!");
    // Seven bytes instead of four, so the size alone tells a fresh read from the kept one.
    std::ofstream(folder / "splash.png") << "changed";
    EXPECT_EQ(Splash_GetFile(&size), bytes); // kept, not read again
    Splash_Free();
    Splash_GetFile(&size);
    EXPECT_EQ(size, 7u);
    Splash_Free();

    g_RunnerSettings.gameFilePath = savedPath;
    fs::remove_all(folder);
}
