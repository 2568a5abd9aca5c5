// The run commands behind the game-flow built-ins, which the debugger and other subsystems call too.
// Ending, restarting and changing rooms only record a request in the pending room action (runtime/
// runner_state.h); the frame carries it out after the step (run_transitions.h). Main thread only.
#pragma once

#include <cstdint>

// The pending room actions other than a room index.
constexpr int32_t RUN_ACTION_NONE = -1;
constexpr int32_t RUN_ACTION_END = -100;
constexpr int32_t RUN_ACTION_RESTART = -200;
constexpr int32_t RUN_ACTION_END_AFTER_ERROR = -400;

// The process's exit code (0 at start), set by game_end and by the game's unhandled-exception handler.
extern int32_t Run_ExitCode;
// Set only while the game-end scripts run.
extern bool Run_GameEnding;

// Runs the game-end scripts of the game data (once per run of the game) with the global object as self
// and other, then asks for the end of the game (-100).
void Command_GameEnd();
// Asks for a restart (-200).
void Command_GameRestart();
// Asks for room n: refused with "Unable to change room when exiting the game" on the debug console
// while the end of the game is pending. A room that does not exist raises "Unexisting room number: n";
// when execution goes on after the error the game ends (-400). The transition is not used.
void Command_RoomGoto(int32_t room, int32_t transition);
// The room after (before) the current one in the room order; from the last (first) room the error
// "Moving to next room after the last room." ("Moving to previous room before the first room.") and,
// when execution goes on, the end of the game (-400).
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();

// Forgets that the game-end scripts have run (a new run of the game).
void Run_ResetGameEndScripts();
