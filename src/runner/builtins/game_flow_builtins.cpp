/*
 * Script calls that steer the run are turned into commands here: changing rooms, ending or
 * restarting the game, saving and loading its state, sleeping and setting the game speed. Handlers
 * convert their arguments and pass them to the run commands, the game state or the clock, so
 * little state lives here beyond the timer period last set by script. Both forms of game_end meet
 * in GameEnd, which alone decides whether an end is still to be asked for. Speeds are held by the
 * game clock as frames per second and converted at this border.
 */
#include "runner/builtins/game_flow_builtins.h"

#include "base/console/console.h"
#include "base/time/game_clock.h"
#include "instance/builtins/game_family.h"
#include "instance/builtins/motion_builtins.h"
#include "instance/builtins/mp_builtins.h"
#include "room/game_state/game_state.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runner/run/run_commands.h"
#include "runner/time/frame_clock.h"
#include "runner/time/scheduler_resolution.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <cstdint>

namespace {

// In microseconds, the unit F_Sleep hands to the clock.
constexpr int64_t kLongestSleep = 3000000;

// Kept apart from the runner's own period, so a period that other code puts in force is not
// reported to scripts as theirs.
int32_t s_builtinResolution = -1;

void F_RoomGoto(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Command_RoomGoto(Arg_GetInt32(args, 0), 0);
}

void F_RoomGotoPrevious(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Command_RoomGotoPrevious();
}

void F_RoomGotoNext(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Command_RoomGotoNext();
}

void F_RoomPrevious(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t room = Arg_GetInt32(args, 0);
    // Existence is tested first and the first room is ruled out next, so Room_Previous is asked
    // only about a room that has one before it.
    RValue_SetReal(result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

void F_RoomNext(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t room = Arg_GetInt32(args, 0);
    // The mirror of F_RoomPrevious: the last room is ruled out before Room_Next is asked.
    RValue_SetReal(result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

void F_RoomRestart(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // A restart is a room_goto to the room that is current at the moment of the call.
    Command_RoomGoto(Run_GetCurrentRoomIndex(), 0);
}

void F_GameRestart(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Command_GameRestart();
}

void F_AnswerMinusOne(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, -1);
}

void F_Sleep(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Widened before the multiplication: 3000000 ms would be 3000000000 microseconds, which an
    // int32 cannot hold.
    const int64_t microseconds = int64_t{Arg_GetInt32(args, 0)} * 1000;
    if (microseconds <= 0) return;
    // 16 ms sleeps 16000 microseconds; 5000 ms gives 5000000 and is cut to 3000000.
    Run_Clock().sleep(microseconds < kLongestSleep ? microseconds : kLongestSleep, false);
}

void F_SchedulerResolutionSet(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t milliseconds = Arg_GetInt32(args, 0);
    Runner_SetSchedulerResolution(milliseconds);
    // The period is read back after setting because the one in force may differ from the one asked
    // for; a value below 1 returns the script's answer to -1.
    s_builtinResolution = milliseconds >= 1 ? Runner_GetSchedulerResolution() : -1;
}

void F_SchedulerResolutionGet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, s_builtinResolution);
}

void F_GameGetSpeed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Written as a negation so that a NaN speed also answers 0; it also keeps the division below
    // away from a speed of zero.
    if (!(g_GameClock.speed > 0)) {
        RValue_SetReal(result, 0);
        return;
    }
    const double fps = GameClock_GetFps();
    // At 60 frames per second type 0 answers 60 and type 1 about 16666.67.
    RValue_SetReal(result, Arg_GetInt32(args, 0) == 0 ? fps : 1000000.0 / fps);
}

void F_GameSetSpeed(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double value = Arg_GetReal(args, 0);
    if (!(value >= 0)) { // NaN is no speed either
        Code_RaiseErrorText("game_set_speed() - game time can't run backwards");
        return;
    }
    // Zero is taken before the type is even read, since type 1 would divide by it.
    if (value == 0) {
        GameClock_SetFps(0);
        return;
    }
    switch (Arg_GetInt32(args, 1)) {
    case 0:
        GameClock_SetFps(value);
        break;
    case 1:
        // 20000 microseconds per frame become 50 frames per second.
        GameClock_SetFps(1000000.0 / value);
        break;
    default:
        break;
    }
}

// The four game-state built-ins pass their argument on and leave the result as it is.
void F_GameLoad(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GameState_QueueLoadFile(Arg_GetString(args, 0));
}

void F_GameSave(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // A save that fails keeps the old file whole; game_save answers nothing of it.
    (void)GameState_SaveFile(Arg_GetString(args, 0));
}

void F_GameSaveBuffer(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GameState_SaveBuffer(Arg_GetInt32(args, 0));
}

void F_GameLoadBuffer(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GameState_QueueLoadBuffer(Arg_GetInt32(args, 0));
}

// A code given becomes the exit code; the end is asked for unless the game-end scripts run now.
void GameEnd(const RValue* code) {
    // Stored before the test below, so a game_end called from the game-end scripts can still
    // change the exit code without asking for a second end.
    if (code != nullptr) Run_ExitCode = Arg_GetInt32(code, 0);
    if (Run_GameEnding) return;
    ReleaseConsole().Output("###game_end###%d\n", Run_ExitCode);
    Command_GameEnd();
}

void F_GameEnd(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Here the arguments are an array of values, so the first one's address is passed;
    // game_end_direct gets an array of pointers and passes the first as it is.
    GameEnd(argc >= 1 ? &args[0] : nullptr);
}

} // namespace

void game_end_direct(int32_t argc, RValue** args) {
    GameEnd(argc >= 1 ? args[0] : nullptr);
}

void Function_Game_Init() {
    Motion_InitRandomFunctions();
    Instance_InitPlaceFunctions();
    Motion_InitFunctions();
    Instance_InitDistanceFunctions();
    Motion_InitPathFunctions();
    MotionPlanning_InitFunctions();
    Instance_InitFunctions();
    Function_Add("room_goto", F_RoomGoto, 1);
    Function_Add("room_goto_previous", F_RoomGotoPrevious, 0);
    Function_Add("room_goto_next", F_RoomGotoNext, 0);
    Function_Add("room_previous", F_RoomPrevious, 1);
    Function_Add("room_next", F_RoomNext, 1);
    Function_Add("room_restart", F_RoomRestart, 0);
    Function_Add("game_end", F_GameEnd, -1);
    Function_Add("game_restart", F_GameRestart, 0);
    Function_Add("game_load", F_GameLoad, 1);
    Function_Add("game_save", F_GameSave, 1);
    Function_Add("game_save_buffer", F_GameSaveBuffer, 1);
    Function_Add("game_load_buffer", F_GameLoadBuffer, 1);
    Function_Add("transition_define", F_AnswerMinusOne, 2);
    Function_Add("transition_exists", F_AnswerMinusOne, 1);
    Function_Add("sleep", F_Sleep, 1);
    Function_Add("scheduler_resolution_set", F_SchedulerResolutionSet, 1);
    Function_Add("scheduler_resolution_get", F_SchedulerResolutionGet, 0);
    Instance_InitGeometryFunctions();
}

void GameSpeed_InitFunctions() {
    Function_Add("game_set_speed", F_GameSetSpeed, 2);
    Function_Add("game_get_speed", F_GameGetSpeed, 2);
}
