// The current room, the legacy score, lives and health, the game's identity and its folders.
#include "room/builtins/room_variables.h"
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/time/game_clock.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "room/room.h"
#include "room/room_commands.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "room/run_globals.h"
#include "runtime/conversions/game_variable_values.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "storage/file_system.h"
#include "storage/game_paths.h"
#include "storage/working_folder.h"

#include <string>

namespace {

// The type and subtypes that the lives and health setters pass to Event_PerformAll.
constexpr int32_t kOtherEvent = 7;
constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;

// Getters leave their answer in out. Of the setters, SV_RoomSpeed alone can return false, right
// after it raises its error; the others return true even when there is no room to change.
bool GV_Room(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, Run_GetCurrentRoomIndex());
}
bool SV_Room(QXObjectBase*, int32_t, RValue* value) {
    // Writing room stores nothing here: the rounded number goes to Command_RoomGoto with the
    // transition kind of the moment. Under the default rounding mode nearbyint takes halves to the
    // even neighbour, so 2.5 asks for room 2 and 3.5 for room 4.
    Command_RoomGoto(Double_ToInt32(std::nearbyint(GameVarRaw(value))), g_RunGlobals.transitionKind);
    return true;
}
bool GV_RoomFirst(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, Room_First());
}
bool GV_RoomLast(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, Room_Last());
}

bool GV_TransitionKind(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_RunGlobals.transitionKind);
}
// Transitions are not drawn: the kind is noted and set back to 0 every time.
bool SV_TransitionKind(QXObjectBase*, int32_t, RValue* value) {
    g_RunGlobals.transitionKind = Double_ToInt32(std::nearbyint(GameVarRaw(value)));
    ReleaseConsole().Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
        "SV_TransitionKind() .\n");
    // Once this has run, GV_TransitionKind answers 0 and SV_Room passes 0 on, whatever the script
    // wrote.
    g_RunGlobals.transitionKind = 0;
    return true;
}
// transition_steps, and os_type, which reads through the same getter.
bool GV_Zero(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, 0);
}
// Returning true reports the write as done, so a script that assigns transition_steps carries on
// without an error.
bool SV_Ignored(QXObjectBase*, int32_t, RValue*) {
    return true;
}

bool GV_Score(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_RunGlobals.score);
}
bool SV_Score(QXObjectBase*, int32_t, RValue* value) {
    g_RunGlobals.score = GameVarNearest(value);
    return true;
}
bool GV_Lives(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_RunGlobals.lives);
}
bool SV_Lives(QXObjectBase*, int32_t, RValue* value) {
    // The old value is kept because the event marks a crossing, not a level: going from 3 to 0
    // performs it, going from 0 to -1 does not.
    const double before = g_RunGlobals.lives;
    g_RunGlobals.lives = GameVarNearest(value);
    // The new value is stored before the event, so a handler that reads lives sees it. A handler
    // that writes lives enters this setter again, and the event repeats only if lives was first
    // raised above 0.
    if (before > 0 && g_RunGlobals.lives < 1) Event_PerformAll(kOtherEvent, kOtherNoMoreLives);
    return true;
}
bool GV_Health(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_RunGlobals.health);
}
bool SV_Health(QXObjectBase*, int32_t, RValue* value) {
    const double before = g_RunGlobals.health;
    g_RunGlobals.health = RValue_ToReal(value);
    // The same crossing rule as for lives, with the limit at 0: from 10 to -5 performs the event
    // once, and a further drop to -8 does not.
    if (before > 0 && g_RunGlobals.health <= 0) Event_PerformAll(kOtherEvent, kOtherNoMoreHealth);
    return true;
}

bool GV_GameId(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_LoadedGame.gameId);
}
bool GV_GameDisplayName(QXObjectBase*, int32_t, RValue* out) {
    const char* name = g_LoadedGame.displayName;
    // Only a null name takes the fallback; a name that is present but empty is answered as it is.
    RValue_SetString(out, name != nullptr ? name : "Made with Kelvane");
    return true;
}
bool GV_GameProjectName(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetString(out, g_LoadedGame.gameName != nullptr ? g_LoadedGame.gameName : "");
    return true;
}

bool GV_GameSaveId(QXObjectBase*, int32_t, RValue* out) {
    VM_CreateFolderString(out, IO_GetSavePrePend());
    return true;
}
bool GV_WorkingDirectory(QXObjectBase*, int32_t, RValue* out) {
    VM_CreateFolderString(out, g_WorkingFolder != nullptr ? g_WorkingFolder : "");
    return true;
}
bool GV_TempDirectory(QXObjectBase*, int32_t, RValue* out) {
    // This function has to free the folder string, and may do so only after VM_CreateFolderString
    // has read it.
    char* folder = Platform_GetTempFolder();
    VM_CreateFolderString(out, folder != nullptr ? folder : "");
    MemoryManager_Free(folder);
    return true;
}
// The program's folder without its final separator (the folder value adds one back).
bool GV_ProgramDirectory(QXObjectBase*, int32_t, RValue* out) {
    const std::string path = IO_GetProgramPath();
    // Either separator counts, so "/games/demo/run" gives "/games/demo". A path without one, such
    // as "run", gives an empty folder, and so does "/run", whose only separator is its first
    // character.
    const size_t slash = path.find_last_of("/\\");
    VM_CreateFolderString(out, slash == std::string::npos ? "" : path.substr(0, slash).c_str());
    return true;
}

bool GV_InstanceCount(QXObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Run_GetCurrentRoom();
    // No current room answers -1, which a script can tell from the 0 of a room without active
    // instances.
    return GameVarAnswer(out, room != nullptr ? room->active.count : -1);
}
bool GV_InstanceId(QXObjectBase*, int32_t index, RValue* out) {
    const CRoom* room = Run_GetCurrentRoom();
    // With 4 active instances the indices 0 to 3 are answered and 4 gives -4. The walk below has
    // no null test, so it relies on this check and on active.count matching the length of the
    // roomNext chain.
    if (room == nullptr || index < 0 || index >= room->active.count) return GameVarAnswer(out, -4);
    const CInstance* instance = room->active.head;
    // Index 0 is the head of the list. Each read starts there again, so a script that visits n
    // instances by index follows about n * n / 2 links.
    for (int32_t i = 0; i < index; ++i)
        instance = instance->roomNext;
    return GameVarAnswer(out, instance->id);
}

// The member pointer is a template argument, so one body serves width and height and each
// registration below names its field.
template <int32_t CRoom::*Field> bool GV_RoomSize(QXObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Run_GetCurrentRoom();
    return GameVarAnswer(out, room != nullptr ? room->*Field : -1);
}
template <int32_t CRoom::*Field> bool SV_RoomSize(QXObjectBase*, int32_t, RValue* value) {
    if (CRoom* room = Run_GetCurrentRoom()) room->*Field = GameVarNearest(value);
    return true;
}

bool GV_RoomCaption(QXObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Run_GetCurrentRoom();
    RValue_SetString(out, room != nullptr ? room->caption.c_str() : "");
    return true;
}
bool SV_RoomCaption(QXObjectBase*, int32_t, RValue* value) {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return true;
    // A value that is not a string is not converted: writing 5 empties the caption.
    room->caption = RValue_GetKind(value) == RVK_STRING ? RValue_StringOrEmpty(value) : "";
    return true;
}

bool GV_RoomSpeed(QXObjectBase*, int32_t, RValue* out) {
    // With the newer layout the speed belongs to the game clock, not to the room, so it can be
    // read without a current room. SV_RoomSpeed picks its target by the same flag, and the two
    // must stay in step.
    if (g_LoadedGame.newerLayout) return GameVarAnswer(out, GameClock_GetFps());
    const CRoom* room = Run_GetCurrentRoom();
    return GameVarAnswer(out, room != nullptr ? room->speed : -1);
}
// The older format keeps the speed in the room: without a room the write changes nothing.
bool SV_RoomSpeed(QXObjectBase*, int32_t, RValue* value) {
    const double speed = RValue_ToReal(value);
    // Written as a negated >= because a comparison with NaN is false, which a plain < 1 would let
    // through. A speed of 0.5 rounds to 0 and is refused.
    if (!(std::nearbyint(speed) >= 1)) { // NaN too
        Code_RaiseError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (g_LoadedGame.newerLayout) {
        GameClock_SetFps(speed);
    } else if (CRoom* room = Run_GetCurrentRoom()) {
        room->speed = Double_ToInt32(speed);
    }
    return true;
}

bool GV_RoomPersistent(QXObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Run_GetCurrentRoom();
    // The -1 for no room is a third answer beside true and false, so a script that tests for false
    // alone does not take it for a room that is not persistent.
    return GameVarAnswer(out, room != nullptr ? room->persistent : -1);
}
bool SV_RoomPersistent(QXObjectBase*, int32_t, RValue* value) {
    if (CRoom* room = Run_GetCurrentRoom()) room->persistent = GameVarTruth(value);
    return true;
}

} // namespace

// A null setter marks a variable this block gives no way to write. transition_steps has a setter
// all the same, so that assigning it is accepted and dropped.
void GameVariables_RegisterRoom() {
    Variable_BuiltIn_Add("room", GV_Room, SV_Room);
    Variable_BuiltIn_Add("room_first", GV_RoomFirst, nullptr);
    Variable_BuiltIn_Add("room_last", GV_RoomLast, nullptr);
    Variable_BuiltIn_Add("transition_kind", GV_TransitionKind, SV_TransitionKind);
    Variable_BuiltIn_Add("transition_steps", GV_Zero, SV_Ignored);
    Variable_BuiltIn_Add("score", GV_Score, SV_Score);
    Variable_BuiltIn_Add("lives", GV_Lives, SV_Lives);
    Variable_BuiltIn_Add("health", GV_Health, SV_Health);
    Variable_BuiltIn_Add("game_id", GV_GameId, nullptr);
    Variable_BuiltIn_Add("game_display_name", GV_GameDisplayName, nullptr);
    Variable_BuiltIn_Add("game_project_name", GV_GameProjectName, nullptr);
    Variable_BuiltIn_Add("game_save_id", GV_GameSaveId, nullptr);
    Variable_BuiltIn_Add("working_directory", GV_WorkingDirectory, nullptr);
    Variable_BuiltIn_Add("temp_directory", GV_TempDirectory, nullptr);
    Variable_BuiltIn_Add("program_directory", GV_ProgramDirectory, nullptr);
    Variable_BuiltIn_Add("instance_count", GV_InstanceCount, nullptr);
    Variable_BuiltIn_Add("instance_id", GV_InstanceId, nullptr);
    Variable_BuiltIn_Add("room_width", GV_RoomSize<&CRoom::width>, SV_RoomSize<&CRoom::width>);
    Variable_BuiltIn_Add("room_height", GV_RoomSize<&CRoom::height>, SV_RoomSize<&CRoom::height>);
    Variable_BuiltIn_Add("room_caption", GV_RoomCaption, SV_RoomCaption);
    Variable_BuiltIn_Add("room_speed", GV_RoomSpeed, SV_RoomSpeed);
    Variable_BuiltIn_Add("room_persistent", GV_RoomPersistent, SV_RoomPersistent);
}
