/*
 * Registers the built-in variables in two consecutive runs, the instance list and then the game
 * list, by calling the registration functions of the modules that own them. A few getters with
 * simple answers are defined here and join the instance list. The order of the calls matters,
 * because the count taken between the two runs is what separates them.
 */
#include "runner/builtin_variable_lists.h"

#include "input/input_variables.h"
#include "rollback/rollback_builtins.h"
#include "instance/instance_variables.h"
#include "physics/builtins/physics_variables.h"
#include "runner/frame/frame_state.h"
#include "runner/platform_builtins.h"
#include "runner/variables/game_variables.h"
#include "room/builtins/room_variables.h"
#include "runtime/async_load.h"
#include "runtime/builtin_variables.h"
#include "runtime/event_data.h"
#include "runtime/rvalue.h"
#include "sequence/sequence_events.h"

namespace {

bool Answer(RValue* out, double number) {
    RValue_SetReal(out, number);
    return true;
}

// The frame target is never multisampled, so the display offers no anti-aliasing level.
bool GV_DisplayAA(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, 0);
}
bool GV_DeltaTime(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, static_cast<double>(g_RunFrame.stepDelta));
}
bool GV_WebGLEnabled(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, 1);
}

void RegisterInstanceList() {
    InstanceVariables_RegisterMotion();
    InstanceVariables_RegisterImage();
    InstanceVariables_RegisterPath();
    Variable_BuiltIn_Add("async_load", GV_AsyncLoad, nullptr);
    // The last argument is the setter; it is null for the variables added directly here, so they
    // have a getter only.
    Variable_BuiltIn_Add("event_data", GV_EventData, nullptr);
    PhysicsVariables_Register();
    Variable_BuiltIn_Add("display_aa", GV_DisplayAA, nullptr);
    Variable_BuiltIn_Add("delta_time", GV_DeltaTime, nullptr);
    Variable_BuiltIn_Add("webgl_enabled", GV_WebGLEnabled, nullptr);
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
    // Has to be read after the instance list is complete and before the game list begins. If the
    // first run brought the count to 50, entries 0 to 49 would be the instance list; a variable
    // added to the wrong function would land on the other side of this mark.
    g_InstanceBuiltinCount = g_BuiltinVariableCount;
    RegisterGameList();
}
