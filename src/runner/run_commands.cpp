/*
 * Keeps one pending request in Run_PendingRoomAction, where a room index and the negative action
 * codes share a slot, so a later request replaces an earlier one unless refused. The next and
 * previous commands check the ends of the room order, then go through Command_RoomGoto for that
 * refusal. Game-end scripts run immediately, inside Command_GameEnd.
 */
#include "runner/run_commands.h"

#include "base/console.h"
#include "instance/run_pending.h"
#include "loader/game_data.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "room/run_globals.h"
#include "runtime/code_error.h"
#include "runtime/gc.h"
#include "runtime/rvalue.h"
#include "script/code.h"

#include <string>

int32_t Run_ExitCode = 0;
bool Run_GameEnding = false;

namespace {

bool s_gameEndScriptsRun = false;

bool EndPending() {
    return Run_PendingRoomAction == RUN_ACTION_END || Run_PendingRoomAction == RUN_ACTION_END_AFTER_ERROR;
}

void RunGameEndScripts() {
    if (s_gameEndScriptsRun) return;
    // Set before the loop, so a script that calls Command_GameEnd again does not start the list
    // over.
    s_gameEndScriptsRun = true;
    QXObjectBase* global = GC_GetGlobalObject();
    const DataList& scripts = g_GameData.gameEndScripts;
    for (uint32_t i = 0; i < scripts.count; ++i) {
        CCode code(static_cast<int32_t>(GameData_ListEntry(scripts, i)));
        RValue result{};
        result.kind = RVK_UNDEFINED;
        Code_Execute(global, global, &code, &result, 0);
        RValue_Free(&result);
    }
}

} // namespace

void Command_GameEnd() {
    Run_GameEnding = true;
    RunGameEndScripts();
    Run_GameEnding = false;
    // Written after the scripts, so a room change or restart they asked for is overwritten by the
    // end.
    Run_PendingRoomAction = RUN_ACTION_END;
}

void Command_GameRestart() {
    Run_PendingRoomAction = RUN_ACTION_RESTART;
}

void Command_RoomGoto(int32_t room, int32_t) {
    // Only -100 and -400 block the change; a pending restart (-200) is replaced by the room.
    if (EndPending()) {
        DebugConsole().Output("Unable to change room when exiting the game\n");
        return;
    }
    g_RunGlobals.transitionKind = 0;
    Run_PendingRoomAction = room;
    if (Room_Exists(room)) return;
    Code_RaiseErrorText(("Unexisting room number: " + std::to_string(room)).c_str());
    // Reached only if the raise returns; it replaces the missing room's index stored above.
    Run_PendingRoomAction = RUN_ACTION_END_AFTER_ERROR;
}

void Command_RoomGotoNext() {
    if (Run_GetCurrentRoomIndex() == Room_Last()) {
        Code_RaiseErrorText("Moving to next room after the last room.");
        Run_PendingRoomAction = RUN_ACTION_END_AFTER_ERROR;
        return;
    }
    Command_RoomGoto(Room_Next(Run_GetCurrentRoomIndex()), 0);
}

void Command_RoomGotoPrevious() {
    if (Run_GetCurrentRoomIndex() == Room_First()) {
        Code_RaiseErrorText("Moving to previous room before the first room.");
        Run_PendingRoomAction = RUN_ACTION_END_AFTER_ERROR;
        return;
    }
    Command_RoomGoto(Room_Previous(Run_GetCurrentRoomIndex()), 0);
}

void Run_ResetGameEndScripts() {
    s_gameEndScriptsRun = false;
}
