// A room world in which the runner's hooks are installed and the game is started through the runner's
// own start (Run_Start, Run_GameStart) from default render states saved as the game's preparation saves
// them; each test ends the game and the profiler the start set up.
#pragma once

#include "debug/profiler.h"
#include "gfx/draw/render_state_manager.h"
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
        RenderStateManager::SetDefaults();
        RenderStateManager::PushStates();
    }
    void TearDown() override {
        Run_GameEnd();
        g_Profiler.Shutdown();
        AfterGameEnd();
        RenderStateManager::PopStates();
        RenderStateManager::SetDefaults();
        Runner_Running = false;
        RoomWorld::TearDown();
    }
    // What a test's world frees once the game has ended, before the room world goes.
    virtual void AfterGameEnd() {}
};
