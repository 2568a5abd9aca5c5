// Room transitions, game start, restart and end, carried out by the frame after a step has been drawn
// (the pending room action, run_commands.h), and the start of the game after loading. Main thread
// only.
#pragma once

#include <cstdint>

// Carries out the pending room action: an end (-100, -400) stops the main loop (the running flag
// clears; answers true); a restart (-200) ends the game and starts it again in this frame; a room index
// switches to that room (true when that ended the game). Nothing pending: false.
bool Run_HandleRoomChange();
// Room End of the current room, then Room Start of room n. Games that log debugger events log
// "Room switch from <old room> to <new room>" first. A room that does not exist ends the game instead
// (pending -400, the running flag cleared, a line on the debug console); the current room stays.
void Run_SwitchRoom(int32_t n);
// Starts the game: the layer effects are set up, the render states saved by the preparation are put
// back (and saved again), the per-event object lists are built and the extensions initialised (a
// failure ends the start there); the carried persistent instances of an earlier run are deleted; then,
// unless a
// debugger is awaited, the first room of the room order starts with Game Start ("About to startroom"
// on the release console), a room change that its start asked for is carried out at once, and the
// memory totals go to the release console. An end asked for before the first room ("Game ended before
// loading first room" on the debug console) clears the running flag instead.
void Run_GameStart();
// Ends the game: Room End with Game End on the current room, every room's state deleted (no current
// room); then, when the extensions' finalisers succeed, the cursor back to the default, every voice
// stopped hard, the text drawing state and every render state back to their defaults, the collision
// tree reset, the layer effects released and a full collection. A script exception is reported.
void Run_GameEnd();
// After loading: the game starts when it is not running yet (the running flag set first); the frame's
// clock readings and fps counters start over, messages are pumped, and "Entering main loop." between
// two rows of '*' goes to the release console; a start that waited for a debugger begins paused.
void Run_Start();
// The game's preparation before its start: in games of the newer layout the draw colour becomes the
// game's default ("@@DrawColour" of the options, else black) and the game clock runs at the header's
// game speed; lives -1, score 0, the drawn-frame counter and the transition kind 0, no cursor
// sprite; the cursor is the default when the options show it, else none; texture interpolation follows the
// game's window flags.
void Game_Prepare();

