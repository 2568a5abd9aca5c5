/*
 * Runs the registration of the built-in functions family by family, writing each name to the
 * loader console on the way. InitKVLFunctions holds the sequence, and the small Register functions
 * above it join registrations that share one console name. Where a family's table lives apart from
 * its bodies, the bodies are gathered with Function_CollectFamilies and passed to the table's own
 * registration. Since ids follow this order, moving a call changes the ids of what comes after it.
 */
#include "runner/functions/kvl_functions.h"

#include "audio/builtins/audio_builtins.h"
#include "base/console/loader_console.h"
#include "builtins/builtins/highscore_draw_builtins.h"
#include "builtins/dates/date_builtins.h"
#include "builtins/digests/digest_builtins.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "builtins/highscore/highscore_builtins.h"
#include "builtins/families/interaction_functions.h"
#include "builtins/math/math_builtins.h"
#include "builtins/families/misc_functions.h"
#include "builtins/families/other_platform_functions.h"
#include "builtins/families/platform_functions.h"
#include "debug/builtins/debug_message.h"
#include "gfx/builtins/gif_builtins.h"
#include "gfx/builtins/graphics3d_builtins.h"
#include "gfx/builtins/particle_builtins.h"
#include "gfx/builtins/shader_builtins.h"
#include "input/builtins/gamepad_builtins.h"
#include "input/builtins/gesture_builtins.h"
#include "input/builtins/input_builtins.h"
#include "input/builtins/virtual_key_builtins.h"
#include "rollback/builtins/rollback_builtins.h"
#include "instance/builtins/event_builtins.h"
#include "instance/builtins/variable_builtins.h"
#include "io/builtins/buffer_builtins.h"
#include "io/builtins/cloud_builtins.h"
#include "io/builtins/dialog_builtins.h"
#include "io/builtins/file_dialog_builtins.h"
#include "builtins/builtins/ds_map_secure.h"
#include "io/builtins/file_family.h"
#include "io/builtins/file_digest_builtins.h"
#include "gfx/builtins/vertex_buffer_builtins.h"
#include "gfx/builtins/vertex_format_builtins.h"
#include "gfx/builtins/video_builtins.h"
#include "gfx/builtins/vertex_from_buffer.h"
#include "io/highscore_file.h"
#include "input/builtins/input_recorder_builtins.h"
#include "io/builtins/net_builtins.h"
#include "io/builtins/url_builtins.h"
#include "physics/builtins/physics_builtins.h"
#include "room/builtins/layer_builtins.h"
#include "runner/builtins/display_builtins.h"
#include "runner/builtins/game_flow_builtins.h"
#include "runner/builtins/platform_builtins.h"
#include "runner/builtins/time_builtins.h"
#include "runner/functions/builtin_blocks.h"
#include "runtime/state/loaded_game.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/registries/code_function.h"
#include "script/builtins/extension_option_builtins.h"
#include "script/builtins/external_builtins.h"
#include "script/builtins/gc_builtins.h"
#include "script/builtins/object_builtins.h"

namespace {

// The name goes out before the registration runs, so if a registration stops the start-up, the
// last name on the console tells which one. A null registration leaves just the name.
void Family(const char* name, void (*registration)() = nullptr) {
    LoaderConsole().Output("%s", name);
    if (registration != nullptr) registration();
}

// The data-structure family, its secure map rows bound to the bodies of the layer that writes files.
void RegisterDataStructures() {
    // Secure map bodies write files, which the data-structure layer does not do itself, so they
    // are passed in from here.
    Function_Data_Structures_Init(Function_CollectFamilies({DsMapSecure_InitFunctions}));
}

// The buffers, then the vertex builder (its buffers made from buffers too).
void RegisterBuffers() {
    Buffer_InitFunctions();
    VertexBuilder_InitFunctions();
    VertexFromBuffer_InitFunctions();
}

void RegisterShaders() {
    Shader_InitFunctions();
    VertexFormat_InitFunctions();
}

// The interaction table, then in games of the newer layout the gesture built-ins.
void RegisterInteraction() {
    // IO_InitFunctions is collected here and again in RegisterPlatform: a family can supply bodies
    // to more than one table, so a change to it can reach both.
    Function_Interaction_Init(
        Function_CollectFamilies({IO_InitFunctions, Dialog_InitFunctions, HighScore_InitFunctions,
                                  HighScoreDraw_InitFunctions, FileDialog_InitFunctions}));
    // Reads a flag of the loaded game, which therefore has to be set before InitKVLFunctions runs.
    // In such games the gesture built-ins are registered directly at this point, ahead of the
    // later families; RegisterPlatform collects the same family without this condition.
    if (g_LoadedGame.newerLayout) Gesture_InitFunctions();
}

void RegisterMiscellaneous() {
    Function_Misc_Init(Function_CollectFamilies(
        {Event_InitFunctions, Variable_InitFunctions, QXObject_InitFunctions, GC_InitFunctions, Date_AddFunctions,
         GameSpeed_InitFunctions, External_InitFunctions, Extension_InitOptionFunctions, Debug_InitMessageFunctions,
         Clipboard_InitFunctions, Gif_InitFunctions}));
}

// The platform family, the built-ins of the application models of other platforms, then the layers.
void RegisterPlatform() {
    // Display_InitFunctions also serves the graphics block, and the gesture family is collected
    // here whatever the game's layout.
    Zorlik_Functions_Init(
        Function_CollectFamilies({Platform_InitFunctions, IO_InitFunctions, Gesture_InitFunctions, IO_VirtualKey_InitFunctions,
                                  IO_Recorder_InitFunctions, Video_InitFunctions, Display_InitFunctions, Cloud_InitFunctions,
                                  Url_InitFunctions, DigestText_InitFunctions, FileDigest_InitFunctions}));
    Win8_Functions_Init();
    // Comes last in this group, so the layer built-ins follow both platform tables in the order of
    // ids.
    Layer_InitFunctions();
}

} // namespace

void InitKVLFunctions() {
    Family("HighScore..", HighScore_Load);
    Family("Game..", Function_Game_Init);
    Family("Math..", Function_Math_Init);
    Family("Graphic..", Runner_RegisterGraphicsBlock);
    // Has no registration to run: the console line keeps its entry while no function is added, and
    // the ids of the families after it are unaffected.
    Family("Action..");
    Family("File..", Function_File_Init);
    Family("Resource..", Runner_RegisterResourceBlock);
    Family("Interaction..", RegisterInteraction);
    Family("3D..", Graphics3D_InitFunctions);
    Family("Particle..", Particle_InitFunctions);
    Family("Misc..", RegisterMiscellaneous);
    Family("Time..", Function_Time_Init);
    Family("DS..", RegisterDataStructures);
    Family("Sound..", Audio_RegisterFunctions);
    Family("Physics..", Physics_RegisterFunctions);
    Family("Gamepad..", Gamepad_InitFunctions);
    Family("Buffers..", RegisterBuffers);
    Family("Networking..", Network_InitFunctions);
    Family("Shaders..", RegisterShaders);
    Family("Zorlik..", RegisterPlatform);
    Family("Multiplayer..", Rollback_RegisterFunctions);
    // The names before it carry no line break, so they form one line, "HighScore..Game..Math.."
    // and so on, which this text ends.
    LoaderConsole().Output("Fini\n");
}
