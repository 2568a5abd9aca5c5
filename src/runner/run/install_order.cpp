/*
 * Calls the subsystems' install functions one after another in a fixed sequence; Process_Main runs
 * it inside a start guard, before it stores the command line.
 */
#include "runner/run/install_order.h"

#include "audio/builtins/audio_link.h"
#include "debug/debug_install.h"
#include "gfx/builtins/gfx_builtins_install.h"
#include "instance/instance_install.h"
#include "io/io_install.h"
#include "loader/loader_install.h"
#include "physics/physics_hooks.h"
#include "room/room_install.h"
#include "runner/run/runner_hooks.h"
#include "script/script_install.h"
#include "sequence/sequence_install.h"
#include "sprite/builtins/sprite_builtins_install.h"
#include "sprite/sprite_install.h"

// No result is checked here, and an install that throws leaves those after it uncalled.
void Runner_InstallHooks() {
    Script_Install();
    Sprite_Install();
    Instance_Install();
    Io_Install();
    Physics_Install();
    Room_Install();
    Debug_Install();
    Sequence_Install();
    Loader_Install();
    GfxBuiltins_Install();
    SpriteBuiltins_Install();
    AudioBuiltins_Install();
    Runner_Install();
}
