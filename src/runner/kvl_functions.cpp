/*
 * Fills the table of built-in functions by running one registration callback per family in a fixed
 * sequence, tracing progress on the loader console. Some families are made of several parts and
 * have a small wrapper; three of these wrappers gather a list of registration functions with
 * Function_CollectFamilies and hand the result to a single init call. Moving a call, inside a
 * wrapper or in InitKVLFunctions, changes the order of registration and with it the ids. The
 * newerLayout flag of g_LoadedGame is read on the way, so it must hold the game's value before the
 * run starts.
 */
#include "runner/kvl_functions.h"

#include "audio/builtins/audio_builtins.h"
#include "base/loader_console.h"
#include "builtins/date_builtins.h"
#include "builtins/digest_builtins.h"
#include "builtins/ds_builtins.h"
#include "builtins/highscore_builtins.h"
#include "builtins/interaction_functions.h"
#include "builtins/math_builtins.h"
#include "builtins/misc_functions.h"
#include "builtins/other_platform_functions.h"
#include "builtins/platform_functions.h"
#include "debug/debug_message.h"
#include "gfx/graphics3d.h"
#include "gfx/particle/particle_builtins.h"
#include "gfx/shader/shader_builtins.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format_table.h"
#include "gfx/video/video_player.h"
#include "input/gamepad/gamepad_builtins.h"
#include "input/gesture/gesture_settings.h"
#include "input/input_builtins.h"
#include "input/virtual_keys.h"
#include "rollback/rollback_builtins.h"
#include "instance/event_builtins.h"
#include "instance/variable_builtins.h"
#include "io/buffer/buffer_builtins.h"
#include "io/buffer/vertex_from_buffer.h"
#include "io/cloud_builtins.h"
#include "io/dialog/dialog_builtins.h"
#include "io/dialog/file_dialog_builtins.h"
#include "io/ds_map_secure.h"
#include "io/file_family.h"
#include "io/file_digest_builtins.h"
#include "io/highscore_file.h"
#include "io/image/gif_builtins.h"
#include "io/input_recorder.h"
#include "io/net/net_table.h"
#include "io/url_builtins.h"
#include "physics/physics_builtins.h"
#include "room/layers/layer_builtins.h"
#include "runner/display_builtins.h"
#include "runner/game_flow_builtins.h"
#include "runner/graphics_builtins.h"
#include "runner/platform_builtins.h"
#include "runner/resource_builtins.h"
#include "runner/time/time_builtins.h"
#include "runtime/loaded_game.h"
#include "runtime/builtin_block.h"
#include "runtime/code_function.h"
#include "script/extension_options.h"
#include "script/external_builtins.h"
#include "script/gc_builtins.h"
#include "script/object_builtins.h"

namespace {

// The name is written before the callback runs, so if a registration stops the program, the last
// name written is the family that was at work. A null callback, which is the default, leaves just
// the name.
void Family(const char* name, void (*registration)() = nullptr) {
    // The names carry no line break, so they run on as HighScore..Game..Math.. until the closing
    // Fini ends the line.
    LoaderConsole().Output("%s", name);
    if (registration != nullptr) registration();
}

// The data-structure family; the secure map rows, which write files and buffers, come last.
void RegisterDataStructures() {
    Function_Data_Structures_Init();
    DsMapSecure_InitFunctions();
}

void RegisterGraphics() {
    Graphics_InitFunctions();
    Layer_InitFunctions();
}

void RegisterShaders() {
    Shader_InitFunctions();
    VertexFormat_InitFunctions();
    VertexBuilder_InitFunctions();
    VertexFromBuffer_InitFunctions();
}

// The interaction table, then in games of the newer layout the gesture built-ins.
void RegisterInteraction() {
    // IO_InitFunctions is listed here and again in RegisterPlatform, so a change to what it
    // registers can reach both families.
    Function_Interaction_Init(
        Function_CollectFamilies({IO_InitFunctions, Dialog_InitFunctions, HighScore_InitFunctions,
                                  HighScoreDraw_InitFunctions, FileDialog_InitFunctions}));
    // This call depends on the game, so the number of functions registered ahead of the later
    // families may differ between the two layouts.
    if (g_LoadedGame.newerLayout) Gesture_InitFunctions();
}

void RegisterMiscellaneous() {
    Function_Misc_Init(Function_CollectFamilies(
        {Event_InitFunctions, Variable_InitFunctions, QXObject_InitFunctions, GC_InitFunctions, Date_AddFunctions,
         GameSpeed_InitFunctions, External_InitFunctions, Extension_InitOptionFunctions, Debug_InitMessageFunctions,
         Clipboard_InitFunctions, Gif_InitFunctions}));
}

// The platform family, then the built-ins of the application models of other platforms.
void RegisterPlatform() {
    Zorlik_Functions_Init(
        Function_CollectFamilies({Platform_InitFunctions, IO_InitFunctions, IO_VirtualKey_InitFunctions,
                                  IO_Recorder_InitFunctions, Video_InitFunctions, Display_InitFunctions, Cloud_InitFunctions,
                                  Url_InitFunctions, DigestText_InitFunctions, FileDigest_InitFunctions}));
    Win8_Functions_Init();
}

} // namespace

void InitKVLFunctions() {
    Family("HighScore..", HighScore_Load);
    Family("Game..", Function_Game_Init);
    Family("Math..", Function_Math_Init);
    Family("Graphic..", RegisterGraphics);
    Family("Action..");
    Family("File..", Function_File_Init);
    // This callback swaps the shared function table for a scratch one while it works and then puts
    // it back, which keeps the entries of the families registered above.
    Family("Resource..", Resource_RegisterBuiltins);
    Family("Interaction..", RegisterInteraction);
    Family("3D..", Graphics3D_InitFunctions);
    Family("Particle..", Particle_InitFunctions);
    Family("Misc..", RegisterMiscellaneous);
    Family("Time..", Function_Time_Init);
    Family("DS..", RegisterDataStructures);
    Family("Sound..", Audio_RegisterFunctions);
    Family("Physics..", Physics_RegisterFunctions);
    Family("Gamepad..", Gamepad_InitFunctions);
    Family("Buffers..", Buffer_InitFunctions);
    Family("Networking..", Network_InitFunctions);
    Family("Shaders..", RegisterShaders);
    Family("Zorlik..", RegisterPlatform);
    Family("Multiplayer..", Rollback_RegisterFunctions);
    LoaderConsole().Output("Fini\n");
}
