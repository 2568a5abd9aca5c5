#include "runner/kvl_functions.h"

#include "audio/builtins/audio_builtins.h"
#include "base/loader_console.h"
#include "builtins/date_builtins.h"
#include "builtins/ds_builtins.h"
#include "builtins/math_builtins.h"
#include "gfx/graphics3d.h"
#include "gfx/shader/shader_builtins.h"
#include "gfx/vertex_format_table.h"
#include "input/gamepad/gamepad_builtins.h"
#include "input/gesture/gesture_settings.h"
#include "input/input_builtins.h"
#include "input/virtual_keys.h"
#include "instance/event_builtins.h"
#include "instance/variable_builtins.h"
#include "io/buffer/buffer_builtins.h"
#include "io/ds_map_secure.h"
#include "io/file/file_builtins.h"
#include "io/input_recorder.h"
#include "io/ini_builtins.h"
#include "room/layers/layer_builtins.h"
#include "runner/game_flow_builtins.h"
#include "runner/graphics_builtins.h"
#include "runner/platform_builtins.h"
#include "runner/resource_builtins.h"
#include "runner/time/time_builtins.h"
#include "runtime/code_function.h"
#include "script/gc_builtins.h"
#include "script/internal_functions.h"
#include "script/object_builtins.h"

namespace {

void Family(const char* name, void (*registration)() = nullptr) {
    LoaderConsole().Output("%s", name);
    if (registration != nullptr) registration();
}

// The data-structure family; the secure map rows, which write files and buffers, come last.
void RegisterDataStructures() {
    Function_Data_Structures_Init();
    DsMapSecure_InitFunctions();
}

void RegisterFiles() {
    File_InitFunctions();
    Ini_InitFunctions();
}

void RegisterGraphics() {
    Graphics_InitFunctions();
    Layer_InitFunctions();
}

void RegisterShaders() {
    Shader_InitFunctions();
    VertexFormat_InitFunctions();
}

void RegisterInteraction() {
    IO_InitFunctions();
    IO_VirtualKey_InitFunctions();
    IO_Recorder_InitFunctions();
    Gesture_InitFunctions();
}

void RegisterMiscellaneous() {
    Event_InitFunctions();
    Variable_InitFunctions();
    QXObject_InitFunctions();
    GC_InitFunctions();
    Date_AddFunctions();
    GameSpeed_InitFunctions();
    Platform_InitFunctions();
    Clipboard_InitFunctions();
}

} // namespace

void InitKVLFunctions() {
    Family("HighScore..");
    Family("Game..", Function_Game_Init);
    Family("Math..", Function_Math_Init);
    Family("Graphic..", RegisterGraphics);
    Family("Action..");
    Family("File..", RegisterFiles);
    Family("Resource..", Resource_RegisterBuiltins);
    Family("Interaction..", RegisterInteraction);
    Family("3D..", Graphics3D_InitFunctions);
    Family("Particle..");
    Family("Misc..", RegisterMiscellaneous);
    Family("Time..", Function_Time_Init);
    Family("DS..", RegisterDataStructures);
    Family("Sound..", Audio_RegisterFunctions);
    Family("Physics..");
    Family("Gamepad..", Gamepad_InitFunctions);
    Family("Buffers..", Buffer_InitFunctions);
    Family("Networking..");
    Family("Shaders..", RegisterShaders);
    Family("Zorlik..", Object_RegisterInternalFunctions);
    Family("Multiplayer..");
    LoaderConsole().Output("Fini\n");
}
