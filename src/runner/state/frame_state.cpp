#include "runner/state/frame_state.h"

RunFrameState g_RunFrame;

void Run_ResetFrameState() {
    g_RunFrame = RunFrameState{};
}
