// The game run frame after frame from its data file.
#include "game/game_objects.h"
#include "game/game_world.h"
#include "instance/events/timeline.h"
#include "runner/run/run_commands.h"
#include "runner/state/runner_state.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using GameRunTest = GameWorld;

} // namespace

// The menu room with its placed instances, run for 10,000 frames with the mouse moving over it and no
// store library: the game keeps running and nothing ends it.
TEST_F(GameRunTest, TenThousandMenuFramesRunClean) {
    GAME_START(StartBuilt());
    for (int32_t object : {int32_t{OBJ_ZONE}, int32_t{OBJ_LEVEL}, int32_t{OBJ_NAME},
                           int32_t{OBJ_STORE_CONTROLLER}, int32_t{OBJ_MENU_RESTART}, int32_t{OBJ_MENU_PLAY},
                           int32_t{OBJ_MENU_SOUND}, int32_t{OBJ_MENU_FULLSCREEN}, int32_t{OBJ_MENU_EXIT}})
        EXPECT_EQ(GameDriver::Count(object), 1) << object;
    for (int32_t second = 0; second < 10000 / 100; ++second) {
        driver.MoveMouse(100 + second * 17, 100 + second * 9);
        ASSERT_EQ(driver.Frames(100), 100) << "the game stopped after " << second * 100 << " frames";
    }
    EXPECT_TRUE(Runner_Running);
    EXPECT_EQ(Run_ExitCode, 0);
    EXPECT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 1);
    // The scripted mouse reaches the game at the room point it was given, within a window pixel.
    driver.MoveMouse(300, 200);
    driver.Frames(1);
    CInstance* level = GameDriver::First(OBJ_LEVEL);
    ASSERT_NE(level, nullptr);
    EXPECT_NEAR(GameDriver::BuiltinNumber(GV_mouse_x, level), 300, 2);
    EXPECT_NEAR(GameDriver::BuiltinNumber(GV_mouse_y, level), 200, 2);
    EXPECT_EQ(GameDriver::BuiltinNumber(GV_room_speed), 60);
}

// Shut-down frees the time lines with the other tables, so a game started after it in the same process
// (a switch to another game file) finds none of the last one's.
TEST_F(GameRunTest, ShutDownFreesTheTimeLines) {
    GAME_START(StartBuilt());
    const int32_t id = TimeLine_Add();
    driver.Frames(1);
    driver.Stop();
    EXPECT_FALSE(TimeLine_Exists(id));
    EXPECT_EQ(TimeLine_Number(), 0);
}

// The program finds the data file beside it, as scripts/run starts it: a headless run loads it, runs
// the global scripts and the first room's start, and ends with 0 and no leak.
TEST(GameProgramTest, TheProgramStartsItsOwnDataFile) {
    const std::string folder = std::filesystem::path(HORNCLASH_PATH).parent_path().string();
    const std::string out =
        (std::filesystem::temp_directory_path() / ("program_" + std::to_string(getpid()))).string();
    const std::string command =
        "cd '" + folder +
        "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=1 "
        "./hornclash -headless > '" +
        out + "' 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    std::filesystem::remove(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
    EXPECT_NE(text.str().find("Entering main loop.\n"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("LeakSanitizer"), std::string::npos) << text.str();
}
