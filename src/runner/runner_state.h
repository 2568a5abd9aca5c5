// Process-wide state of the runner that other subsystems read.
#pragma once

#include "base/mutex.h"

#include <cstdint>

// 1 while the main loop may turn: set when the game starts running, cleared by the quit message and
// by game end.
extern bool Runner_Running;
// Set when the quit message was pumped.
extern bool Runner_QuitSeen;

// The room action that the frame carries out after the current event phase: -1 none; n >= 0 go to
// room n; -100 and -400 end the game; -200 restart; -300 load a saved game. While it is not -1,
// event dispatch is restricted.
extern int32_t Run_PendingRoomAction;
// The runner's frame number: the frame raises it by one each frame. Deferred destructions are due
// by it.
extern int64_t Run_FrameNumber;

// The buffer lock ("g_pBufferMutex"): the frame holds it from the audio tick to the end of the pending
// room action, so that threads and extension callbacks that touch buffers wait for the frame.
extern Mutex g_BufferMutex;
