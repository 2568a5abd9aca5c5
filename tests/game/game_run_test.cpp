// The game run frame after frame from its data file.
#include "game/game_objects.h"
#include "game/game_world.h"
#include "runner/run_commands.h"
#include "runtime/runner_state.h"

namespace {

using GameRunTest = GameWorld;

} // namespace

// The menu room with its placed instances, run for 10,000 frames with the mouse moving over it and no
// store library: the game keeps running and nothing ends it.
TEST_F(GameRunTest, TenThousandMenuFramesRunClean) {
    StartBuilt();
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
}
