// Process-wide state of the runner. The layers below read what they need of it elsewhere: the frame
// number and the pending room action (instance/instances/run_pending.h), the buffer lock
// (io/buffer/buffer_table.h) and whether the game runs (the running test of runtime/values/qx_object.h).
#pragma once

// 1 while the main loop may turn: set when the game starts running, cleared by the quit message and
// by game end.
extern bool Runner_Running;
// Set when the quit message was pumped.
extern bool Runner_QuitSeen;
