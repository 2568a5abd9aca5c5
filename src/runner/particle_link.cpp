/*
 * Connects the particle code to sprites, rooms and the clock by handing it function pointers. The
 * small adapters turn a missing sprite or room into no drawing, a zero rate or a false answer, and
 * Runner_InstallParticleLinks fills the two link structures completely before it passes each one
 * on.
 */
#include "runner/particle_link.h"

#include "base/game_clock.h"
#include "builtins/asset_lookup.h"
#include "gfx/particle/legacy_effects.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_draw.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "room/layers/layer_manager.h"
#include "room/layers/particle_layer_link.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/frame/frame_state.h"
#include "runtime/loaded_game.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

void DrawSprite(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                uint32_t colour, float alpha) {
    if (const CSprite* record = Sprite_Get(sprite))
        record->Draw(static_cast<float>(frame), x, y, xScale, yScale, angle, colour, alpha);
}

double TargetRate() {
    // The cast drops the fraction, so a rate of 59.9 counts as 59. Games of the older layout use
    // the current room's speed instead, or 0 while there is no room.
    if (g_LoadedGame.newerLayout) return static_cast<int32_t>(GameClock_GetFps());
    const CRoom* room = Run_GetCurrentRoom();
    return room != nullptr ? room->speed : 0;
}

double MeasuredRate() {
    return g_RunFrame.fps;
}

bool RoomSize(int32_t* width, int32_t* height) {
    const CRoom* room = Run_GetCurrentRoom();
    // On false the two outputs keep whatever the caller had in them, so the answer must be tested
    // before they are read.
    if (room == nullptr) return false;
    *width = room->width;
    *height = room->height;
    return true;
}

} // namespace

void Runner_InstallParticleLinks() {
    Layer_InstallParticleLink();
    ParticleSpriteLink sprites;
    sprites.exists = Sprite_Exists;
    sprites.frameCount = Sprite_GetFrameCount;
    sprites.draw = DrawSprite;
    Particle_SetSpriteLink(sprites);
    LegacyEffectLink effects;
    effects.targetRate = TargetRate;
    effects.measuredRate = MeasuredRate;
    effects.roomSize = RoomSize;
    Effect_SetLink(effects);
    Asset_RegisterType(ASSET_PARTICLE_SYSTEM, ParticleAsset_Find, ParticleAsset_GetName);
}
