/*
 * Registers this layer's functions with the modules below it, so that they can ask about rooms,
 * cameras and layers without depending on them. Room_Install does all of it in one run; the two
 * local functions answer the legacy effects from whichever room is current when they are called.
 */
#include "room/room_install.h"

#include "base/integrity/integrity_check.h"
#include "base/time/game_clock.h"
#include "builtins/assets/asset_lookup.h"
#include "gfx/draw/texture_draw.h"
#include "gfx/particle/legacy_effects.h"
#include "room/background.h"
#include "room/camera/camera_manager.h"
#include "room/camera/camera_view_area.h"
#include "room/layers/layer_effects.h"
#include "room/layers/layer_effects_integrity.h"
#include "room/layers/layer_integrity.h"
#include "room/layers/particle_layer_link.h"
#include "room/room.h"
#include "room/room_instances_integrity.h"
#include "room/room_integrity.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "room/script_instances.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/state/loaded_game.h"

namespace {

// The legacy effects' target step rate: the game clock's rate in newer-layout games, else the room speed.
double EffectTargetRate() {
    if (g_LoadedGame.newerLayout) return Double_ToInt32(GameClock_GetFps());
    // The rate is 0 while no room is current.
    const CRoom* room = Run_GetCurrentRoom();
    return room != nullptr ? room->speed : 0;
}

bool EffectRoomSize(int32_t* width, int32_t* height) {
    const CRoom* room = Run_GetCurrentRoom();
    // On false the two outputs are left unwritten, so a caller must test the result first.
    if (room == nullptr) return false;
    *width = room->width;
    *height = room->height;
    return true;
}

} // namespace

void Room_Install() {
    Asset_RegisterType(ASSET_ROOM, Room_Find, Asset_ExistingName<Room_Exists, Room_GetName>);
    Asset_RegisterType(ASSET_BACKGROUND, Background_FindByName,
                       Asset_ExistingName<Background_Exists, Background_GetName>);
    GC_AddRootSource(Room_CollectRoots);
    GR_Texture_SetCameraSimpleTest(Camera_ActiveIsSimple2D);
    Camera_InstallGraphicsLink();
    Layer_InstallParticleLink();
    // Both functions have to be in the link before Effect_SetLink hands it over.
    LegacyEffectLink effects;
    effects.targetRate = EffectTargetRate;
    effects.roomSize = EffectRoomSize;
    Effect_SetLink(effects);
    LayerEffects_InstallLinks();
    // Rooms and the instances they hold are separate families with separate checkers, though both
    // go through the room states.
    Integrity_AddFamily("instances", Room_CheckInstanceIntegrity);
    Integrity_AddFamily("rooms", Room_CheckIntegrity);
    Integrity_AddFamily("layers", Layer_CheckIntegrity);
    Integrity_AddFamily("layer effects", LayerEffects_CheckIntegrity);
}
