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
#include "sequence/sequence_resources.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

void DrawSprite(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                uint32_t colour, float alpha) {
    if (const CSprite* record = Sprite_Get(sprite))
        record->Draw(static_cast<float>(frame), x, y, xScale, yScale, angle, colour, alpha);
}

// A loop or bounce of a sequence fires again every burst emitter of its track's system that has a number.
void ReburstForTrack(int32_t system) {
    const ParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr) return;
    for (int32_t e = 0; e < record->emitterCount; ++e) {
        const ParticleEmitter* emitter = record->emitters[e];
        if (emitter != nullptr && emitter->exists && emitter->mode == 1 && emitter->number != 0)
            ParticleEmitter_Burst(system, e, emitter->type, emitter->number);
    }
}

// A track's system: persistent, on no layer, updated and drawn only by its track.
int32_t CreateForTrack(int32_t asset) {
    const int32_t system = ParticleSystem_CreateFromAsset(asset, -1, true, -1);
    if (system == -1) return -1;
    ParticleSystem_SetAutoUpdate(system, false);
    ParticleSystem_SetAutoDraw(system, false);
    return system;
}

double TargetRate() {
    if (g_LoadedGame.newerLayout) return static_cast<int32_t>(GameClock_GetFps());
    const CRoom* room = Run_GetCurrentRoom();
    return room != nullptr ? room->speed : 0;
}

double MeasuredRate() {
    return g_RunFrame.fps;
}

bool RoomSize(int32_t* width, int32_t* height) {
    const CRoom* room = Run_GetCurrentRoom();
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
    SequenceParticles& tracks = Sequence_Particles();
    tracks.reburst = ReburstForTrack;
    tracks.update = ParticleSystem_Update;
    tracks.destroy = ParticleSystem_Destroy;
    tracks.createForTrack = CreateForTrack;
    tracks.draw = ParticleSystem_Draw;
}
