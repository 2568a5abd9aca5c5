#include "runner/state/frame_state.h"

#include "instance/instances/run_pending.h"

RunFrameState g_RunFrame;

void Run_ResetFrameState() {
    g_RunFrame = RunFrameState{};
    // An end a previous run in this process asked for (a relaunch after game_end) is not this run's.
    Run_PendingRoomAction = -1;
}
