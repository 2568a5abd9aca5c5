// Process-wide state of the runner that other subsystems read.
#pragma once

// 1 while the main loop may turn: set when the game starts running, cleared by the quit message and
// by game end.
extern bool Runner_Running;
// Set when the quit message was pumped.
extern bool Runner_QuitSeen;
