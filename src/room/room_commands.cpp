/*
 * Turns a script's room change into a value in Run_PendingRoomAction, either a room index or a
 * negative action code. The next and previous commands find their target in the room order and
 * pass it to Command_RoomGoto, which makes the remaining checks.
 */
#include "room/room_commands.h"

#include "base/console/console.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runtime/values/code_error.h"
#include "room/run_globals.h"
#include "instance/instances/run_pending.h"

#include <string>

namespace {

// A pending restart does not count, so a room change may replace it.
bool EndPending() {
    return Run_PendingRoomAction == RUN_ACTION_END || Run_PendingRoomAction == RUN_ACTION_END_AFTER_ERROR;
}

} // namespace

void Command_RoomGoto(int32_t room, int32_t) {
    if (EndPending()) {
        DebugConsole().Output("Unable to change room when exiting the game\n");
        return;
    }
    g_RunGlobals.transitionKind = 0;
    if (Room_Exists(room)) {
        Run_PendingRoomAction = room;
        return;
    }
    // The game ends after the error, also when a script catches it: a room that does not exist is
    // never left pending for the next frame.
    Run_PendingRoomAction = RUN_ACTION_END_AFTER_ERROR;
    Code_RaiseErrorText(("Unexisting room number: " + std::to_string(room)).c_str());
}

void Command_RoomGotoNext() {
    if (Run_GetCurrentRoomIndex() == Room_Last()) {
        // Set before the raise, so it holds even if control does not come back here.
        Run_PendingRoomAction = RUN_ACTION_END_AFTER_ERROR;
        Code_RaiseErrorText("Moving to next room after the last room.");
        return;
    }
    // Goes through Command_RoomGoto so that a pending end still refuses the change.
    Command_RoomGoto(Room_Next(Run_GetCurrentRoomIndex()), 0);
}

void Command_RoomGotoPrevious() {
    if (Run_GetCurrentRoomIndex() == Room_First()) {
        Run_PendingRoomAction = RUN_ACTION_END_AFTER_ERROR;
        Code_RaiseErrorText("Moving to previous room before the first room.");
        return;
    }
    Command_RoomGoto(Room_Previous(Run_GetCurrentRoomIndex()), 0);
}
