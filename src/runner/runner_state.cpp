/*
 * Defines the run's shared state in its idle form: not running, no quit seen, no room action
 * pending.
 */
#include "runner/runner_state.h"

bool Runner_Running = false;
bool Runner_QuitSeen = false;
int32_t Run_PendingRoomAction = -1;
int64_t Run_FrameNumber = 0;
Mutex g_BufferMutex;
