// The run commands behind the game-flow built-ins, which the debugger and other subsystems call too.
// Ending and restarting only record a request in the pending room action (runtime/runner_state.h), as
// the room changes of room/room_commands.h do; the frame carries it out after the step
// (run_transitions.h). Main thread only.
#pragma once

#include "room/room_commands.h"

#include <cstdint>

// The process's exit code (0 at start), set by game_end and by the game's unhandled-exception handler.
extern int32_t Run_ExitCode;
// Set only while the game-end scripts run.
extern bool Run_GameEnding;

// Runs the game-end scripts of the game data (once per run of the game) with the global object as self
// and other, then asks for the end of the game (-100). Nothing while a debugger restart is pending.
void Command_GameEnd();
// Asks for a restart (-200); games that log debugger events log "Game restarted".
void Command_GameRestart();
// Forgets that the game-end scripts have run (a new run of the game).
void Run_ResetGameEndScripts();
