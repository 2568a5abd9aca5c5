#include "gfx/builtins/particle_builtins.h"

#include "gfx/particle/legacy_effects.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_draw.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/rvalue.h"

namespace {

using Args = RValue*;

int32_t I(Args args, int i) {
    return Arg_GetInt32(args, i);
}
float F(Args args, int i) {
    return Arg_GetFloat(args, i);
}
bool B(Args args, int i) {
    return Arg_GetBool(args, i);
}
uint32_t C(Args args, int i) {
    return static_cast<uint32_t>(Arg_GetInt32(args, i));
}

#define BUILTIN(name)                                                                                        \
    void name([[maybe_unused]] RValue* result, QXObjectBase*, QXObjectBase*, [[maybe_unused]] int32_t argc,   \
              [[maybe_unused]] RValue* args)

// --- types ---

BUILTIN(F_TypeCreate) {
    RValue_SetReal(result, ParticleType_Create());
}
BUILTIN(F_TypeDestroy) {
    ParticleType_Destroy(I(args, 0));
}
BUILTIN(F_TypeExists) {
    RValue_SetReal(result, ParticleType_Exists(I(args, 0)) ? 1 : 0);
}
BUILTIN(F_TypeClear) {
    ParticleType_Clear(I(args, 0));
}
BUILTIN(F_TypeShape) {
    ParticleType_SetShape(I(args, 0), I(args, 1));
}
BUILTIN(F_TypeSprite) {
    ParticleType_SetSprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4));
}
BUILTIN(F_TypeSize) {
    ParticleType_SetSize(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
BUILTIN(F_TypeScale) {
    ParticleType_SetScale(I(args, 0), F(args, 1), F(args, 2));
}
BUILTIN(F_TypeLife) {
    ParticleType_SetLife(I(args, 0), I(args, 1), I(args, 2));
}
BUILTIN(F_TypeStep) {
    ParticleType_SetStep(I(args, 0), I(args, 1), I(args, 2));
}
BUILTIN(F_TypeDeath) {
    ParticleType_SetDeath(I(args, 0), I(args, 1), I(args, 2));
}
BUILTIN(F_TypeSpeed) {
    ParticleType_SetSpeed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
BUILTIN(F_TypeDirection) {
    ParticleType_SetDirection(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
BUILTIN(F_TypeOrientation) {
    ParticleType_SetOrientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
}
BUILTIN(F_TypeGravity) {
    ParticleType_SetGravity(I(args, 0), F(args, 1), F(args, 2));
}
BUILTIN(F_TypeColourMix) {
    ParticleType_SetColourMix(I(args, 0), C(args, 1), C(args, 2));
}
BUILTIN(F_TypeColourRGB) {
    ParticleType_SetColourRGB(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
BUILTIN(F_TypeColourHSV) {
    ParticleType_SetColourHSV(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
BUILTIN(F_TypeColour1) {
    ParticleType_SetColour1(I(args, 0), C(args, 1));
}
BUILTIN(F_TypeColour2) {
    ParticleType_SetColour2(I(args, 0), C(args, 1), C(args, 2));
}
BUILTIN(F_TypeColour3) {
    ParticleType_SetColour3(I(args, 0), C(args, 1), C(args, 2), C(args, 3));
}
BUILTIN(F_TypeAlpha1) {
    ParticleType_SetAlpha1(I(args, 0), F(args, 1));
}
BUILTIN(F_TypeAlpha2) {
    ParticleType_SetAlpha2(I(args, 0), F(args, 1), F(args, 2));
}
BUILTIN(F_TypeAlpha3) {
    ParticleType_SetAlpha3(I(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
BUILTIN(F_TypeBlend) {
    ParticleType_SetBlend(I(args, 0), B(args, 1));
}

// --- systems ---

BUILTIN(F_SystemCreate) {
    if (argc < 1) {
        RValue_SetReal(result, ParticleSystem_CreateWithLayer(-1, true));
        return;
    }
    const int32_t asset = I(args, 0);
    RValue_SetReal(result, ParticleAsset_Exists(asset) ? ParticleSystem_CreateFromAsset(asset, -1, true, -1) : -1);
}
BUILTIN(F_SystemDestroy) {
    ParticleSystem_Destroy(I(args, 0));
}
BUILTIN(F_SystemExists) {
    RValue_SetReal(result, ParticleSystem_Exists(I(args, 0)) ? 1 : 0);
}
BUILTIN(F_SystemClear) {
    ParticleSystem_Clear(I(args, 0), true);
}
BUILTIN(F_SystemDrawOrder) {
    ParticleSystem_SetDrawOrder(I(args, 0), B(args, 1));
}
BUILTIN(F_SystemDepth) {
    ParticleSystem_SetDepth(I(args, 0), F(args, 1));
}
BUILTIN(F_SystemPosition) {
    ParticleSystem_SetPosition(I(args, 0), F(args, 1), F(args, 2));
}
BUILTIN(F_SystemAutoUpdate) {
    ParticleSystem_SetAutoUpdate(I(args, 0), B(args, 1));
}
BUILTIN(F_SystemAutoDraw) {
    ParticleSystem_SetAutoDraw(I(args, 0), B(args, 1));
}
BUILTIN(F_SystemUpdate) {
    ParticleSystem_Update(I(args, 0));
}
BUILTIN(F_SystemDrawIt) {
    ParticleSystem_Draw(I(args, 0), 0xFFFFFF, 1);
}

// A layer of the target room named by a string or an id: its id, or -1.
int32_t LayerArgument(const RValue* args, int i) {
    CRoom* room = CLayerManager::GetTargetRoom();
    const CLayer* layer = RValue_GetKind(&args[i]) == RVK_STRING
                              ? CLayerManager::GetLayerFromName(room, Arg_GetString(args, i))
                              : CLayerManager::GetLayerFromID(room, Arg_GetInt32(args, i));
    return layer != nullptr ? layer->id : -1;
}

BUILTIN(F_SystemCreateLayer) {
    RValue_SetReal(result, -1);
    if (argc < 1) return;
    const int32_t layer = LayerArgument(args, 0);
    if (layer == -1) return;
    const bool persistent = argc >= 2 && B(args, 1);
    if (argc < 3) {
        RValue_SetReal(result, ParticleSystem_CreateWithLayer(layer, persistent));
        return;
    }
    const int32_t asset = I(args, 2);
    if (ParticleAsset_Exists(asset)) RValue_SetReal(result, ParticleSystem_CreateFromAsset(asset, layer, persistent, -1));
}
BUILTIN(F_SystemGetLayer) {
    RValue_SetReal(result, ParticleSystem_GetLayer(I(args, 0)));
}
BUILTIN(F_SystemLayer) {
    RValue_SetReal(result, -1);
    const int32_t system = I(args, 0);
    const int32_t layer = LayerArgument(args, 1);
    if (layer != -1) ParticleSystem_SetLayer(system, layer);
}

// --- particles and emitters ---

BUILTIN(F_ParticlesCreate) {
    ParticleSystem_CreateParticles(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
BUILTIN(F_ParticlesCreateColour) {
    ParticleSystem_CreateParticlesColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4), I(args, 5));
}
BUILTIN(F_ParticlesClear) {
    ParticleSystem_ClearParticles(I(args, 0));
}
BUILTIN(F_ParticlesCount) {
    RValue_SetReal(result, ParticleSystem_CountParticles(I(args, 0)));
}
BUILTIN(F_EmitterCreate) {
    RValue_SetReal(result, ParticleEmitter_Create(I(args, 0)));
}
BUILTIN(F_EmitterDestroy) {
    ParticleEmitter_Destroy(I(args, 0), I(args, 1));
}
BUILTIN(F_EmitterDestroyAll) {
    ParticleEmitter_DestroyAll(I(args, 0));
}
BUILTIN(F_EmitterExists) {
    RValue_SetReal(result, ParticleEmitter_Exists(I(args, 0), I(args, 1)) ? 1 : 0);
}
BUILTIN(F_EmitterClear) {
    ParticleEmitter_Clear(I(args, 0), I(args, 1));
}
BUILTIN(F_EmitterRegion) {
    ParticleEmitter_SetRegion(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                              I(args, 7));
}
BUILTIN(F_EmitterBurst) {
    ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}
BUILTIN(F_EmitterStream) {
    ParticleEmitter_SetStream(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}

// --- legacy effects ---

BUILTIN(F_EffectCreateBelow) {
    Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4));
}
BUILTIN(F_EffectCreateAbove) {
    Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4));
}
BUILTIN(F_EffectClear) {
    Effect_ClearAll();
}

#undef BUILTIN

} // namespace

void Particle_InitFunctions() {
    Function_Add("part_type_create", F_TypeCreate, 0);
    Function_Add("part_type_destroy", F_TypeDestroy, 1);
    Function_Add("part_type_exists", F_TypeExists, 1);
    Function_Add("part_type_clear", F_TypeClear, 1);
    Function_Add("part_type_shape", F_TypeShape, 2);
    Function_Add("part_type_sprite", F_TypeSprite, 5);
    Function_Add("part_type_size", F_TypeSize, 5);
    Function_Add("part_type_scale", F_TypeScale, 3);
    Function_Add("part_type_life", F_TypeLife, 3);
    Function_Add("part_type_step", F_TypeStep, 3);
    Function_Add("part_type_death", F_TypeDeath, 3);
    Function_Add("part_type_speed", F_TypeSpeed, 5);
    Function_Add("part_type_direction", F_TypeDirection, 5);
    Function_Add("part_type_orientation", F_TypeOrientation, 6);
    Function_Add("part_type_gravity", F_TypeGravity, 3);
    Function_AddTwins("part_type_color_mix", "part_type_colour_mix", F_TypeColourMix, 3);
    Function_AddTwins("part_type_color_rgb", "part_type_colour_rgb", F_TypeColourRGB, 7);
    Function_AddTwins("part_type_color_hsv", "part_type_colour_hsv", F_TypeColourHSV, 7);
    Function_AddTwins("part_type_color1", "part_type_colour1", F_TypeColour1, 2);
    Function_AddTwins("part_type_color2", "part_type_colour2", F_TypeColour2, 3);
    Function_AddTwins("part_type_color3", "part_type_colour3", F_TypeColour3, 4);
    Function_Add("part_type_alpha1", F_TypeAlpha1, 2);
    Function_Add("part_type_alpha2", F_TypeAlpha2, 3);
    Function_Add("part_type_alpha3", F_TypeAlpha3, 4);
    Function_Add("part_type_blend", F_TypeBlend, 2);
    Function_Add("part_system_create", F_SystemCreate, -1);
    Function_Add("part_system_destroy", F_SystemDestroy, 1);
    Function_Add("part_system_exists", F_SystemExists, 1);
    Function_Add("part_system_clear", F_SystemClear, 1);
    Function_Add("part_system_draw_order", F_SystemDrawOrder, 2);
    Function_Add("part_system_depth", F_SystemDepth, 2);
    Function_Add("part_system_position", F_SystemPosition, 3);
    Function_Add("part_system_automatic_update", F_SystemAutoUpdate, 2);
    Function_Add("part_system_automatic_draw", F_SystemAutoDraw, 2);
    Function_Add("part_system_update", F_SystemUpdate, 1);
    Function_Add("part_system_drawit", F_SystemDrawIt, 1);
    if (g_LoadedGame.newerLayout) {
        Function_Add("part_system_create_layer", F_SystemCreateLayer, -1);
        Function_Add("part_system_get_layer", F_SystemGetLayer, 1);
        Function_Add("part_system_layer", F_SystemLayer, 2);
    }
    Function_Add("part_particles_create", F_ParticlesCreate, 5);
    Function_AddTwins("part_particles_create_color", "part_particles_create_colour", F_ParticlesCreateColour, 6);
    Function_Add("part_particles_clear", F_ParticlesClear, 1);
    Function_Add("part_particles_count", F_ParticlesCount, 1);
    Function_Add("part_emitter_create", F_EmitterCreate, 1);
    Function_Add("part_emitter_destroy", F_EmitterDestroy, 2);
    Function_Add("part_emitter_destroy_all", F_EmitterDestroyAll, 1);
    Function_Add("part_emitter_exists", F_EmitterExists, 2);
    Function_Add("part_emitter_clear", F_EmitterClear, 2);
    Function_Add("part_emitter_region", F_EmitterRegion, 8);
    Function_Add("part_emitter_burst", F_EmitterBurst, 4);
    Function_Add("part_emitter_stream", F_EmitterStream, 4);
    Function_Add("effect_create_below", F_EffectCreateBelow, 5);
    Function_Add("effect_create_above", F_EffectCreateAbove, 5);
    Function_Add("effect_clear", F_EffectClear, 0);
}
