// The room changes that scripts ask for (room_goto, the room variable, room_goto_next and
// room_goto_previous). Each only records a request in the pending room action (runtime/runner_state.h);
// the frame carries it out after the step. Main thread only.
#pragma once

#include <cstdint>

// The pending room actions other than a room index.
constexpr int32_t RUN_ACTION_NONE = -1;
constexpr int32_t RUN_ACTION_END = -100;
constexpr int32_t RUN_ACTION_RESTART = -200;
constexpr int32_t RUN_ACTION_END_AFTER_ERROR = -400;

// Asks for room n: refused with "Unable to change room when exiting the game" on the debug console
// while the end of the game is pending. A room that does not exist raises "Unexisting room number: n"
// with the end of the game (-400) pending, also when a script catches the error. The transition is not
// used.
void Command_RoomGoto(int32_t room, int32_t transition);
// The room after (before) the current one in the room order; from the last (first) room the error
// "Moving to next room after the last room." ("Moving to previous room before the first room.") with
// the end of the game (-400) pending.
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
