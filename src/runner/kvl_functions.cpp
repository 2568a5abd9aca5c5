#include "runner/kvl_functions.h"

#include "base/loader_console.h"
#include "builtins/ds_builtins.h"
#include "builtins/fixed_answer_builtins.h"
#include "builtins/math_builtins.h"
#include "gfx/texture/texture_builtins.h"
#include "input/input_builtins.h"
#include "instance/event_builtins.h"
#include "instance/variable_builtins.h"
#include "io/ini_builtins.h"
#include "runner/display_builtins.h"
#include "runner/game_flow_builtins.h"
#include "runner/resource_builtins.h"
#include "runner/window/window_builtins.h"
#include "runtime/code_function.h"
#include "script/gc_builtins.h"
#include "script/internal_functions.h"
#include "script/object_builtins.h"

namespace {

void Family(const char* name, void (*registration)() = nullptr) {
    LoaderConsole().Output("%s", name);
    if (registration != nullptr) registration();
}

void RegisterGraphics() {
    Window_InitFunctions();
    Texture_InitFunctions();
    Display_InitFunctions();
    FixedAnswer_InitFunctions();
}

void RegisterMiscellaneous() {
    Event_InitFunctions();
    Variable_InitFunctions();
    QXObject_InitFunctions();
    GC_InitFunctions();
    GameSpeed_InitFunctions();
}

} // namespace

void InitKVLFunctions() {
    Family("HighScore..");
    Family("Game..", Function_Game_Init);
    Family("Math..", Function_Math_Init);
    Family("Graphic..", RegisterGraphics);
    Family("Action..");
    Family("File..", Ini_InitFunctions);
    Family("Resource..", Resource_RegisterBuiltins);
    Family("Interaction..", IO_InitFunctions);
    Family("3D..");
    Family("Particle..");
    Family("Misc..", RegisterMiscellaneous);
    Family("Time..");
    Family("DS..", Function_Data_Structures_Init);
    Family("Sound..");
    Family("Physics..");
    Family("Gamepad..");
    Family("Buffers..");
    Family("Networking..");
    Family("Shaders..");
    Family("Zorlik..", Object_RegisterInternalFunctions);
    Family("Multiplayer..");
    LoaderConsole().Output("Fini\n");
}
