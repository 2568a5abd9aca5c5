/*
 * Fills the registry of built-in variables from empty, in one fixed sequence of calls. The
 * variables of the instance list go in first, the count reached is stored as the border, and the
 * game-wide ones follow, so position alone tells which list a variable belongs to.
 */
#include "runner/functions/builtin_variable_lists.h"

#include "input/builtins/input_variables.h"
#include "rollback/builtins/rollback_builtins.h"
#include "instance/builtins/instance_variables.h"
#include "physics/builtins/physics_variables.h"
#include "runner/builtins/frame_variables.h"
#include "runner/builtins/platform_builtins.h"
#include "runner/functions/game_variables.h"
#include "room/builtins/room_variables.h"
#include "runtime/registries/builtin_variables.h"
#include "script/builtins/script_variables.h"
#include "sequence/playback/sequence_events.h"

namespace {

void RegisterInstanceList() {
    InstanceVariables_RegisterMotion();
    InstanceVariables_RegisterImage();
    InstanceVariables_RegisterPath();
    Variable_BuiltIn_Add("async_load", GV_AsyncLoad, nullptr);
    Variable_BuiltIn_Add("event_data", GV_EventData, nullptr);
    PhysicsVariables_Register();
    RunnerVariables_RegisterFrame();
    InstanceVariables_RegisterLayer();
}

void RegisterGameList() {
    GameVariables_RegisterArguments();
    GameVariables_RegisterConstants();
    GameVariables_RegisterRoom();
    GameVariables_RegisterBackgrounds();
    GameVariables_RegisterViews();
    IO_RegisterVariables();
    GameVariables_RegisterDisplay();
    GameVariables_RegisterClocks();
    GameVariables_RegisterEvents();
    GameVariables_RegisterHandles();
    OS_RegisterVariables();
    Rollback_RegisterVariables();
}

} // namespace

void Runner_RegisterBuiltinVariables() {
    Variable_BuiltIn_Init();
    RegisterInstanceList();
    // Must run exactly between the two lists. With 3 variables registered by now the border is 3,
    // however many follow; a variable added to the instance list moves it and shifts the game-wide
    // ones.
    g_InstanceBuiltinCount = g_BuiltinVariableCount;
    RegisterGameList();
}
