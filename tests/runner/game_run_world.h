// A room world in which the runner's hooks are installed and the game is started through the runner's
// own start (Run_Start, Run_GameStart); each test ends the game and the profiler the start set up.
#pragma once

#include "debug/profiler.h"
#include "room/room_world.h"
#include "runner/run/install_order.h"
#include "runner/run/run_transitions.h"
#include "runner/state/runner_state.h"

class GameRunWorld : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Runner_InstallHooks();
        Runner_Running = false;
    }
    void TearDown() override {
        Run_GameEnd();
        g_Profiler.Shutdown();
        AfterGameEnd();
        Runner_Running = false;
        RoomWorld::TearDown();
    }
    // What a test's world frees once the game has ended, before the room world goes.
    virtual void AfterGameEnd() {}
};
